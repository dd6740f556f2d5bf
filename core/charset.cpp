#include "core/charset.h"
#include "core/logsink.h"
#include "platform/codepage.h"
#include <QHash>
#include <algorithm>
#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

struct CharsetRow {
    const char *name;
    int codepage;
};

// Searched in this order; the first row whose name matches wins.
const CharsetRow charset_rows[] = {
    {"utf8", 65001},           {"utf-8", 65001},           {"gb18030", 54936},
    {"gbk", 936},              {"gb2312", 20936},          {"hz-gb-2312", 52936},
    {"x-cp50227", 50227},      {"big5", 950},              {"windows-874", 874},
    {"shift_jis", 932},        {"iso-2022-jp", 50222},     {"euc-jp", 20932},
    {"ks_c_5601", 949},        {"x-cp20949", 20949},       {"iso-2022-kr", 50225},
    {"euc-kr", 51949},         {"johab", 1361},            {"cp866", 866},
    {"windows-1251", 1251},    {"koi8-r", 20866},          {"koi8-u", 21866},
    {"iso-8859-5", 28595},     {"windows-1252", 1252},     {"iso-8859-1", 28591},
    {"windows-1250", 1250},    {"iso-8859-2", 28592},      {"iso-8859-3", 28593},
    {"iso-8859-15", 28605},    {"windows-1257", 1257},     {"iso-8859-4", 28594},
    {"asmo-708", 708},         {"dos-720", 720},           {"windows-1256", 1256},
    {"iso-8859-6", 28596},     {"ibm869", 869},            {"windows-1253", 1253},
    {"iso-8859-7", 28597},     {"dos-862", 862},           {"windows-1255", 1255},
    {"iso-8859-8", 28598},     {"iso-8859-8-i", 38598},    {"windows-1254", 1254},
    {"iso-8859-9", 28599},     {"iso-8859-13", 28603},     {"windows-1258", 1258},
    {"macintosh", 10000},      {"x-mac-japanese", 10001},  {"x-mac-chinesetrad", 10002},
    {"x-mac-korean", 10003},   {"x-mac-arabic", 10004},    {"x-mac-hebrew", 10005},
    {"x-mac-greek", 10006},    {"x-mac-cyrillic", 10007},  {"x-mac-chinesesimp", 10008},
    {"x-mac-romanian", 10010}, {"x-mac-ukrainian", 10017}, {"x-mac-thai", 10021},
    {"x-mac-ce", 10029},       {"x-mac-icelandic", 10079}, {"x-mac-turkish", 10081},
    {"x-mac-croatian", 10082}, {"x-ia5", 20105},           {"x-ia5-german", 20106},
    {"x-ia5-swedish", 20107},  {"x-ia5-norwegian", 20108}, {"us-ascii", 20127},
    {"x-cp20261", 20261},      {"x-cp20269", 20269},       {"x-iscii-de", 57002},
    {"x-iscii-be", 57003},     {"x-iscii-ta", 57004},      {"x-iscii-te", 57005},
    {"x-iscii-as", 57006},     {"x-iscii-or", 57007},      {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009},     {"x-iscii-gu", 57010},      {"x-iscii-pa", 57011},
    {"utf-7", 65000},          {"utf-16", 1200},           {"utf-16be", 1201},
};

// Windows code pages by the name under which Qt's converters know them.  Code pages missing
// here are tried as "windows-N" and "ibm-N".
struct CodepageName {
    int codepage;
    const char *name;
};

