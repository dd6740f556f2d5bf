#include "core/cleanuptags.h"
#include "core/regex.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/random.h"
#include <QLocale>
#include <algorithm>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

bool keyword_any(const QString &text, const QString &keywords)
{
    for (const QString &k : splitlist(keywords, QStringLiteral(" "), true)) {
        const QString word = replaceallci(k, QStringLiteral("<%space%>"), QStringLiteral(" "));
        if (posci(word, text) > 0)
            return true;
    }
    return false;
}

QString tag_var(const QString &text)
{
    return replaceallci(text, QStringLiteral("<%var%>"), QStringLiteral("[\\s\\S]*?"));
}

QString rule_pattern(const QString &rule, const QString &tag, bool every)
{
    static const QString any = QStringLiteral("([\\s\\S]*?)");
    QString p = tag_var(reg_literal(rule));
    if (every)
        return replaceallci(p, tag, any);
    const qsizetype at = p.indexOf(tag, 0, Qt::CaseInsensitive);
    if (at >= 0)
        p.replace(at, tag.size(), any);
    return p;
}

void content_pattern(QString &text) { text = rule_pattern(text, kAreaMark); }

namespace {

qint64 draw_between(qint64 a, qint64 b)
{
    if (a > b)
        std::swap(a, b);
    return a + qint64(random_draw(quint64(b - a) + 1));
}

// One value drawn from a random form.
QString random_value(const QString &form)
{
    QString picked = form;
    if (form.contains(QLatin1Char(','))) {
        const QStringList entries = splitlist(form, QStringLiteral(","), true);
        if (entries.isEmpty())
            return QString();
        picked = entries.at(rand_index(int(entries.size())));
    }
    if (!picked.contains(QLatin1Char('-')))
        return picked;
    const QStringList parts = picked.split(QLatin1Char('-'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return picked;
    qint64 a = 0, b = 0;
    if (whole_number(parts[0], a, false) && whole_number(parts[1], b, false))
        return QString::number(draw_between(a, b));
    if (parts[0].size() == 1 && parts[1].size() == 1)
        return QString(QChar(char16_t(draw_between(parts[0][0].unicode(), parts[1][0].unicode()))));
    return picked;
}

// The count of a "<%p=" tag: N, or a random number between N and M for "N-M"; 1 for
// anything else, 0 or less meaning "none".
qint64 random_count(const QString &form)
{
    const QString s = trim32(form);
    qint64 n = 0;
    if (whole_number(s, n, false))
        return n;
    const QStringList parts = s.split(QLatin1Char('-'));
    qint64 a = 0, b = 0;
    if (parts.size() == 2 && whole_number(parts[0], a, false) && whole_number(parts[1], b, false))
        return draw_between(a, b);
    return 1;
}

const QString capture = QStringLiteral("([\\s\\S]*?)");

QString itemtag(int i) { return QStringLiteral("<%itemdata") + QString::number(i) + QStringLiteral("%>"); }

// Backslashes doubled and the author's "$" (kept as "#$#") made literal for the engine.
QString prepare_replacement(const QString &replacement)
{
    QString p = replacement;
    p.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    p.replace(QLatin1String("#$#"), QLatin1String("\\$"));
    return p;
}

} // namespace

QString tag_random(const QString &text)
{
    if (posci(QStringLiteral("<%r="), text) == 0)
        return text;
    const std::optional<QString> r =
        reg_replace_each(reg_pattern(QStringLiteral("<%r=([\\s\\S]*?)%>"), true), text, true,
                         [](const RegMatch &m, QString &out) { out.append(random_value(trim32(m.group(1)))); });
    return r ? *r : text;
}

void tag_backref(const QString &tag, int index, QString &replacement)
{
    if (index < 0 || index > 8)
        return;
    replacement = replaceallci(replacement, tag, QStringLiteral("$") + QString::number(index + 1));
}

void tag_itemdata(QString &find, QString &replacement)
{
    if (posci(QStringLiteral("<%itemdata"), find) == 0) {
        if (posci(QStringLiteral("<%itemdata"), replacement) > 0)
            replacement = reg_replace(replacement, QStringLiteral("<%itemdata[\\s\\S]*?%>"), QString(), false);
        return;
    }
    replacement.replace(QLatin1Char('$'), QLatin1String("#$#"));
    find = replaceallci(find, QStringLiteral("<%itemdata%>"), itemtag(1));
    replacement = replaceallci(replacement, QStringLiteral("<%itemdata%>"), itemtag(1));
    QList<QPair<int, int>> present; // position in the find, tag number
    for (int i = 1; i <= 9; ++i)
        if (const int at = posci(itemtag(i), find); at > 0)
            present.append({at, i});
    std::sort(present.begin(), present.end());
    for (int rank = 0; rank < present.size(); ++rank)
        tag_backref(itemtag(present[rank].second), rank, replacement);
    for (int i = 1; i <= 9; ++i)
        find = replaceallci(find, itemtag(i), capture);
}

void tag_nullvar(const QString &find, const QString &replacement, QString &value)
{
    if (replacement.isEmpty()) {
        value.clear();
        return;
    }
    if (find == QLatin1String("<%null%>") || find == QLatin1String("<%var%>")) {
        value = replacement;
        return;
    }
    if (reg_test(QStringLiteral("^<%itemdata[1-9]?%>\\z"), find) && posci(find, replacement) > 0)
        value = reg_replace(replacement, QStringLiteral("<%itemdata[\\s\\S]*?%>"), QString(), false);
}

QString tag_noteq(const QString &value, const QString &find, const QString &replacement)
{
    if (posci(QStringLiteral("<%eq!="), find) == 0)
        return value;
    const QString form = trim32(reg_first(QStringLiteral("<%eq!=([\\s\\S]*?)%>"), find, false));
    if (form.isEmpty())
        return value;
    const QLocale locale;
    auto number = [&locale](const QString &s, double &v) {
        bool ok = false;
        v = locale.toDouble(s, &ok);
        if (!ok)
            v = QLocale::c().toDouble(s, &ok);
        return ok;
    };
    for (const QString &entry : splitlist(form, QStringLiteral(","), true)) {
        if (!entry.contains(QLatin1Char('-'))) {
            if (entry == value)
                return value;
            continue;
        }
        const QStringList parts = entry.split(QLatin1Char('-'));
        if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
            continue;
        const QString lo = trim32(parts[0]), hi = trim32(parts[1]);
        double a = 0, b = 0, v = 0;
        if (number(lo, a) && number(hi, b) && number(value, v)) {
            if (v >= std::min(a, b) && v <= std::max(a, b))
                return value;
        } else if (lo.size() == 1 && hi.size() == 1 && value.size() == 1) {
            const char16_t x = lo[0].unicode(), y = hi[0].unicode(), c = value[0].unicode();
            if (c >= std::min(x, y) && c <= std::max(x, y))
                return value;
        }
    }
    return replacement;
}

namespace {

// QChar::isDigit, answered without the character tables for ASCII and for the CJK blocks
// (U+3000 to U+9FFF hold no decimal digits), which make up most of an article.
bool digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= u'0' && u <= u'9';
    if (u >= 0x3000 && u < 0xA000)
        return false;
    return c.isDigit();
}

// The decimal digits of a number, appended without a string of their own.
void append_number(QString &out, qsizetype k)
{
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + k % 10);
        k /= 10;
    } while (k > 0);
    while (n > 0)
        out.append(QChar(digits[--n]));
}

