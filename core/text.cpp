/*
 * Case-blind work lowers both sides and searches the lowered copies, then cuts from the original
 * text. This holds only because both lowering routines keep the length, so an index in the copy is
 * an index in the original. posci and countsub lower A-Z alone, while replaceallci uses the
 * Unicode mapping. All replacing through replaceall and replaceallci ends in replace_matches, and
 * stripnul, space_norm and the line break conversions build on those two. Indexes inside are Qt's
 * 0-based ones, and posci and in_tag convert to and from 1-based positions.
 */
#include "core/text.h"
#include "core/random.h"
#include "core/regex.h"
#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

inline QChar lower_az(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : c;
}

} // namespace

QString lowered_az(const QString &s)
{
    QString r = s;
    // data() detaches the copy once, so the loop writes in place and the caller's string stays
    // untouched.
    QChar *d = r.data();
    for (qsizetype i = 0, n = r.size(); i < n; ++i)
        d[i] = lower_az(d[i]);
    return r;
}

QString lowered_simple(const QString &s)
{
    QString r = s;
    QChar *d = r.data();
    const qsizetype n = r.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = d[i];
        // A valid pair must be joined to one code point before it can be mapped; half a pair has
        // no case.
        if (c.isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            const char32_t low = QChar::toLower(QChar::surrogateToUcs4(c, d[i + 1]));
            // Written back only when the lower form also needs two units; otherwise the text would
            // shrink and later positions would shift.
            if (QChar::requiresSurrogates(low)) {
                d[i] = QChar(QChar::highSurrogate(low));
                d[i + 1] = QChar(QChar::lowSurrogate(low));
            }
            // Skips the low half even when nothing was written, so it is not looked at alone.
            ++i;
        } else if (!c.isSurrogate()) {
            // Only ordinary units get here; a lone surrogate half stays as it is.
            const char32_t low = QChar::toLower(char32_t(c.unicode()));
            if (!QChar::requiresSurrogates(low))
                d[i] = QChar(char16_t(low));
        }
    }
    return r;
}

int posci(const QString &sub, const QString &text, bool casesensitive)
{
    if (sub.isEmpty() || sub.size() > text.size())
        return 0;
    const qsizetype i = casesensitive ? text.indexOf(sub) : lowered_az(text).indexOf(lowered_az(sub));
    // Index -1 becomes 0 and index 0 becomes 1, so the result can be tested directly as a truth
    // value.
    return i < 0 ? 0 : int(i + 1);
}

namespace {
// The text with every match of a found text replaced, built in one pass: the platform's replace
// moves the rest of the text again for every thousand matches, which a page of millions of them
// turns into minutes.  searched is the text as searched (the text itself, or a case-folded copy
// of the same length); at is the first match.
QString replace_matches(const QString &text, const QString &searched, const QString &find, qsizetype at,
                        const QString &replacement)
{
    QString r;
    r.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        // The stretch between matches comes from text, not searched, so its original case
        // survives.
        r.append(QStringView(text).mid(from, at - from));
        r.append(replacement);
        from = at + find.size();
        // The search resumes behind the match in the source: "aaa" with "aa" replaced by "b"
        // matches at 0, goes on from 2, finds nothing and gives "ba".
        at = searched.indexOf(find, from);
    }
    r.append(QStringView(text).mid(from));
    return r;
}
} // namespace

QString replaceall(const QString &text, const QString &find, const QString &replacement)
{
    if (find.isEmpty() || text.size() < find.size())
        return text;
    const qsizetype at = text.indexOf(find);
    return at < 0 ? text : replace_matches(text, text, find, at, replacement);
}

QString replaceallci(const QString &text, const QString &find, const QString &replacement)
{
    if (find.isEmpty() || text.size() < find.size())
        return text;
    // Folding keeps lengths, so the size of lf equals that of find and replace_matches advances
    // correctly in the original too.
    const QString lt = lowered_simple(text), lf = lowered_simple(find);
    const qsizetype at = lt.indexOf(lf);
    return at < 0 ? text : replace_matches(text, lt, lf, at, replacement);
}