const CodepageName codepage_names[] = {
    {65001, "UTF-8"}, {1200, "UTF-16LE"}, {1201, "UTF-16BE"}, {65000, "UTF-7"},
    {20127, "US-ASCII"}, {54936, "GB18030"}, {936, "GBK"},
    // Pages labelled gb2312 are read as GBK, as browsers do: GBK reads every GB2312 byte the
    // same, and real GB2312 pages use GBK characters such as 镕 or 喆.
    {20936, "GBK"}, {52936, "HZ-GB-2312"}, {50227, "ISO-2022-CN"}, {950, "Big5"},
    {874, "windows-874"}, {932, "windows-31j"}, {50222, "ISO-2022-JP"}, {20932, "EUC-JP"},
    {949, "windows-949"}, {50225, "ISO-2022-KR"}, {51949, "EUC-KR"}, {866, "IBM866"},
    {20866, "KOI8-R"}, {21866, "KOI8-U"}, {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {38598, "ISO-8859-8-I"}, {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {708, "ASMO-708"}, {720, "DOS-720"},
    {862, "ibm-862"}, {869, "ibm-869"}, {10000, "macintosh"}, {10006, "x-mac-greek"},
    {10007, "x-mac-cyrillic"}, {10017, "x-MacUkraine"}, {10029, "x-mac-centraleurroman"},
    {10081, "x-mac-turkish"},
    // The Mac's CJK pages are the region's own double-byte codes (the converters have no Mac
    // forms of them): Shift_JIS, Big5, KS X 1001 in its EUC form, GB2312 read as GBK, as its other names are.
    {10001, "Shift_JIS"}, {10002, "Big5"}, {10003, "EUC-KR"}, {10008, "GBK"},
    // Korean Wansung is the EUC form of KS X 1001.
    {20949, "EUC-KR"},
    {57002, "x-iscii-de"}, {57003, "x-iscii-be"}, {57004, "x-iscii-ta"}, {57005, "x-iscii-te"},
    {57006, "x-iscii-as"}, {57007, "x-iscii-or"}, {57008, "x-iscii-ka"}, {57009, "x-iscii-ma"},
    {57010, "x-iscii-gu"}, {57011, "x-iscii-pa"},
};

// The 7-bit national forms of ISO 646 behind the "x-ia5" pages, which the converters lack:
// ASCII with a few places given other characters.
struct Iso646 {
    int codepage;
    struct Place {
        char byte;
        char16_t ch;
    } places[8];
};

const Iso646 iso646_pages[] = {
    // International Reference Version of 1983: the currency sign and the overline.
    {20105, {{0x24, 0x00A4}, {0x7E, 0x203E}}},
    // German (DIN 66003).
    {20106, {{0x40, 0x00A7}, {0x5B, 0x00C4}, {0x5C, 0x00D6}, {0x5D, 0x00DC}, {0x7B, 0x00E4}, {0x7C, 0x00F6},
             {0x7D, 0x00FC}, {0x7E, 0x00DF}}},
    // Swedish (SEN 850200 B).
    {20107, {{0x24, 0x00A4}, {0x5B, 0x00C4}, {0x5C, 0x00D6}, {0x5D, 0x00C5}, {0x7B, 0x00E4}, {0x7C, 0x00F6},
             {0x7D, 0x00E5}, {0x7E, 0x203E}}},
    // Norwegian (NS 4551-1).
    {20108, {{0x5B, 0x00C6}, {0x5C, 0x00D8}, {0x5D, 0x00C5}, {0x7B, 0x00E6}, {0x7C, 0x00F8}, {0x7D, 0x00E5},
             {0x7E, 0x203E}}},
};

const Iso646 *iso646_of(int codepage)
{
    for (const Iso646 &page : iso646_pages)
        if (page.codepage == codepage)
            return &page;
    return nullptr;
}

// The bytes read in a 7-bit page; a byte above 0x7F is no character of it (U+FFFD, and an
// error).
QString iso646_decode(const Iso646 &page, const QByteArray &bytes, bool &error)
{
    error = false;
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        char16_t c = uchar(b);
        if (c > 0x7F) {
            c = 0xFFFD;
            error = true;
        } else {
            for (const Iso646::Place &p : page.places)
                if (p.ch != 0 && p.byte == b)
                    c = p.ch;
        }
        text += QChar(c);
    }
    return text;
}

// The text in a 7-bit page; a character the page lacks (the ASCII ones whose places it gives
// to others among them) becomes "?" and an error.
QByteArray iso646_encode(const Iso646 &page, const QString &text, bool &error)
{
    error = false;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        char out = 0;
        bool found = false;
        for (const Iso646::Place &p : page.places) {
            if (p.ch != 0 && p.ch == c) {
                out = p.byte;
                found = true;
            }
        }
        if (!found && c <= 0x7F) {
            const bool taken = std::any_of(std::begin(page.places), std::end(page.places),
                                           [c](const Iso646::Place &p) { return p.ch != 0 && uchar(p.byte) == c; });
            if (!taken) {
                out = char(c);
                found = true;
            }
        }
        if (!found) {
            out = '?';
            error = true;
        }
        bytes += out;
    }
    return bytes;
}

