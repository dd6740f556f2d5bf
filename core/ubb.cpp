#include "core/ubb.h"
#include "core/regex.h"
#include "core/text.h"
#include <QList>
#include <algorithm>

namespace {

const QString crlf = QStringLiteral("\r\n");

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

// Opening tags collected in order, their closing tags in reverse order.
struct Tags {
    QString open;
    QString close;

    void add(const QString &name, const QString &value = QString())
    {
        open += QLatin1Char('[') + name + (value.isNull() ? QString() : QLatin1Char('=') + value) + QLatin1Char(']');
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
        return QStringLiteral("[img=") + width + QLatin1Char(',') + height + QLatin1Char(']') + src
               + QStringLiteral("[/img]");
    return QStringLiteral("[img]") + src + QStringLiteral("[/img]");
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

// Whether "<" + name at this position opens an element of exactly that name.
bool opens_at(const QString &text, qsizetype at, const QString &name)
{
    const qsizetype after = at + 1 + name.size();
    return after >= text.size() || ends_name(text[after]);
}

// The next "<" + name at or after from (ASCII case ignored), -1 when none.
qsizetype find_open(const QString &text, qsizetype from, const QString &name)
{
    return text.indexOf(QLatin1Char('<') + name, from, Qt::CaseInsensitive);
}

// The ">" that ends the opening tag at `at`; a ">" inside a quoted attribute value does not
// count.  -1 when the tag never ends.
qsizetype tag_end(const QString &text, qsizetype at)
{
    QChar quote;
    bool value_next = false;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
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

QString walk(const QString &text, const Walk &w);

QString convert(const QString &attrs, const QString &inner, const Walk &w)
{
    const QString trimmed = trim32(inner);
    switch (w.kind) {
    case Kind::Simple:
        if (trimmed.isEmpty())
            return {};
        return QLatin1Char('[') + w.ubb + QLatin1Char(']') + walk(inner, w) + QStringLiteral("[/") + w.ubb
               + QLatin1Char(']');
    case Kind::Link: {
        if (trimmed.isEmpty())
            return {};
        const QString href = attr_value(QStringLiteral("href"), attrs);
        // A link that leads nowhere (script or no address at all) keeps its text alone.
        if (href.isEmpty() || href.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive))
            return walk(trimmed, w);
        if (href.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            return QStringLiteral("[email=") + href.mid(7) + QLatin1Char(']') + walk(trimmed, w)
                   + QStringLiteral("[/email]");
        return QStringLiteral("[url=") + href + QLatin1Char(']') + walk(trimmed, w) + QStringLiteral("[/url]");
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
        return tags.open + walk(inner, w) + tags.close;
    }
    case Kind::Block: {
        if (trimmed.isEmpty())
            return crlf;
        Tags tags;
        style_tags(attrs, tags);
        if (w.name != QLatin1String("span")) {
            const QString align = attr_value(QStringLiteral("align"), attrs).toLower();
            if (align == QLatin1String("left") || align == QLatin1String("center") || align == QLatin1String("right")) {
                tags.open.prepend(QStringLiteral("[align=") + align + QLatin1Char(']'));
                tags.close += QStringLiteral("[/align]");
            } else {
                tags.close += crlf;
            }
        }
        return tags.open + walk(inner, w) + tags.close;
    }
    }
    return inner;
}

// Every element of the walk's name, with the ones nested inside it, converted by its kind.
QString walk(const QString &text, const Walk &w)
{
    const QString closing = QStringLiteral("</") + w.name + QLatin1Char('>');
    // Every opening of exactly this name and every closing tag, in order.  The text does not
    // change during the walk (the result is built apart), so one scan serves every element,
    // and pages full of unclosed paragraphs cost no rescan of the page per paragraph.
    QList<qsizetype> opens, closes;
    for (qsizetype at = find_open(text, 0, w.name); at >= 0; at = find_open(text, at + 1, w.name))
        if (opens_at(text, at, w.name))
            opens.append(at);
    for (qsizetype at = text.indexOf(closing, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(closing, at + closing.size(), Qt::CaseInsensitive))
        closes.append(at);
    if (opens.isEmpty() || closes.isEmpty())
        return text;

    QString out;
    qsizetype copied = 0; // text before this is in out
    qsizetype pos = 0;    // where the search goes on
    for (;;) {
        const qsizetype at = find_open(text, pos, w.name);
        if (at < 0)
            break;
        const qsizetype end = tag_end(text, at);
        if (end < 0)
            break;
        if (!opens_at(text, at, w.name)) {
            pos = end + 1; // "<br" when looking for "<b"
            continue;
        }
        // The matching closing tag: every nested opening before a candidate moves on to the
        // next closing tag.
        auto o = std::upper_bound(opens.cbegin(), opens.cend(), end);
        auto c = std::upper_bound(closes.cbegin(), closes.cend(), end);
        if (c == closes.cend())
            break; // nothing after this is ever closed
        qsizetype close = -1;
        for (int depth = 1; c != closes.cend();) {
            if (o != opens.cend() && *o < *c) {
                ++depth;
                ++o;
            } else if (--depth == 0) {
                close = *c;
                break;
            } else {
                ++c;
            }
        }
        if (close < 0) {
            pos = end + 1;
            continue;
        }
        const qsizetype attrstart = at + 1 + w.name.size();
        out += QStringView(text).mid(copied, at - copied);
        out += convert(text.mid(attrstart, end - attrstart), text.mid(end + 1, close - end - 1), w);
        copied = pos = close + closing.size();
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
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

    s = replace_all(s, QStringLiteral(R"(<br[^\>]*>)"), crlf);
    s = replace_all(s, QStringLiteral("<p"), crlf + QStringLiteral("$0"));

    // Tables, rows and cells.
    s = replace_each(s, QStringLiteral(R"(<table([^>]*(width|background|background-color|bgcolor)[^>]*)>)"),
                     [](const QRegularExpressionMatch &m, const RegSubject &subject) {
                         return table_tag(subject.group(m, 1));
                     });
    s = replace_all(s, QStringLiteral("<table[^>]*>"), QStringLiteral("[table]"));
    s = replace_all(s,
                    QStringLiteral(R"(<tr[^>]*(?:background|background-color|bgcolor)[:=]\s*(["']?)([\(\)%,#\w]+)(\1)[^>]*>)"),
                    QStringLiteral("[tr=$2]"));
    s = replace_all(s, QStringLiteral("<tr[^>]*>"), QStringLiteral("[tr]"));
    s = replace_all(s, QStringLiteral(R"((<t[dh]([^>]*(left|center|right)[^>]*)>)\s*([\s\S]+?)\s*(<\/t[dh]>))"),
                    QStringLiteral("$1[align=$3]$4[/align]$5"));
    s = replace_each(s, QStringLiteral("<t[dh]([^>]*(width|colspan|rowspan)[^>]*)>"),
                     [](const QRegularExpressionMatch &m, const RegSubject &subject) {
                         return cell_tag(subject.group(m, 1));
                     });
    s = replace_all(s, QStringLiteral("<t[dh][^>]*>"), QStringLiteral("[td]"));
    s = replace_all(s, QStringLiteral(R"(<\/t[dh]>)"), QStringLiteral("[/td]"));
    s = replace_all(s, QStringLiteral(R"(<\/tr>)"), QStringLiteral("[/tr]"));
    s = replace_all(s, QStringLiteral(R"(<\/table>)"), QStringLiteral("[/table]"));

    // Each heading on its own: two headings of one level keep the text between them.
    s = replace_all(s, QStringLiteral(R"(<h([0-9]+)[^>]*>([\s\S]*?)<\/h\1>)"), QStringLiteral("[size=$1]$2[/size]") + crlf);
    s = replace_all(s, QStringLiteral("<hr[^>]*>"), QStringLiteral("[hr]"));
    s = replace_each(s, QStringLiteral("<img([^>]*src[^>]*)>"),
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