// Inserts the replacement at n random places of the value, never inside a tag or a link's
// text and never between two digits.
QString insert_random(const QString &value, qint64 n, const QString &replacement)
{
    // Every link and every tag masked by a placeholder "<k>": where it stands in the value and
    // where its placeholder stands in the masked text.
    struct Mask {
        qsizetype from, to, at, length;
    };
    QList<Mask> masks;
    std::optional<QString> m = reg_replace_each(
        reg_pattern(QStringLiteral("<a[\\s\\S]*?<\\/a>|<[\\s\\S]*?>"), true), value, true,
        [&](const RegMatch &mt, QString &out) {
            const qsizetype at = out.size();
            out += QLatin1Char('<');
            append_number(out, masks.size() + 1);
            out += QLatin1Char('>');
            masks.append({mt.start(0), mt.end(0), at, out.size() - at});
        });
    if (!m) {
        masks.clear();
        m = value;
    }
    const QString masked = *m;
    qint64 visible = masked.size();
    for (const Mask &mk : masks)
        visible -= mk.length;
    n = std::min(n, visible);
    if (n <= 0)
        return value;

    QString prepared = reg_replace(replacement, QStringLiteral("\\$\\d"), QString(), false);
    prepared.replace(QLatin1String("#$#"), QLatin1String("$"));

    const int length = int(masked.size());
    // Where a drawn position lands: a position between two digits or inside a tag moves right
    // to the next one that is neither (in_tag's rule: a "<" stands left of it before any ">").
    // Each drawn position is followed from where it falls; should those walks together pass
    // the length of the text (a stray "<" with no ">" after it), one pass from the right
    // answers that for every position, so no position costs a rescan of the text.
    const QChar *c = masked.constData();
    std::vector<int> lands; // every position's, once made
    auto make_lands = [&] {
        lands.assign(size_t(length) + 2, 0);
        lands[size_t(length) + 1] = length + 1;
        std::vector<char> inside(size_t(length) + 2, 0);
        bool open = false; // a "<" is the last of "<" and ">" seen so far
        for (int pos = 2; pos <= length; ++pos) {
            if (c[pos - 2] == QLatin1Char('<'))
                open = true;
            else if (c[pos - 2] == QLatin1Char('>'))
                open = false;
            inside[size_t(pos)] = open;
        }
        for (int pos = length; pos >= 2; --pos) {
            const bool moves = inside[size_t(pos)] || (digit(c[pos - 2]) && digit(c[pos - 1]));
            lands[size_t(pos)] = moves ? lands[size_t(pos) + 1] : pos;
        }
        lands[1] = 1;
    };
    qint64 budget = length;
    auto land = [&](int pos) {
        if (pos <= 1 || pos > length)
            return pos;
        if (!lands.empty())
            return lands[size_t(pos)];
        int k = pos - 2; // the last "<" or ">" left of the position
        while (k >= 0 && c[k] != QLatin1Char('<') && c[k] != QLatin1Char('>'))
            --k;
        bool open = k >= 0 && c[k] == QLatin1Char('<');
        budget -= pos - 1 - k;
        int at = pos;
        while (at <= length && (open || (digit(c[at - 2]) && digit(c[at - 1])))) {
            if (c[at - 1] == QLatin1Char('<'))
                open = true;
            else if (c[at - 1] == QLatin1Char('>'))
                open = false;
            ++at;
            --budget;
        }
        if (budget < 0)
            make_lands();
        return at;
    };
    QStringList positions;
    for (qint64 i = 0; i < n; ++i)
        positions << QString::number(land(rand_index(length + 1) + 1));
    intlist_sort(positions);

    // The masked text with the insertions, every placeholder given back its text on the way:
    // no insertion splits one (positions inside a tag move behind it).
    QString out;
    out.reserve(value.size() + int(n) * (prepared.size() + 8));
    qsizetype next = 0; // the next placeholder to give back
    auto copy = [&](qsizetype a, qsizetype b) {
        for (; next < masks.size() && masks[next].at + masks[next].length <= b; ++next) {
            const Mask &mk = masks[next];
            if (mk.at < a)
                continue;
            out.append(QStringView(masked).mid(a, mk.at - a));
            out.append(QStringView(value).mid(mk.from, mk.to - mk.from));
            a = mk.at + mk.length;
        }
        out.append(QStringView(masked).mid(a, b - a));
    };
    int from = 1;
    for (const QString &p : positions) {
        const int pos = p.toInt();
        copy(from - 1, pos - 1);
        out.append(tag_random(prepared));
        from = pos;
    }
    copy(from - 1, masked.size());
    return out;
}

} // namespace