// The converter name of a code page; empty when the converters do not know it.
QByteArray lookup_name(int codepage)
{
    for (const CodepageName &row : codepage_names)
        if (row.codepage == codepage)
            return QStringDecoder(row.name).isValid() ? QByteArray(row.name) : QByteArray();
    // Pages numbered alike by Windows and IBM (1250..1258, 437, 850 ...).
    for (const char *prefix : {"windows-", "ibm-"}) {
        const QByteArray name = prefix + QByteArray::number(codepage);
        if (QStringDecoder(name.constData()).isValid())
            return name;
    }
    return {};
}

QByteArray codepage_name(int codepage)
{
    if (codepage <= 0)
        return {};
    // Opening a converter to test a name is not free; pages are asked for again and again.
    static QMutex lock;
    static QHash<int, QByteArray> known;
    QMutexLocker locker(&lock);
    const auto it = known.constFind(codepage);
    if (it != known.constEnd())
        return *it;
    const QByteArray name = lookup_name(codepage);
    known.insert(codepage, name);
    return name;
}

QByteArray effective_name(int codepage)
{
    QByteArray name = codepage_name(codepage);
    if (name.isEmpty())
        name = codepage_name(ansi_codepage());
    return name.isEmpty() ? QByteArray("GBK") : name;
}

const QStringConverter::Flags decode_flags = QStringConverter::Flag::Stateless
                                             | QStringConverter::Flag::ConvertInitialBom;

QString lenient(const QByteArray &bytes, int codepage)
{
    if (bytes.isEmpty())
        return {};
    if (const Iso646 *page = iso646_of(codepage)) {
        bool error = false;
        return iso646_decode(*page, bytes, error);
    }
    const QByteArray name = effective_name(codepage);
    QStringDecoder dec(name.constData(), decode_flags);
    QString text = dec.decode(bytes);
    if (!dec.hasError())
        return text;
    // A sequence cut off at the end (a truncated page or value) is held back by the converter
    // and lost without a trace.  A line feed behind it makes it an invalid sequence, which comes
    // out as a replacement character like any other.  (Not for UTF-16, where a line feed is no
    // single byte.)
    if (!name.startsWith("UTF-16")) {
        QStringDecoder closing(name.constData(), decode_flags);
        const QString closed = closing.decode(bytes + '\n');
        if (closed.endsWith(QLatin1Char('\n')) && closed.size() - 1 > text.size())
            text = closed.chopped(1);
    }
    // Some converters (Shift-JIS, EUC-KR) put the control character SUB for an invalid sequence;
    // unless the bytes hold that character themselves, it is the replacement character too.
    if (!bytes.contains('\x1A'))
        text.replace(QChar(0x1A), QChar(0xFFFD));
    return text;
}

// Group 1 of the first case-insensitive match, trimmed and lower-cased.
QString charset_in(const QString &text, const QRegularExpression &re)
{
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).trimmed().toLower() : QString();
}

} // namespace

int charset_codepage(const QString &name)
{
    if (name.isEmpty())
        return 0;
    const QString lower = name.toLower();
    for (const CharsetRow &row : charset_rows)
        if (lower == QLatin1String(row.name))
            return row.codepage;
    return 0;
}

bool bytes_startwith(const QByteArray &bytes, const QByteArray &prefix)
{
    return bytes.size() >= prefix.size() && bytes.startsWith(prefix);
}

bool bytes_equal(const QByteArray &a, const QByteArray &b, qsizetype count)
{
    return count >= 0 && a.size() >= count && b.size() >= count
           && std::equal(a.constBegin(), a.constBegin() + count, b.constBegin());
}

