#include "core/downloadname.h"
#include "core/charset.h"
#include "core/files.h"
#include "core/hashtext.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/url.h"
#include <algorithm>

namespace {

QString without_query(const QString &url)
{
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return q >= 0 ? url.left(q) : url;
}

// The Base64 content of a download link after its scheme, with the frame's group taken out.
QString unframe(const QString &url, const QString &scheme, const QString &frame)
{
    const QString decoded = base64_decode(replaceallci(url, scheme, QString()));
    if (frame.isEmpty())
        return decoded;
    return reg_first(frame, decoded, false);
}

// The transfer client hands the headers over read byte for byte (every character below
// U+0100).  A name sent as raw bytes (servers often write a UTF-8 or GBK name straight into
// Content-Disposition) is then read as text: in the charset's code page when its bytes are valid
// there, otherwise in the ANSI code page, as a header text read in that code page would hold it.
// Headers that are text already (a character above U+00FF) and names of ASCII alone stay as
// they are.
QString name_frombytes(const QString &headers, const QString &name, int codepage)
{
    const auto bytewise = [](const QString &text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
    };
    const bool raw = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() >= 0x80; });
    if (!raw || !bytewise(headers))
        return name;
    const QByteArray bytes = name.toLatin1();
    QString text;
    if (codepage_decode_strict(bytes, codepage, text) && !text.isEmpty())
        return text;
    return bytes_mbtext(bytes, codepage_ansi());
}

} // namespace

QString url_filename(const QString &url)
{
    if (is_blank(url))
        return {};
    return url_name(without_query(url));
}

QString url_fileextlc(const QString &url)
{
    if (is_blank(url))
        return {};
    return url_ext(without_query(url)).toLower();
}

QString url_filename_dec(const QString &url)
{
    return filename_encode(url_decodecs(url_filename(url), 65001));
}

QString url_fileext(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QString ext = url_ext(name);
    QString cut = ext;
    // Being file-safe, the extension holds a "?" only encoded ("%3f"): a real "?" is a query.
    qsizetype at = cut.indexOf(QLatin1Char('?'));
    if (at >= 0)
        cut.truncate(at);
    at = cut.indexOf(QLatin1Char('#'));
    if (at >= 0)
        cut.truncate(at);
    if (cut == ext)
        return name;
    return name.left(name.lastIndexOf(QLatin1Char('.'))) + cut;
}

QString http_filename(const QString &headers, const QString &url)
{
    // "", "." and ".." name the folder itself, not a file in it.
    const auto names_file = [](const QString &name) { return !is_blank(name) && !dots_only(name); };
    QString name;
    if (!is_blank(headers))
        name = header_filename(headers);
    if (!names_file(name))
        name = url_filename_dec(url);
    return names_file(name) ? name : QString();
}

QString header_filename(const QString &headers)
{
    if (is_blank(headers))
        return {};
    static const QString extended =
        QStringLiteral("filename\\*\\s*=\\s*[\"']?([\\w-]+)''([^\\n\\r]+?)[\"']?[ \\t]*(?:\\r|\\n|$)");
    QString name = reg_first(QStringLiteral("filename *= *\"([^\"\\n\\r]+)\""), headers, false);
    if (name.isEmpty())
        name = reg_first(QStringLiteral("filename *= *'([^\\n\\r]+)'"), headers, false);
    if (name.isEmpty())
        name = reg_first(QStringLiteral("filename *= *([^\\n\\r;]+)"), headers, false).trimmed();
    QString charset;
    if (name.isEmpty()) {
        Tregarray m;
        reg_matchall(extended, headers, m, false);
        if (!m.isEmpty() && m[0].size() > 2) {
            charset = m[0][1].trimmed().toLower();
            name = m[0][2].trimmed();
        }
    }
    if (name.isEmpty())
        return {};
    if (charset.isEmpty())
        charset = reg_first(QStringLiteral("Content-Type:.*?charset\\s*?=\\s*?[\"']?([\\w-]+?)[\"']?\\r"), headers, false)
                      .trimmed()
                      .toLower();
    int codepage = charset_codepage(charset);
    if (codepage == 0)
        codepage = 65001;
    name = name_frombytes(headers, name, codepage);
    return filename_encode(url_decodecp(name, codepage));
}

QString dlurl_decode(const QString &url)
{
    if (url.startsWith(QLatin1String("thunder://"), Qt::CaseInsensitive))
        return unframe(url, QStringLiteral("thunder://"), QStringLiteral("^AA([\\s\\S]*?)ZZ$"));
    if (url.startsWith(QLatin1String("flashget://"), Qt::CaseInsensitive))
        return unframe(url, QStringLiteral("flashget://"), QStringLiteral("^\\[FLASHGET\\]([\\s\\S]*?)\\[FLASHGET\\]"));
    if (url.startsWith(QLatin1String("qqdl://"), Qt::CaseInsensitive))
        return unframe(url, QStringLiteral("qqdl://"), QString());
    return url;
}