QString tag_apply(const QString &value, const QString &find, const QString &replacement)
{
    if (find.isEmpty())
        return value;
    const QRegularExpression ptag = reg_compile(QStringLiteral("<%p=([\\s\\S]*?)%>"), true);
    const QRegularExpressionMatch p = posci(QStringLiteral("<%p"), find) > 0 ? ptag.match(find) : QRegularExpressionMatch();

    if (!p.hasMatch()) {
        // Every match replaced; each replacement draws its own random values.
        const QString prepared = prepare_replacement(replacement);
        const bool random = posci(QStringLiteral("<%r="), prepared) > 0;
        // A replacement without "\\" or "$" goes in as it is, with no look at it per match.
        const bool plain = !random && !prepared.contains(QLatin1Char('\\')) && !prepared.contains(QLatin1Char('$'));
        const std::optional<QString> r =
            reg_replace_each(reg_pattern(find, true), value, true, [&](const RegMatch &m, QString &out) {
                if (plain)
                    out.append(prepared);
                else
                    reg_expand_append(out, random ? tag_random(prepared) : prepared, m);
            });
        return r ? *r : value;
    }

    const qint64 n = random_count(p.captured(1));
    const QString pattern = QString(find).remove(ptag);
    if (n <= 0)
        return value;
    if (pattern.isEmpty())
        return insert_random(value, n, replacement);

    // n of the matches replaced, chosen at random.
    const RegPattern re = reg_pattern(pattern, true);
    const RegSubject subject(value);
    qint64 total = 0;
    if (!reg_each(re, subject, true, [&](const RegMatch &) {
            ++total;
            return true;
        }))
        return value;
    const QString prepared = prepare_replacement(replacement);
    QString out;
    qsizetype copied = 0;
    qint64 replaced = 0, skipped = 0;
    reg_each(re, subject, true, [&](const RegMatch &m) {
        if (replaced >= n)
            return false;
        bool take = n >= total || skipped >= total - n;
        if (!take)
            take = random_draw(quint64(total / n) + 1) == 1;
        if (!take) {
            ++skipped;
            return true;
        }
        out.append(QStringView(value).mid(copied, m.start(0) - copied));
        reg_expand_append(out, tag_random(prepared), m);
        copied = m.end(0);
        ++replaced;
        return true;
    });
    out.append(QStringView(value).mid(copied));
    return out;
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WH_MARKS_AVX2 1
// Sixteen characters at a time on processors with AVX2; i is where the scan stopped.
__attribute__((target("avx2"))) void tag_marks_avx2(const char16_t *d, qsizetype n, qsizetype &i, bool &percent,
                                                    bool &bracket)
{
    const __m256i lt = _mm256_set1_epi16(u'<'), pc = _mm256_set1_epi16(u'%'), br = _mm256_set1_epi16(u'[');
    while (i + 17 <= n) {
        const qsizetype end = std::min(n - 16, i + 2048);
        __m256i p = _mm256_setzero_si256(), b = _mm256_setzero_si256();
        for (; i < end; i += 16) {
            const __m256i open = _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + i)), lt);
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + i + 1));
            p = _mm256_or_si256(p, _mm256_and_si256(open, _mm256_cmpeq_epi16(next, pc)));
            b = _mm256_or_si256(b, _mm256_and_si256(open, _mm256_cmpeq_epi16(next, br)));
        }
        percent = percent || !_mm256_testz_si256(p, p);
        bracket = bracket || !_mm256_testz_si256(b, b);
        if (percent && bracket)
            return;
    }
}
#endif