int bom_codepage(const QByteArray &bytes)
{
    if (bytes_startwith(bytes, QByteArray("\xEF\xBB\xBF")))
        return 65001;
    if (bytes_startwith(bytes, QByteArray("\xFF\xFE")))
        return 1200;
    if (bytes_startwith(bytes, QByteArray("\xFE\xFF")))
        return 1201;
    return 0;
}

int codepage_ansi()
{
    return ansi_codepage();
}

bool codepage_known(int codepage)
{
    return iso646_of(codepage) || !codepage_name(codepage).isEmpty();
}

int codepage_effective(int codepage)
{
    return codepage_known(codepage) ? codepage : ansi_codepage();
}

QByteArray codepage_encode(const QString &text, int codepage, bool *ok)
{
    if (ok)
        *ok = true;
    if (text.isEmpty())
        return {};
    if (const Iso646 *page = iso646_of(codepage)) {
        bool lost = false;
        const QByteArray bytes = iso646_encode(*page, text, lost);
        if (ok)
            *ok = !lost;
        return bytes;
    }
    const QByteArray name = effective_name(codepage);
    QStringEncoder enc(name.constData(), QStringConverter::Flag::Stateless);
    const QByteArray bytes = enc.encode(text);
    if (ok) {
        // Qt's own Latin-1 encoder puts "?" in silently; every other converter reports it.
        bool lost = enc.hasError();
        if (!lost && (name == "ISO-8859-1" || name == "latin1"))
            lost = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
        *ok = !lost;
    }
    return bytes;
}

bool codepage_decode_strict(const QByteArray &bytes, int codepage, QString &text)
{
    if (const Iso646 *page = iso646_of(codepage)) {
        bool error = false;
        text = iso646_decode(*page, bytes, error);
        if (error)
            text.clear();
        return !error;
    }
    QStringDecoder dec(effective_name(codepage).constData(), decode_flags);
    text = dec.decode(bytes);
    if (dec.hasError())
        text.clear();
    return !dec.hasError();
}

QString bytes_mbtext(const QByteArray &bytes, int codepage)
{
    return lenient(bytes, codepage);
}

QString ansi_mbtext(const QByteArray &ansitext, int codepage)
{
    return lenient(ansitext, codepage);
}

QByteArray bytes_toansi(const QByteArray &bytes)
{
    return bytes;
}

QString bytes_totext(const QByteArray &bytes, const QString &headers, int codepage)
{
    if (bytes.isEmpty())
        return {};
    if (codepage == 0)
        codepage = bom_codepage(bytes);
    if (codepage == 0 && !headers.isEmpty()) {
        // A quoted value (charset="utf-8") counts as well, and so does a Content-Type that is the
        // last header of a header text without its closing line break.
        static const QRegularExpression header(
            QStringLiteral("Content-Type:.*?charset\\s*?=\\s*?[\"']?([\\w-]+?)[\"']?(?:\\r|\\n|$)"),
            QRegularExpression::CaseInsensitiveOption);
        codepage = charset_codepage(charset_in(headers, header));
    }
    if (codepage == 0) {
        static const QRegularExpression meta(
            QStringLiteral("<meta [^>]*?charset *?=(?:\"|'| )*?([\\w-]+?)(?:\"|'| |/>|>)"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression xml(
            QStringLiteral("<\\?xml [^>]*?encoding *?=(?:\"|'| )*?([\\w-]+?)(?:\"|'| |/>|>)"),
            QRegularExpression::CaseInsensitiveOption);
        const QString ansi = lenient(bytes, ansi_codepage());
        QString name = charset_in(ansi, meta);
        if (name.isEmpty())
            name = charset_in(ansi, xml);
        codepage = charset_codepage(name);
    }
    if (codepage != 0 && !codepage_known(codepage))
        addlog(LogView::Info,
               QStringLiteral("警告：无法按代码页 %1 转换网页编码，已按系统默认代码页 %2 读取").arg(codepage).arg(ansi_codepage()),
               logcolor::purple);
    QString text;
    codepage_decode_strict(bytes, codepage, text);
    if (text.isEmpty())
        text = bytes_mbtext(bytes, codepage);
    if (text.isEmpty())
        text = bytes_mbtext(bytes, ansi_codepage());
    return text;
}