// The search text is one character long, a NUL, so it passes the empty check of replaceall.
QString stripnul(const QString &text) { return replaceall(text, QString(QChar(0)), QString()); }

int countsub(const QString &sub, const QString &text, bool casesensitive)
{
    // An empty sub would match without moving forward, and the counting loop would never end.
    if (sub.isEmpty() || text.size() < sub.size())
        return 0;
    const QString t = casesensitive ? text : lowered_az(text);
    const QString s = casesensitive ? sub : lowered_az(sub);
    int n = 0;
    for (qsizetype at = t.indexOf(s); at >= 0; at = t.indexOf(s, at + s.size()))
        ++n;
    return n;
}

void splitlist(const QString &text, const QString &delimiter, QStringList &list, bool dropempty)
{
    list.clear();
    if (text.isEmpty())
        return;
    // Without a delimiter the whole text is one part; Qt's split would cut between the characters.
    if (delimiter.isEmpty()) {
        list << text;
        return;
    }
    list = text.split(delimiter, dropempty ? Qt::SkipEmptyParts : Qt::KeepEmptyParts);
    // Only one trailing empty part goes: "a,b," gives "a" and "b", but "a,," gives "a" and an
    // empty part.
    if (!dropempty && text.endsWith(delimiter) && !list.isEmpty())
        list.removeLast();
}

QStringList splitlist(const QString &text, const QString &delimiter, bool dropempty)
{
    QStringList l;
    splitlist(text, delimiter, l, dropempty);
    return l;
}

QString trim32(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    // The bound e > b stops a text of blanks only at length zero.
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

bool is_blank(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 32)
            return false;
    return true;
}

QString trimwide(const QString &text)
{
    auto wide = [](QChar c) { return c.unicode() <= 32 || c.unicode() == 0x3000; };
    qsizetype b = 0, e = text.size();
    while (b < e && wide(text.at(b)))
        ++b;
    while (e > b && wide(text.at(e - 1)))
        --e;
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

namespace {
// True when space_norm would give the text back as it is: no white space but single blanks,
// no ideographic space, no "&" that could begin "&nbsp;".
bool spaces_normal(const QString &text)
{
    // Remembers whether the previous character was a space, so a second one in a row is noticed.
    bool blank = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ') {
            if (blank)
                return false;
            blank = true;
            continue;
        }
        blank = false;
        if (u < 32 || u == u'&' || u == 0x3000)
            return false;
    }
    return true;
}
} // namespace

QString space_norm(const QString &text)
{
    // A text of blanks only comes back unchanged, not reduced to one space.
    if (is_blank(text) || spaces_normal(text))
        return text;
    QString r = reg_replace(text, QStringLiteral("\\s+"), QStringLiteral(" "), false, true, true);
    r.replace(QChar(0x3000), QLatin1Char(' '));
    // Runs after the collapsing, so "a&nbsp;&nbsp;b" ends with two spaces between the letters.
    return replaceallci(r, QStringLiteral("&nbsp;"), QStringLiteral(" "));
}