// Whether "<%" and "<[" occur in the text: one pass over it, sixteen or eight characters at a
// time where the processor has AVX2 or SSE2.  Every cleanup row asks this of the whole article.
void tag_marks(const QString &text, bool &percent, bool &bracket)
{
    percent = bracket = false;
    const auto *d = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
#if defined(WH_MARKS_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        tag_marks_avx2(d, n, i, percent, bracket);
        if (percent && bracket)
            return;
    }
#endif
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi16(u'<'), pc = _mm_set1_epi16(u'%'), br = _mm_set1_epi16(u'[');
    while (i + 9 <= n) {
        const qsizetype end = std::min(n - 8, i + 1024);
        __m128i p = _mm_setzero_si128(), b = _mm_setzero_si128();
        for (; i < end; i += 8) {
            const __m128i open = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i)), lt);
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i + 1));
            p = _mm_or_si128(p, _mm_and_si128(open, _mm_cmpeq_epi16(next, pc)));
            b = _mm_or_si128(b, _mm_and_si128(open, _mm_cmpeq_epi16(next, br)));
        }
        percent = percent || _mm_movemask_epi8(p);
        bracket = bracket || _mm_movemask_epi8(b);
        if (percent && bracket)
            return;
    }
#endif
    for (; i + 1 < n; ++i) {
        if (d[i] != u'<')
            continue;
        percent = percent || d[i + 1] == u'%';
        bracket = bracket || d[i + 1] == u'[';
    }
}

} // namespace

void tag_leftovers_remove(QString &value)
{
    bool percent = false, bracket = false;
    tag_marks(value, percent, bracket);
    if (percent)
        value = reg_replace(value, QStringLiteral("<%[\\s\\S]*?%>"), QString(), false);
    if (bracket)
        value = reg_replace(value, QStringLiteral("<\\[[\\s\\S]*?\\]>"), QString(), false);
}
