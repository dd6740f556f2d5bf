#include "core/ubb.h"
#include "core/entities.h"
#include "core/regex.h"
#include "core/text.h"
#include <QHash>
#include <QList>
#include <functional>
#include <algorithm>

namespace {


// Group n of the first (case-insensitive) match; empty when nothing matches.
QString first_group(const QString &pattern, const QString &text, int n)
{
    QString value;
    const RegSubject subject(text);
    reg_foreach(reg_compile(pattern), subject, false, [&](const QRegularExpressionMatch &m) {
        value = subject.group(m, n);
        return false;
    });
    return value;
}

// Every match replaced; "$n" in the replacement inserts group n, all else is literal.
QString replace_all(const QString &text, const QString &pattern, const QString &replacement)
{
    return reg_replace(text, pattern, replacement, true);
}

// Every match replaced by what build answers for it.
QString replace_each(const QString &text, const QString &pattern,
                     const std::function<QString(const QRegularExpressionMatch &, const RegSubject &)> &build)
{
    return reg_replace_with(reg_compile(pattern), text, true, build).value_or(text);
}

// The value of an attribute in a tag's attribute text.  The name is matched anywhere, so
// "align" also finds "valign".  A quoted value runs to its quote; an unquoted one ends at
// white space, as in HTML ("<a href=p.html target=_blank>" links to "p.html").
QString attr_value(const QString &name, const QString &attrs)
{
    QString value;
    const RegSubject subject(attrs);
    reg_foreach(reg_compile(name + QStringLiteral(R"(\s*=\s*(["']?)([\s\S]+?)(["']|$|>))")), subject, false,
                [&](const QRegularExpressionMatch &m) {
                    value = subject.group(m, 2);
                    if (subject.group(m, 1).isEmpty()) {
                        static const QRegularExpression blank(QStringLiteral("\\s"));
                        const qsizetype at = value.indexOf(blank);
                        if (at >= 0)
                            value.truncate(at);
                    }
                    return false;
                });
    return trim32(value);
}

// The value of a font option ("face", "size", "color"): quoted to the closing quote,
// unquoted to the next white space or the end of the attribute text; trimmed.
QString option_value(const QString &name, const QString &attrs)
{
    const QString key = name + QLatin1Char('=');
    const qsizetype at = attrs.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    if (start < attrs.size() && (attrs[start] == QLatin1Char('"') || attrs[start] == QLatin1Char('\''))) {
        const qsizetype end = attrs.indexOf(attrs[start], start + 1);
        return trim32(end < 0 ? attrs.mid(start + 1) : attrs.mid(start + 1, end - start - 1));
    }
    qsizetype end = start;
    while (end < attrs.size() && attrs[end].unicode() > 32)
        ++end;
    return trim32(attrs.mid(start, end - start));
}

// What an attribute gives a tag never opens or closes tags of its own: an address keeps its
// brackets as its own escapes (it still leads to the same place), any other value loses them.
QString tag_address(QString address)
{
    address.replace(QLatin1Char('['), QLatin1String("%5B"));
    address.replace(QLatin1Char(']'), QLatin1String("%5D"));
    return address;
}

QString tag_value(QString value)
{
    value.remove(QLatin1Char('['));
    value.remove(QLatin1Char(']'));
    return value;
}

// Character references as a browser reads them in an attribute, where it is more lenient than
// the article decoder: a numeric reference may lack its ";" and carry any number of leading
// zeros, and the names that spell a scheme's punctuation ("&colon;", "&Tab;", "&NewLine;")
// count.  The rest goes through the article decoder.
QString browser_references(const QString &text)
{
    static const std::pair<QLatin1String, QChar> names[] = {
        {QLatin1String("&colon;"), QLatin1Char(':')},
        {QLatin1String("&tab;"), QLatin1Char('\t')},
        {QLatin1String("&newline;"), QLatin1Char('\n')},
    };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            out.append(c);
            ++i;
            continue;
        }
        if (i + 2 < n && text.at(i + 1) == QLatin1Char('#')) {
            const bool hex = text.at(i + 2) == QLatin1Char('x') || text.at(i + 2) == QLatin1Char('X');
            qsizetype p = i + (hex ? 3 : 2);
            const qsizetype first = p;
            char32_t value = 0;
            for (; p < n; ++p) {
                const char16_t d = text.at(p).unicode();
                int v = -1;
                if (d >= u'0' && d <= u'9')
                    v = d - u'0';
                else if (hex && d >= u'a' && d <= u'f')
                    v = d - u'a' + 10;
                else if (hex && d >= u'A' && d <= u'F')
                    v = d - u'A' + 10;
                if (v < 0)
                    break;
                value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(v), 0x110000);
            }
            if (p > first) {
                if (p < n && text.at(p) == QLatin1Char(';'))
                    ++p;
                if (value == 0 || value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF))
                    value = 0xFFFD;
                out.append(QString::fromUcs4(&value, 1));
                i = p;
                continue;
            }
        }
        bool named = false;
        for (const auto &[name, ch] : names) {
            if (QStringView(text).mid(i, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                out.append(ch);
                i += name.size();
                named = true;
                break;
            }
        }
        if (!named) {
            out.append(c);
            ++i;
        }
    }
    return entity_decode(out);
}