bool whole_number(const QString &s, qint64 &v, bool digits_only)
{
    // toLongLong alone would accept a sign and surrounding spaces. A refusal here leaves v
    // untouched, while a failed conversion below sets it to 0.
    if (digits_only) {
        if (s.isEmpty())
            return false;
        for (QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
    }
    bool ok = false;
    v = s.toLongLong(&ok);
    return ok;
}

qint64 ceil_int(double x)
{
    // Beyond the 64-bit range the result saturates; not a number counts 0.
    if (std::isnan(x))
        return 0;
    const double whole = std::trunc(x);
    // The limit is 2^63, one above the largest qint64; converting a double outside the range is
    // undefined in C++. The lower limit itself fits, hence the strict comparison there.
    if (whole >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (whole < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    const qint64 n = qint64(whole);
    // trunc cuts toward zero, so 2.1 gives 2 plus 1, while -2.5 gives -2 with a negative remainder
    // and nothing added.
    return n + (x - whole > 0 && n < std::numeric_limits<qint64>::max() ? 1 : 0);
}

// The order is by value, not by spelling: "10", "9", "x" becomes "0", "9", "10". A single entry is
// not rewritten, even when it is no number.
void intlist_sort(QStringList &list)
{
    if (list.size() <= 1)
        return;
    QList<qint64> v;
    v.reserve(list.size());
    for (const QString &s : list) {
        bool ok = false;
        const qint64 n = s.trimmed().toLongLong(&ok);
        v << (ok ? n : 0);
    }
    std::sort(v.begin(), v.end());
    for (qsizetype i = 0; i < v.size(); ++i)
        list[i] = QString::number(v[i]);
}

void chunklist(const QString &text, int size, QStringList &list)
{
    if (size <= 0)
        return;
    // 11 characters in pieces of 4 give 4, 4 and 3; 8 characters give 4, 4 and an empty piece.
    const qsizetype pieces = text.size() / size + 1;
    for (qsizetype i = 0; i < pieces; ++i)
        list << text.mid(i * size, size);
}

bool in_tag(const QString &text, int position)
{
    if (text.isEmpty() || position <= 1 || !text.contains(QLatin1Char('<')))
        return false;
    // The character before a 1-based position has index position - 2; a position past the end
    // starts at the last character. In "<a>b", position 3 meets "<" first and is inside, position
    // 4 meets ">" and is not.
    for (qsizetype i = std::min<qsizetype>(position - 2, text.size() - 1); i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<'))
            return true;
        if (c == QLatin1Char('>'))
            return false;
    }
    return false;
}

int sort_byfile(const QString &a, const QString &b)
{
    static const QString key = QStringLiteral("\"file\"");
    // Adding 1 turns "absent" into 0, below any real find.
    const qsizetype pa = a.indexOf(key) + 1, pb = b.indexOf(key) + 1;
    return pa > pb ? -1 : (pa < pb ? 1 : 0);
}

int rand_index(int n)
{
    // The check comes before the cast, which would turn a negative n into a huge unsigned bound.
    return n <= 0 ? 0 : int(random_draw(quint64(n)));
}

QString rand_string(int count)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString r;
    if (count <= 0)
        return r;
    r.reserve(count);
    for (int i = 0; i < count; ++i)
        r.append(alphabet.at(rand_index(int(alphabet.size()))));
    return r;
}

// Through replaceall: a page of millions of lines is turned in one pass.
QString to_lf(const QString &text)
{
    // The pairs must go first; otherwise the CR of each CR LF would become a second LF.
    return replaceall(text, QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Going through LF first keeps an existing CR LF from growing into CR CR LF.
QString to_crlf(const QString &text) { return replaceall(to_lf(text), QStringLiteral("\n"), QStringLiteral("\r\n")); }

QString addprefix(const QString &text, const QString &prefix)
{
    return (text.isEmpty() || text.startsWith(prefix)) ? text : prefix + text;
}

QString addsuffix(const QString &text, const QString &suffix)
{
    return (text.isEmpty() || text.endsWith(suffix)) ? text : text + suffix;
}

QString cutsuffix(const QString &text, const QString &suffix)
{
    return (!suffix.isEmpty() && text.endsWith(suffix)) ? text.left(text.size() - suffix.size()) : text;
}

int chinese_compare(const QString &a, const QString &b)
{
    // Built at the first call and kept, so sorting does not set up a collator for each comparison.
    static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    return collator.compare(a, b);
}

qsizetype char_count(const QString &text)
{
    qsizetype n = 0;
    const qsizetype size = text.size();
    // The loop counts one per round, and a full pair moves i one unit further; a lone half counts
    // as a character.
    for (qsizetype i = 0; i < size; ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
            ++i;
    return n;
}

QString char_left(const QString &text, qsizetype n)
{
    if (n <= 0)
        return QString();
    const qsizetype size = text.size();
    qsizetype i = 0;
    // k counts characters and i counts units: for a letter, an emoji and a letter with n = 2, i
    // goes to 1, then 3, and the cut falls behind the whole emoji.
    for (qsizetype k = 0; k < n && i < size; ++k)
        i += text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate() ? 2 : 1;
    return text.left(i);
}
