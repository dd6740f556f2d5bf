#include "core/url.h"
#include "core/charset.h"
#include "core/files.h"
#include "core/records.h"
#include "core/regex.h"
#include "core/text.h"
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString scheme_pattern = QStringLiteral("^[a-zA-Z0-9]+?:\\/\\/");
const QString local_pattern = QStringLiteral("^[a-zA-Z]:[/|\\\\][^/\\\\]?");
const QString sep = QStringLiteral("#-0-#");

bool has_scheme(const QString &url)
{
    return reg_test(scheme_pattern, url);
}

bool is_local(const QString &url)
{
    return reg_test(local_pattern, url);
}

// A path of this machine's own file system where paths begin with "/" (not a "//" host).
bool is_rootpath(const QString &url)
{
#ifdef Q_OS_WIN
    Q_UNUSED(url);
    return false;
#else
    return url.startsWith(QLatin1Char('/')) && !url.startsWith(QLatin1String("//"));
#endif
}

// The schemes whose addresses have a host after "//", which a browser resolves as such even
// when a link writes fewer slashes ("http:/x", "https:x").
bool is_special(QStringView scheme)
{
    for (const char *s : {"http", "https", "ftp", "ws", "wss", "file"})
        if (scheme.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A link as a browser reads it: C0 controls and blanks at both ends go, and so does every tab
// and line break inside.
QString browser_trim(const QString &link)
{
    qsizetype from = 0, to = link.size();
    while (from < to && link.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && link.at(to - 1).unicode() <= 0x20)
        --to;
    QString out = link.mid(from, to - from);
    if (out.contains(QLatin1Char('\t')) || out.contains(QLatin1Char('\n')) || out.contains(QLatin1Char('\r'))) {
        out.remove(QLatin1Char('\t'));
        out.remove(QLatin1Char('\n'));
        out.remove(QLatin1Char('\r'));
    }
    return out;
}

QString with_scheme(const QString &url)
{
    return has_scheme(url) ? url : QStringLiteral("http://") + url;
}

bool contains_exception(const QString &value, const QStringList &exceptions)
{
    for (const QString &e : exceptions)
        if (!is_blank(e) && posci(e, value) > 0)
            return true;
    return false;
}

int hex_value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Byte-wise percent decoding.  Each run of bytes (escapes and characters below U+0100) is read
// in the code page; characters above U+00FF stand for themselves.  changed tells whether
// anything was decoded.
QString percent_decode(const QString &text, int codepage, bool &changed)
{
    changed = false;
    QString out;
    QByteArray run;
    auto flush = [&] {
        if (run.isEmpty())
            return;
        QString part = ansi_mbtext(run, codepage);
        if (part.isEmpty())
            part = ansi_mbtext(run, codepage_ansi());
        out += part;
        run.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const int high = i + 2 < n ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < n ? hex_value(text[i + 2]) : -1;
        if (c == QLatin1Char('%') && high >= 0 && low >= 0) {
            run += char(high * 16 + low);
            i += 2;
            changed = true;
        } else if (c == QLatin1Char('+')) {
            run += ' ';
            changed = true;
        } else if (c.unicode() < 0x100) {
            run += char(c.unicode());
        } else {
            flush();
            out += c;
        }
    }
    flush();
    return out;
}

QString hex_byte(uchar b)
{
    static const char digits[] = "0123456789abcdef";
    const char text[3] = {'%', digits[b >> 4], digits[b & 15]};
    return QString::fromLatin1(text, 3);
}

// A link with a scheme of its own that is no web scheme ("javascript:", "mailto:", "data:"):
// nothing to make absolute, and nothing to put a page's folder in front of.
bool own_address(const QString &link)
{
    const QString scheme = url_linkscheme(link);
    return !scheme.isEmpty() && !is_special(scheme);
}

// Makes one line absolute against the page: the shared step of urls_absolute and links_fix.
QString absolute_line(const QString &base, const QString &root, const QString &line)
{
    if (line.startsWith(QLatin1String("//")))
        return url_normalize(url_schemecolon(root) + line);
    if (line.startsWith(QLatin1Char('/')))
        return url_normalize(root + line);
    return url_normalize(url_resolve(base, line));
}

} // namespace

namespace {
// True when url_clean would give the address back as it is: nothing to decode, no backslash,
// no line break, not a local file address, and not blank.  Most links of a list page are so,
// and a list run cleans thousands of them.
bool clean_already(const QString &url)
{
    bool solid = false;
    for (const QChar c : url) {
        const char16_t u = c.unicode();
        if (u == u'&' || u == u'\\' || u == u'\n' || u == u'\r')
            return false;
        if (u > 32 && u != 0x3000)
            solid = true;
    }
    return solid && !url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}
} // namespace

QString url_clean(const QString &url)
{
    if (clean_already(url))
        return url;
    if (trimwide(url).isEmpty())
        return {};
    QString s = entity_decode(url);
    s.replace(QLatin1String("\\/"), QLatin1String("/"));
    s.replace(QLatin1String("/\\"), QLatin1String("/"));
    const qsizetype lf = s.indexOf(QLatin1Char('\n'));
    if (lf >= 0)
        s.truncate(lf);
    s.remove(QLatin1Char('\r'));
    const qsizetype q = s.indexOf(QLatin1Char('?'));
    QString head = q >= 0 ? s.left(q + 1) : s;
    const QString rest = q >= 0 ? s.mid(q + 1) : QString();
    head.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (head.startsWith(QLatin1String("file://localhost"), Qt::CaseInsensitive))
        head.remove(0, 17);
    return head + rest;
}

QString url_scheme(const QString &url)
{
    static const QRegularExpression re(scheme_pattern);
    const QRegularExpressionMatch m = re.match(url);
    return m.hasMatch() ? m.captured(0) : QStringLiteral("http://");
}

QString url_schemecolon(const QString &url)
{
    return url_scheme(url).chopped(2);
}

QString url_root(const QString &url)
{
    const QString cleaned = url_clean(url);
    if (is_local(cleaned))
        return cleaned.left(2);
    // A query or fragment right after the host is no part of the root.
    return reg_first(QStringLiteral("([a-zA-Z0-9]+:\\/\\/[^/?#]+)"), with_scheme(url), false).trimmed();
}

QString url_dir(const QString &url)
{
    const QString cleaned = url_clean(url);
    // A local file's folder, also where paths begin with "/": the links of a local list page
    // lead to its neighbours, not to a host.
    const bool local = is_local(cleaned) || is_rootpath(cleaned);
    const QString text = local ? cleaned : with_scheme(url);
    // The query and fragment may hold slashes of their own; they are no part of the folder.
    qsizetype end = text.size();
    for (QChar c : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'), end - 1);
    if (!local && has_scheme(text)) {
        // A host alone: its folder is the root.
        const qsizetype hoststart = text.indexOf(QLatin1String("://")) + 3;
        if (slash < hoststart)
            return text.left(end) + QLatin1Char('/');
    }
    return slash >= 0 ? text.left(slash + 1) : QString();
}

QString url_linkscheme(const QString &link)
{
    // Letters, digits, "+", "-" and "." after a first letter, then ":".  One letter and ":" is
    // a drive.
    qsizetype i = 0;
    const qsizetype n = link.size();
    const auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (n == 0 || !letter(link.at(0).unicode()))
        return {};
    for (i = 1; i < n; ++i) {
        const char16_t c = link.at(i).unicode();
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            break;
    }
    if (i < 2 || i >= n || link.at(i) != QLatin1Char(':'))
        return {};
    return link.left(i).toLower();
}

bool url_isweb(const QString &url)
{
    const QString scheme = url_linkscheme(url);
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && QStringView(url).mid(scheme.size()).startsWith(QLatin1String("://"));
}

UrlResolver::UrlResolver(const QString &base)
    : m_base(base), m_root(url_root(base)), m_schemecolon(url_schemecolon(m_root)), m_dir(url_dir(base))
{
    // The page's own scheme, when it is written with its "//".
    if (has_scheme(base))
        m_scheme = url_linkscheme(base);
    // A query replaces the page's query, a fragment its fragment.
    const QString page =
        has_scheme(base) || is_local(url_clean(base)) || is_rootpath(base) || base.isEmpty() ? base : with_scheme(base);
    m_nofragment = url_nofragment(page);
    const qsizetype q = m_nofragment.indexOf(QLatin1Char('?'));
    m_noquery = q >= 0 ? m_nofragment.left(q) : m_nofragment;
}

QString UrlResolver::resolve(const QString &rawlink) const
{
    if (rawlink.isEmpty())
        return m_base;
    const QString link = browser_trim(rawlink);
    if (link.isEmpty())
        return m_nofragment;
    // Dot segments go once the address is whole, so one page has one address.
    if (link.startsWith(QLatin1String("//")))
        return url_normalize(m_schemecolon + link);
    if (link.startsWith(QLatin1Char('/')))
        return url_normalize(m_root + link);
    if (link.startsWith(QLatin1Char('?')))
        return url_normalize(m_noquery + link);
    if (link.startsWith(QLatin1Char('#')))
        return m_nofragment + link;
    const QString scheme = url_linkscheme(link);
    if (scheme.isEmpty())
        return url_normalize(m_dir + link);
    const QStringView rest = QStringView(link).mid(scheme.size() + 1);
    if (rest.startsWith(QLatin1String("//")) && !is_special(scheme))
        return link;
    if (rest.startsWith(QLatin1String("//")))
        return url_normalize(link);
    // A scheme without its "//": "javascript:", "mailto:", "data:", "about:", "tel:" and the
    // like are addresses of their own, kept as written.  A web scheme without its slashes is
    // read as a browser reads it: relative to the page when the page has that scheme, else
    // with the host right after the colon.
    if (!is_special(scheme))
        return link;
    if (scheme == m_scheme)
        return resolve(rest.toString());
    qsizetype skip = 0;
    while (skip < rest.size() && (rest.at(skip) == QLatin1Char('/') || rest.at(skip) == QLatin1Char('\\')))
        ++skip;
    return url_normalize(link.left(scheme.size()) + QStringLiteral("://") + rest.mid(skip).toString());
}

QString url_resolve(const QString &base, const QString &link)
{
    return UrlResolver(base).resolve(link);
}

QString page_base(const QString &pageurl, const QString &html)
{
    // The first base element with an address; a page from the web may only move its links
    // elsewhere on the web, and a local page keeps its own folder.
    if (html.isEmpty() || !url_isweb(pageurl))
        return pageurl;
    // A base element belongs in the page's head: the search ends where the body begins, so a
    // list page of many megabytes is not read through for it.
    qsizetype end = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    if (end < 0)
        end = html.size();
    qsizetype at = 0;
    static const QRegularExpression href(
        QStringLiteral("^<base\\s[^>]*?\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringView head = QStringView(html).left(end);
    while ((at = head.indexOf(QLatin1String("<base"), at, Qt::CaseInsensitive)) >= 0) {
        const qsizetype gt = html.indexOf(QLatin1Char('>'), at);
        if (gt < 0)
            break;
        const QRegularExpressionMatch m = href.match(QStringView(html).mid(at, gt + 1 - at));
        if (m.hasMatch()) {
            QString value;
            for (int g = 1; g <= 3 && value.isEmpty(); ++g)
                value = m.captured(g);
            const QString base = url_resolve(pageurl, url_clean(value));
            return url_isweb(base) ? base : pageurl;
        }
        at = gt;
    }
    return pageurl;
}

namespace {

// The dot segments of a path that begins with "/" removed as a browser removes them: "." goes,
// ".." takes the segment before it along (never above the start), and a path that ends in
// either keeps its closing "/".
QString path_removedots(const QString &path)
{
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    QStringList out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &seg = segments.at(i);
        const bool last = i + 1 == segments.size();
        if (seg == QLatin1String(".") || seg == QLatin1String("..")) {
            if (seg.size() == 2 && !out.isEmpty())
                out.removeLast();
            if (last)
                out << QString();
            continue;
        }
        out << seg;
    }
    return QLatin1Char('/') + out.join(QLatin1Char('/'));
}

} // namespace

QString url_normalize(const QString &url)
{
    // The query and the fragment are not part of the path.
    qsizetype end = url.size();
    for (QChar c : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = url.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    // Without a backslash and without "/." the path holds no dot segment: nothing changes.
    const QStringView path = QStringView(url).left(end);
    if (!path.contains(QLatin1Char('\\')) && !path.contains(QLatin1String("/.")))
        return url;
    QString head = url.left(end);
    const QString tail = url.mid(end);
    head.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The path starts after the host (or the drive, or the first segment of a text without a
    // scheme, which stands for a host).
    const qsizetype sch = head.indexOf(QLatin1String("://"));
    const qsizetype start = head.indexOf(QLatin1Char('/'), sch >= 0 ? sch + 3 : 0);
    if (start < 0)
        return head + tail;
    return head.left(start) + path_removedots(head.mid(start)) + tail;
}

bool urls_absolute(const QString &base, const QString &exceptions, QString &links)
{
    if (is_blank(base) || is_blank(links))
        return false;
    const QString root = url_root(base);
    if (root.isEmpty())
        return false;
    const QStringList except = text_lines(exceptions);
    QStringList lines = text_lines(links);
    for (QString &line : lines) {
        line = trim32(line);
        if (line.isEmpty() || has_scheme(line) || reg_test(QStringLiteral("^[a-zA-Z]:(/|\\\\)[^/\\\\]?"), line)
            || own_address(line) || contains_exception(line, except))
            continue;
        line = absolute_line(base, root, line);
    }
    links = replaceall(trim32(lines.join(QLatin1String("\r\n"))), QStringLiteral("\r\n"), sep);
    return true;
}

bool links_fix(const QString &base, QString &html, const QString &urlattr, const QString &exceptions)
{
    if (is_blank(urlattr) || is_blank(base) || is_blank(html))
        return false;
    const QString root = url_root(base);
    if (root.isEmpty())
        return false;
    const QString pattern = QStringLiteral("(?:") + urlattr
                            + QStringLiteral(")\\s*=\\s*[\"']?([^>\"']+)(?:\"|'| |/>|>)?");
    // One pass: each value is replaced where it was captured, and the page is built once.
    // (Replacing the value inside the matched text would hit an attribute name that holds
    // it, and replacing the matched text all over the page costs a copy per link.)
    const QStringList except = text_lines(exceptions);
    const RegSubject subject(html);
    QString out;
    qsizetype copied = 0;
    bool any = false, changed = false;
    const bool ok = reg_foreach(reg_compile(pattern), subject, true, [&](const QRegularExpressionMatch &m) {
        any = true;
        const QString group = subject.group(m, 1);
        const QString value = trim32(group);
        if (value.isEmpty() || has_scheme(value) || reg_test(QStringLiteral("^[a-zA-Z]:\\/[^/]"), value)
            || own_address(value) || contains_exception(value, except))
            return true;
        const QString fixed = absolute_line(base, root, url_clean(value));
        if (fixed == value)
            return true;
        qsizetype lead = 0;
        while (group.at(lead).unicode() <= 32)
            ++lead;
        const qsizetype at = m.capturedStart(1) + lead;
        out += QStringView(html).mid(copied, at - copied);
        out += fixed;
        copied = at + value.size();
        changed = true;
        return true;
    });
    if (!ok || !any)
        return false;
    if (changed) {
        out += QStringView(html).mid(copied);
        html = out;
    }
    return true;
}

bool links_fix(const QString &base, QString &html, const TRDataCj &rule)
{
    return links_fix(base, html, rule.urlattr, rule.ljxzlw);
}

QString url_nofragment(const QString &url)
{
    const qsizetype at = url.indexOf(QLatin1Char('#'));
    return at >= 0 ? url.left(at) : url;
}

QString url_ext(const QString &name)
{
    qsizetype last = -1;
    for (QChar c : {QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        last = std::max(last, name.lastIndexOf(c));
    if (last < 0 || name[last] != QLatin1Char('.'))
        return {};
    return filename_encode(name.mid(last));
}

QString url_name(const QString &name)
{
    qsizetype last = -1;
    for (QChar c : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        last = std::max(last, name.lastIndexOf(c));
    return filename_encode(name.mid(last + 1));
}

QString url_encode(const QString &text, int codepage)
{
    const QByteArray bytes = codepage_encode(text, codepage == 0 ? 65001 : codepage);
    static const QByteArray escaped("\"#%*+<>[\\]^`{|}");
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const uchar b = uchar(ch);
        if (b >= 0x21 && b <= 0x7F && !escaped.contains(ch))
            out += QLatin1Char(ch);
        else
            out += hex_byte(b);
    }
    return out;
}

QString form_encode(const QString &text, int codepage, bool *ok)
{
    if (codepage == 0)
        codepage = 65001;
    QString source = text;
    if (codepage == 936)
        source.replace(QChar(0xA0), QLatin1Char(' '));
    const QByteArray bytes = codepage_encode(source, codepage, ok);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const uchar b = uchar(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
            || QByteArrayView("!$'()*-.@_").contains(ch))
            out += QLatin1Char(ch);
        else if (b == ' ')
            out += QLatin1Char('+');
        else
            out += hex_byte(b);
    }
    return out;
}

QString url_encode_ansi(const QString &text)
{
    return form_encode(text, codepage_ansi());
}

QString url_decodecs(const QString &text, int codepage)
{
    bool changed = false;
    const QString decoded = percent_decode(text, codepage, changed);
    return changed ? decoded : text;
}

QString url_decodecp(const QString &text, int codepage)
{
    if (text.isEmpty())
        return {};
    bool changed = false;
    const QString decoded = percent_decode(text, codepage, changed);
    if (changed)
        return decoded;
    // Bytes of the code page that arrived read in the ANSI code page: read them again.
    const int ansi = codepage_ansi();
    const QString reading = bytes_mbtext(codepage_encode(text, ansi), codepage);
    if (reading.isEmpty())
        return text;
    const QString back = bytes_mbtext(codepage_encode(reading, codepage), ansi);
    return back == text ? reading : text;
}

QString query_encode(const QString &query, int codepage)
{
    if (query.isEmpty())
        return {};
    const QStringList parts = QString(query).replace(QLatin1String("&amp;"), QLatin1String("&"))
                                  .split(QLatin1Char('&'), Qt::SkipEmptyParts);
    QString out;
    for (const QString &part : parts) {
        QString encoded;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            const QString name = part.left(eq), value = part.mid(eq + 1);
            if (url_decodecs(name, codepage) != name || url_decodecs(value, codepage) != value)
                encoded = part;
            else
                encoded = form_encode(name, codepage) + QLatin1Char('=') + form_encode(value, codepage);
        } else {
            encoded = url_decodecs(part, codepage) != part ? part : form_encode(part, codepage);
        }
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += encoded;
    }
    return out;
}

QString url_reencode(const QString &url, int codepage)
{
    if (trimwide(url).isEmpty())
        return {};
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    QString head = q >= 0 ? url.left(q + 1) : url;
    const QString query = q >= 0 ? url.mid(q + 1) : QString();
    // The scheme and host stay as they are: the brackets of an IPv6 host ("http://[::1]:8080")
    // are its syntax, and encoded they name no host at all.  The path after them is encoded.
    QString authority;
    if (has_scheme(head)) {
        const qsizetype hoststart = head.indexOf(QLatin1String("://")) + 3;
        qsizetype hostend = hoststart;
        while (hostend < head.size() && head.at(hostend) != QLatin1Char('/') && head.at(hostend) != QLatin1Char('?')
               && head.at(hostend) != QLatin1Char('#'))
            ++hostend;
        authority = head.left(hostend);
        head = head.mid(hostend);
    }
    if (url_decodecs(head, 65001) == head)
        head = url_encode(head, 65001);
    return authority + head + query_encode(query, codepage);
}