// Whether a link's address runs a script when followed, as a browser reads it: character
// references decoded, blanks and control characters anywhere ignored, any case.
bool script_address(const QString &href)
{
    QString plain = browser_references(href);
    plain.removeIf([](QChar c) { return c.unicode() <= 32; });
    return plain.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)
           || plain.startsWith(QLatin1String("vbscript:"), Qt::CaseInsensitive);
}

// Opening tags collected in order, their closing tags in reverse order.
struct Tags {
    QString open;
    QString close;

    void add(const QString &name, const QString &value = QString())
    {
        open += QLatin1Char('[') + name + (value.isNull() ? QString() : QLatin1Char('=') + tag_value(value))
                + QLatin1Char(']');
        close.prepend(QStringLiteral("[/") + name + QLatin1Char(']'));
    }
};

QString hex2(const QString &number)
{
    return QString::number(number.toLongLong(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// The tags that an element's style attribute asks for.  Double-quoted style attributes are
// gone by now, so only single-quoted or unquoted ones count.
void style_tags(const QString &attrs, Tags &tags)
{
    QString style = attr_value(QStringLiteral("style"), attrs);
    if (style.isEmpty())
        return;
    style = replace_each(style, QStringLiteral(R"(^(?:\s|)color:\s*rgb\((\d+),\s*(\d+),\s*(\d+)\)(;?))"),
                         [](const QRegularExpressionMatch &m, const RegSubject &s) {
                             return QStringLiteral("color:#") + hex2(s.group(m, 1)) + hex2(s.group(m, 2))
                                    + hex2(s.group(m, 3)) + s.group(m, 4);
                         });
    static const struct {
        const char *tag;
        const char *pattern;
        bool valued;
    } rules[] = {
        {"align", R"(text-align:\s*(left|center|right);?)", true},
        {"float", R"(float:\s*(left|right);?)", true},
        {"color", R"(^(?:\s|)color:\s*([^;]+);?)", true},
        {"font", R"(font-family:\s*([^;]+);?)", true},
        {"size", R"(font-size:\s*(\d+(\.\d+)?(px|pt|in|cm|mm|pc|em|ex|%|));?)", true},
        {"b", R"(font-weight:\s*(bold);?)", false},
        {"i", R"(font-style:\s*(italic);?)", false},
        {"u", R"(text-decoration:\s*(underline);?)", false},
    };
    for (const auto &rule : rules) {
        Tregarray found;
        reg_matchall(QString::fromLatin1(rule.pattern), style, found, false);
        if (found.isEmpty())
            continue;
        if (rule.valued)
            tags.add(QString::fromLatin1(rule.tag), found[0].value(1));
        else
            tags.add(QString::fromLatin1(rule.tag));
    }
}

QString table_tag(const QString &attrs)
{
    QString width = first_group(QStringLiteral(R"(width=(["']?)(\d{1,4}%?)(\1))"), attrs, 2);
    if (width.isEmpty()) {
        // A style width keeps its percent sign: "80%" is not 80 pixels.
        Tregarray found;
        reg_matchall(QStringLiteral(R"(width\s?:\s?(\d{1,4})([px|%]))"), attrs, found, false);
        if (!found.isEmpty())
            width = found[0].value(1) + (found[0].value(2) == QLatin1String("%") ? QStringLiteral("%") : QString());
    }
    const QString colour = first_group(
        QStringLiteral(R"((?:background|background-color|bgcolor)[:=]\s*(["']?)((rgb\(\d{1,3}%?,\s*\d{1,3}%?,\s*\d{1,3}%?\))|(#[0-9a-fA-F]{3,6})|([a-zA-Z]{1,20}))(\1))"),
        attrs, 2);
    if (!colour.isEmpty())
        return QStringLiteral("[table=") + (width.isEmpty() ? QStringLiteral("98%") : width) + QLatin1Char(',')
               + colour + QLatin1Char(']');
    if (!width.isEmpty())
        return QStringLiteral("[table=") + width + QLatin1Char(']');
    return QStringLiteral("[table]");
}

QString cell_tag(const QString &attrs)
{
    QString colspan = first_group(QStringLiteral(R"(colspan=(["']?)(\d{1,2})(\1))"), attrs, 2);
    QString rowspan = first_group(QStringLiteral(R"(rowspan=(["']?)(\d{1,2})(\1))"), attrs, 2);
    if (colspan.isEmpty())
        colspan = QStringLiteral("1");
    if (rowspan.isEmpty())
        rowspan = QStringLiteral("1");
    const QString width = first_group(QStringLiteral(R"(width=(["']?)(\d{1,4}%?)(\1))"), attrs, 2);
    const QString spans = QStringLiteral("[td=") + colspan + QLatin1Char(',') + rowspan;
    if (!width.isEmpty() && width != QLatin1String("0") && width != QLatin1String("100%"))
        return spans + QLatin1Char(',') + width + QLatin1Char(']');
    if (colspan != QLatin1String("1") || rowspan != QLatin1String("1"))
        return spans + QLatin1Char(']');
    return QStringLiteral("[td]");
}

QString image_tag(const QString &tag)
{
    const QString src = first_group(QStringLiteral(R"(src=(["']?)([\s\S]+?)(\1)(\s|/>|>))"), tag, 2);
    if (src.isEmpty())
        return {};
    QString width = first_group(QStringLiteral(R"(width\s?:\s?(\d{1,4})px)"), tag, 1);
    QString height = first_group(QStringLiteral(R"(height\s?:\s?(\d{1,4})px)"), tag, 1);
    if (width.isEmpty() || height.isEmpty()) {
        width = first_group(QStringLiteral(R"(width=(["']?)(\d+)(\1))"), tag, 2);
        height = first_group(QStringLiteral(R"(height=(["']?)(\d+)(\1))"), tag, 2);
    }
    if (width.toLongLong() > 0 && height.toLongLong() > 0)
        return QStringLiteral("[img=") + width + QLatin1Char(',') + height + QLatin1Char(']') + tag_address(src)
               + QStringLiteral("[/img]");
    return QStringLiteral("[img]") + tag_address(src) + QStringLiteral("[/img]");
}

// --- Tags of one kind, found without going back over the page ---------------------
//
// The pipeline's patterns for tables, cells, images and headings begin with an element name
// and run over the tag's attributes to its ">" (and for aligned cells and headings on to a
// closing tag).  Left to the engine, every opening that is never ended (no ">" or no closing
// tag after it) is followed to the end of the page before the next one is tried, so a page of
// many such openings took minutes.  Here the openings are found one after another, the ">"
// and the closing tags that can end them are looked up, and the pattern runs only over the
// stretch of page that its match can cover, with the same result.

bool ascii_at(const QString &text, qsizetype at, QLatin1StringView word)
{
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = text[at + i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != word[i].unicode())
            return false;
    }
    return true;
}

// Where one of the words (lower case, each beginning with "<") next stands, from `from`.
qsizetype next_word(const QString &text, qsizetype from, std::initializer_list<QLatin1StringView> words)
{
    for (qsizetype at = text.indexOf(QLatin1Char('<'), from); at >= 0; at = text.indexOf(QLatin1Char('<'), at + 1))
        for (const QLatin1StringView w : words)
            if (ascii_at(text, at, w))
                return at;
    return -1;
}

// Group 0's end of the pattern matched at the start of piece (-1 when it does not match
// there), with what build makes of the match.
qsizetype match_at_start(const QString &pattern, const QString &piece,
                         const std::function<QString(const QRegularExpressionMatch &, const RegSubject &)> &build,
                         QString &built)
{
    qsizetype end = -1;
    const RegSubject subject(piece);
    reg_foreach(reg_compile(QStringLiteral("\\A(?:") + pattern + QLatin1Char(')')), subject, false,
                [&](const QRegularExpressionMatch &m) {
                    end = m.capturedEnd(0);
                    built = build(m, subject);
                    return false;
                });
    return end;
}

// Every tag that begins with one of the words and matches pattern (which runs from the word to
// the tag's ">" and admits no ">" before it) replaced by what build answers.  When the pattern
// fails at an opening, it fails at every opening up to that ">" as well: those tags are
// the end of the same one and hold nothing it lacks.
QString replace_tags(const QString &text, std::initializer_list<QLatin1StringView> words, const QString &pattern,
                     const std::function<QString(const QRegularExpressionMatch &, const RegSubject &)> &build)
{
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = next_word(text, 0, words); at >= 0;) {
        const qsizetype gt = text.indexOf(QLatin1Char('>'), at);
        if (gt < 0)
            break; // no tag ends after this
        QString built;
        if (match_at_start(pattern, text.mid(at, gt + 1 - at), build, built) >= 0) {
            out += QStringView(text).mid(copied, at - copied);
            out += built;
            copied = gt + 1;
        }
        at = next_word(text, gt + 1, words);
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

// The starts of every closing tag "</" + name + ">" of the names given (lower case).
QList<qsizetype> closing_tags(const QString &text, std::initializer_list<QLatin1StringView> names)
{
    QList<qsizetype> at;
    for (qsizetype i = text.indexOf(QLatin1String("</")); i >= 0; i = text.indexOf(QLatin1String("</"), i + 2))
        for (const QLatin1StringView n : names)
            if (ascii_at(text, i + 2, n) && i + 2 + n.size() < text.size() && text[i + 2 + n.size()] == QLatin1Char('>')) {
                at.append(i);
                break;
            }
    return at;
}

// Step 6: a cell whose tag names an alignment gets it around its trimmed text.  The text is the
// cell's own: it begins with a character that is no blank and never runs past the cell's end or
// into the next cell, so an empty or blank cell gets no alignment at all (it would otherwise
// take the next cell's text into its tag and tear the forum's table apart).  The match thus
// ends at the first closing cell tag after the opening's ">".
QString align_cells(const QString &text)
{
    static const QString opening = QStringLiteral(R"(<t[dh]([^>]*(left|center|right)[^>]*)>)");
    static const QString whole = QStringLiteral(
        R"((<t[dh]([^>]*(left|center|right)[^>]*)>)\s*((?:(?!<\/?t[dh][\s>])\S)(?:(?!<\/?t[dh][\s>])[\s\S])*?)\s*(<\/t[dh]>))");
    static const QString replacement = QStringLiteral("$1[align=$3]$4[/align]$5");
    const std::initializer_list<QLatin1StringView> words{QLatin1StringView("<td"), QLatin1StringView("<th")};
    const QList<qsizetype> closes = closing_tags(text, {QLatin1StringView("td"), QLatin1StringView("th")});
    auto none = [](const QRegularExpressionMatch &, const RegSubject &) { return QString(); };
    auto expand = [](const QRegularExpressionMatch &m, const RegSubject &subject) {
        return reg_expand(replacement, m, subject);
    };
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = next_word(text, 0, words); at >= 0;) {
        const qsizetype gt = text.indexOf(QLatin1Char('>'), at);
        if (gt < 0)
            break;
        const auto first = std::lower_bound(closes.cbegin(), closes.cend(), gt + 1);
        if (first == closes.cend())
            break; // no cell closes after this
        QString built;
        qsizetype next = gt + 1;
        if (match_at_start(opening, text.mid(at, gt + 1 - at), none, built) >= 0) {
            const qsizetype last = *first + 5;
            const qsizetype end = match_at_start(whole, text.mid(at, last - at), expand, built);
            if (end >= 0) {
                out += QStringView(text).mid(copied, at - copied);
                out += built;
                copied = next = at + end;
            }
        }
        at = next_word(text, next, words);
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

// Step 8: each heading with its text up to the first closing tag of its level; a level of
// several digits that is never closed is tried shorter, as the pattern's digits give way.
QString headings(const QString &text)
{
    static const QString whole = QStringLiteral(R"(<h([0-9]+)[^>]*>([\s\S]*?)<\/h\1>)");
    static const QString replacement = QStringLiteral("[size=$1]$2[/size]") + kCrlf;
    auto isdigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // The closing tags by level.
    QHash<QString, QList<qsizetype>> closes;
    QList<qsizetype> lengths; // the lengths of the levels closed, longest first
    for (qsizetype i = text.indexOf(QLatin1String("</")); i >= 0; i = text.indexOf(QLatin1String("</"), i + 2)) {
        if (!ascii_at(text, i + 2, QLatin1StringView("h")))
            continue;
        qsizetype e = i + 3;
        while (e < text.size() && isdigit(text[e]))
            ++e;
        if (e == i + 3 || e >= text.size() || text[e] != QLatin1Char('>'))
            continue;
        closes[text.mid(i + 3, e - i - 3)].append(i);
        if (!lengths.contains(e - i - 3))
            lengths.append(e - i - 3);
    }
    if (closes.isEmpty())
        return text;
    std::sort(lengths.begin(), lengths.end(), std::greater<>());
    auto expand = [](const QRegularExpressionMatch &m, const RegSubject &subject) {
        return reg_expand(replacement, m, subject);
    };
    QString out;
    qsizetype copied = 0;
    qsizetype gt = -1;
    for (qsizetype at = next_word(text, 0, {QLatin1StringView("<h")}); at >= 0;
         at = next_word(text, at + 1, {QLatin1StringView("<h")})) {
        qsizetype digits = at + 2;
        while (digits < text.size() && isdigit(text[digits]))
            ++digits;
        digits -= at + 2;
        if (digits == 0)
            continue;
        if (gt < at && (gt = text.indexOf(QLatin1Char('>'), at)) < 0)
            break; // no tag ends after this
        qsizetype close = -1, level = 0;
        for (const qsizetype len : lengths) {
            if (len > digits)
                continue;
            const auto list = closes.constFind(text.mid(at + 2, len));
            if (list == closes.cend())
                continue;
            const auto it = std::lower_bound(list->cbegin(), list->cend(), gt + 1);
            if (it != list->cend()) {
                close = *it;
                level = len;
                break;
            }
        }
        if (close < 0)
            continue;
        QString built;
        const qsizetype end = match_at_start(whole, text.mid(at, close + 4 + level - at), expand, built);
        if (end < 0)
            continue;
        out += QStringView(text).mid(copied, at - copied);
        out += built;
        copied = at + end;
        at = copied - 1;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

// --- Tag walker ----------------------------------------------------------------------

enum class Kind { Simple, Link, Font, Block };

struct Walk {
    QString name; // element name
    Kind kind;
    QString ubb;  // UBB name of the simple kind
};

bool ends_name(QChar c)
{
    return c == QLatin1Char('>') || c == QLatin1Char('=') || c.unicode() <= 32;
}

// Whether "<" + name at this position opens an element of exactly that name; the text of the
// walk ends at hi, so a name that runs up to hi opens one.
bool opens_at(const QString &text, qsizetype at, const QString &name, qsizetype hi)
{
    const qsizetype after = at + 1 + name.size();
    return after >= hi || ends_name(text[after]);
}

// The ">" that ends the opening tag at `at`, before hi; a ">" inside a quoted attribute value
// does not count.  -1 when the tag never ends.
qsizetype tag_end(const QString &text, qsizetype at, qsizetype hi)
{
    QChar quote;
    bool value_next = false;
    for (qsizetype i = at + 1; i < hi; ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('>'))
            return i;
        if (value_next && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
            quote = c;
            value_next = false;
        } else if (c == QLatin1Char('=')) {
            value_next = true;
        } else if (c.unicode() > 32) {
            value_next = false;
        }
    }
    return -1;
}

bool blank_range(const QString &text, qsizetype lo, qsizetype hi)
{
    for (qsizetype i = lo; i < hi; ++i)
        if (text[i].unicode() > 32)
            return false;
    return true;
}

// Where each opening of a walk finds its closing tag.  The closing tag of an opening is the
// first one after its tag for which the openings and closings in between balance; every
// such pairing is answered from one table built in one pass over the page.
class Pairing {
public:
    Pairing(const QString &text, const QString &name, const QString &closing)
    {
        const QString lead = QLatin1Char('<') + name;
        for (qsizetype at = text.indexOf(lead, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(lead, at + 1, Qt::CaseInsensitive)) {
            candidates.append(at);
            if (opens_at(text, at, name, text.size()))
                events.append({at, +1});
        }
        const qsizetype opens = events.size();
        for (qsizetype at = text.indexOf(closing, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(closing, at + closing.size(), Qt::CaseInsensitive)) {
            closes.append(at);
            events.append({at, -1});
        }
        any = opens > 0 && !closes.isEmpty();
        if (!any)
            return;
        std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
        // balance[k]: openings minus closings up to and including event k.  The closing that
        // balances an opening standing before event j is the first event k >= j whose
        // balance falls below the balance before j; a right-to-left pass with the nearest
        // event of each balance answers that for every j.
        const qsizetype n = events.size();
        QList<qsizetype> balance(n);
        qsizetype b = 0;
        for (qsizetype k = 0; k < n; ++k)
            balance[k] = b += events[k].step;
        QList<qsizetype> nearest(2 * n + 3, -1); // by balance + n + 1
        answer.resize(n + 1);
        answer[n] = -1;
        for (qsizetype j = n - 1; j >= 0; --j) {
            nearest[balance[j] + n + 1] = j;
            const qsizetype before = j > 0 ? balance[j - 1] : 0;
            answer[j] = nearest[before - 1 + n + 1];
        }
    }

    bool any = false;
    QList<qsizetype> candidates; // every "<" + name, ASCII case ignored

    // The first candidate at or after from, -1 when none.
    qsizetype next_candidate(qsizetype from) const
    {
        const auto it = std::lower_bound(candidates.cbegin(), candidates.cend(), from);
        return it == candidates.cend() ? -1 : *it;
    }
    // Whether some closing tag starts after `after` and ends by hi.
    bool closed_after(qsizetype after, qsizetype hi, qsizetype closing) const
    {
        const auto it = std::upper_bound(closes.cbegin(), closes.cend(), after);
        return it != closes.cend() && *it + closing <= hi;
    }
    // The closing tag that pairs with an opening whose tag ends at `end`, when it ends by hi.
    qsizetype close_for(qsizetype end, qsizetype hi, qsizetype closing) const
    {
        const auto it = std::upper_bound(events.cbegin(), events.cend(), end,
                                         [](qsizetype v, const Event &e) { return v < e.at; });
        const qsizetype k = answer[it - events.cbegin()];
        if (k < 0 || events[k].at + closing > hi)
            return -1;
        return events[k].at;
    }

private:
    struct Event {
        qsizetype at;
        int step; // +1 opening, -1 closing
    };
    QList<Event> events;
    QList<qsizetype> closes;
    QList<qsizetype> answer;
};

// Every element of the walk's name, with the ones nested inside it, converted by its kind.
// Each element's inner text is walked again for the same name; the walk keeps those nested
// walks on a stack of its own and builds one result, so the depth of the nesting costs
// neither call stack nor copies of the inner texts.
QString walk(const QString &text, const Walk &w)
{
    const QString closing = QStringLiteral("</") + w.name + QLatin1Char('>');
    const qsizetype closelen = closing.size();
    const Pairing pairing(text, w.name, closing);
    if (!pairing.any)
        return text;

    struct Frame {
        qsizetype hi;     // the walked text ends here
        qsizetype pos;    // where the search goes on
        qsizetype copied; // text before this is in out
        QString after;    // what follows the walked text in out
    };
    QList<Frame> stack{{text.size(), 0, 0, QString()}};
    QString out;
    out.reserve(text.size());
    while (!stack.isEmpty()) {
        Frame &f = stack.last();
        qsizetype at = -1, end = -1, close = -1;
        for (;;) {
            at = pairing.next_candidate(f.pos);
            if (at < 0 || at + 1 + w.name.size() > f.hi) {
                at = -1;
                break;
            }
            end = tag_end(text, at, f.hi);
            if (end < 0) {
                at = -1;
                break;
            }
            if (!opens_at(text, at, w.name, f.hi)) {
                f.pos = end + 1; // "<br" when looking for "<b"
                continue;
            }
            if (!pairing.closed_after(end, f.hi, closelen)) {
                at = -1; // nothing after this is ever closed
                break;
            }
            close = pairing.close_for(end, f.hi, closelen);
            if (close >= 0)
                break;
            f.pos = end + 1;
        }
        if (at < 0) {
            out += QStringView(text).mid(f.copied, f.hi - f.copied);
            out += f.after;
            stack.removeLast();
            continue;
        }

        out += QStringView(text).mid(f.copied, at - f.copied);
        f.copied = f.pos = close + closelen;
        const qsizetype attrstart = at + 1 + w.name.size();
        const QString attrs = text.mid(attrstart, end - attrstart);
        qsizetype lo = end + 1, hi = close;
        const bool blank = blank_range(text, lo, hi);
        QString before, after;
        switch (w.kind) {
        case Kind::Simple:
            if (blank)
                continue;
            before = QLatin1Char('[') + w.ubb + QLatin1Char(']');
            after = QStringLiteral("[/") + w.ubb + QLatin1Char(']');
            break;
        case Kind::Link: {
            if (blank)
                continue;
            // The link text is walked trimmed.
            while (text[lo].unicode() <= 32)
                ++lo;
            while (text[hi - 1].unicode() <= 32)
                --hi;
            const QString href = attr_value(QStringLiteral("href"), attrs);
            // A link that leads nowhere (script or no address at all) keeps its text alone.
            if (href.isEmpty() || script_address(href))
                break;
            if (href.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
                before = QStringLiteral("[email=") + tag_address(href.mid(7)) + QLatin1Char(']');
                after = QStringLiteral("[/email]");
            } else {
                before = QStringLiteral("[url=") + tag_address(href) + QLatin1Char(']');
                after = QStringLiteral("[/url]");
            }
            break;
        }
        case Kind::Font: {
            Tags tags;
            for (const char *option : {"face", "size", "color"}) {
                const QString value = option_value(QString::fromLatin1(option), attrs);
                if (!value.isEmpty())
                    tags.add(QLatin1String(option) == QLatin1String("face") ? QStringLiteral("font")
                                                                            : QString::fromLatin1(option),
                             value);
            }
            style_tags(attrs, tags);
            before = tags.open;
            after = tags.close;
            break;
        }
        case Kind::Block: {
            if (blank) {
                out += kCrlf;
                continue;
            }
            Tags tags;
            style_tags(attrs, tags);
            if (w.name != QLatin1String("span")) {
                const QString align = attr_value(QStringLiteral("align"), attrs).toLower();
                if (align == QLatin1String("left") || align == QLatin1String("center")
                    || align == QLatin1String("right")) {
                    tags.open.prepend(QStringLiteral("[align=") + align + QLatin1Char(']'));
                    tags.close += QStringLiteral("[/align]");
                } else {
                    tags.close += kCrlf;
                }
            }
            before = tags.open;
            after = tags.close;
            break;
        }
        }
        out += before;
        stack.append({hi, lo, lo, after}); // f is not used after this
    }
    return out;
}

} // namespace

QString html_toubb(const QString &html)
{
    if (html.size() <= 2 || !html.contains(QLatin1Char('<')))
        return html;
    QString s = html;

    // Parts that are no text, event handlers, and double-quoted style and class attributes.
    for (const char *pattern : {R"(<style[\s\S]*?<\/style>)", R"(<script[\s\S]*?<\/script>)",
                                R"(<noscript[\s\S]*?<\/noscript>)", R"(<select[\s\S]*?<\/select>)",
                                R"(<object[\s\S]*?<\/object>)", R"(<!--[\s\S]*?-->)",
                                R"( on[a-zA-Z]{3,16}\s*?=\s*?"[\s\S]*?")", R"( style\s*?=\s*?"[\s\S]*?")",
                                R"( class\s*?=\s*?"[\s\S]*?")"})
        s = replace_all(s, QString::fromLatin1(pattern), QString());
    s = trim32(replace_all(s, QStringLiteral("&((#(32|127|160|173))|shy|nbsp);"), QStringLiteral(" ")));

    s = replace_all(s, QStringLiteral(R"(<br[^\>]*>)"), kCrlf);
    s = replace_all(s, QStringLiteral("<p"), kCrlf + QStringLiteral("$0"));

    // Tables, rows and cells.
    s = replace_tags(s, {QLatin1StringView("<table")},
                     QStringLiteral(R"(<table([^>]*(width|background|background-color|bgcolor)[^>]*)>)"),
                     [](const QRegularExpressionMatch &m, const RegSubject &subject) {
                         return table_tag(subject.group(m, 1));
                     });
    s = replace_all(s, QStringLiteral("<table[^>]*>"), QStringLiteral("[table]"));
    s = replace_all(s,
                    QStringLiteral(R"(<tr[^>]*(?:background|background-color|bgcolor)[:=]\s*(["']?)([\(\)%,#\w]+)(\1)[^>]*>)"),
                    QStringLiteral("[tr=$2]"));
    s = replace_all(s, QStringLiteral("<tr[^>]*>"), QStringLiteral("[tr]"));
    s = align_cells(s);
    s = replace_tags(s, {QLatin1StringView("<td"), QLatin1StringView("<th")},
                     QStringLiteral("<t[dh]([^>]*(width|colspan|rowspan)[^>]*)>"),
                     [](const QRegularExpressionMatch &m, const RegSubject &subject) {
                         return cell_tag(subject.group(m, 1));
                     });
    s = replace_all(s, QStringLiteral("<t[dh][^>]*>"), QStringLiteral("[td]"));
    s = replace_all(s, QStringLiteral(R"(<\/t[dh]>)"), QStringLiteral("[/td]"));
    s = replace_all(s, QStringLiteral(R"(<\/tr>)"), QStringLiteral("[/tr]"));
    s = replace_all(s, QStringLiteral(R"(<\/table>)"), QStringLiteral("[/table]"));

    // Each heading on its own: two headings of one level keep the text between them.
    s = headings(s);
    s = replace_all(s, QStringLiteral("<hr[^>]*>"), QStringLiteral("[hr]"));
    s = replace_tags(s, {QLatin1StringView("<img")}, QStringLiteral("<img([^>]*src[^>]*)>"),
                     [](const QRegularExpressionMatch &m, const RegSubject &subject) {
                         return image_tag(subject.group(m, 0));
                     });
    s = replace_all(s, QStringLiteral(R"(<a\s+?name=(["']?)(.+?)(\1)[\s\S]*?>([\s\S]*?)<\/a>)"), QStringLiteral("$4"));
    s = replace_all(s,
                    QStringLiteral(R"(<div[^>]*quote[^>]*><blockquote>([\s\S]*?)<\/blockquote><\/div>([\s\S]*?)(<br[^>]*>)?)"),
                    QStringLiteral("[quote]$1[/quote]"));
    s = replace_all(s,
                    QStringLiteral(R"(<div[^>]*blockcode[^>]*><blockquote>([\s\S]*?)<\/blockquote><\/div>([\s\S]*?)(<br[^>]*>)?)"),
                    QStringLiteral("[code]$1[/code]"));
    s = replace_all(s, QStringLiteral(R"(<ol[^>]*>([\s\S]*?)<\/ol>)"), QStringLiteral("[list]$1[/list]"));
    s = replace_all(s, QStringLiteral(R"(<ul[^>]*>([\s\S]*?)<\/ul>)"), QStringLiteral("[list]$1[/list]"));
    s = replace_all(s, QStringLiteral(R"(<li[^>]*>([\s\S]*?)<\/li>)"), QStringLiteral("[*]$1"));

    static const Walk walks[] = {
        {QStringLiteral("b"), Kind::Simple, QStringLiteral("b")},
        {QStringLiteral("strong"), Kind::Simple, QStringLiteral("b")},
        {QStringLiteral("i"), Kind::Simple, QStringLiteral("i")},
        {QStringLiteral("em"), Kind::Simple, QStringLiteral("i")},
        {QStringLiteral("u"), Kind::Simple, QStringLiteral("u")},
        {QStringLiteral("strike"), Kind::Simple, QStringLiteral("s")},
        {QStringLiteral("a"), Kind::Link, QString()},
        {QStringLiteral("font"), Kind::Font, QString()},
        {QStringLiteral("blockquote"), Kind::Simple, QStringLiteral("indent")},
        {QStringLiteral("div"), Kind::Block, QString()},
        {QStringLiteral("p"), Kind::Block, QString()},
        {QStringLiteral("span"), Kind::Block, QString()},
    };
    for (const Walk &w : walks)
        s = walk(s, w);

    s = replace_all(s, QStringLiteral(R"(<[\/\!]*?[^<>]*?>)"), QString());
    // "&amp;" last, so that a written "&amp;lt;" stays the text "&lt;".
    // Entity names in any case, as the pipeline reads tags in any case.
    s.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseInsensitive);
    s.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
    s.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
    s.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    return s;
}
