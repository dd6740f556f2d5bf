/*
 * Finds a file extension for downloaded data in two independent ways, from the reply's headers or
 * from the first bytes of the content. The header route cuts the media type out of the text,
 * normalises it and looks it up in a fixed table. The content route compares the start of the data
 * with a short list of signatures. Both return the extension with its leading dot, or an empty
 * string when nothing matches, so a caller can try one after the other. Neither keeps state
 * between calls beyond constant tables.
 */
#include "core/mime.h"
#include "core/charset.h"
#include "core/regex.h"

namespace {

// One media type and the extension it maps to. Types are written in lower case without parameters,
// because the lookup lowers its input and compares the whole string; a row with a capital letter
// would never match.
struct MimeRow {
    const char *type;
    const char *ext;
};

// Searched in order; the first row of the type wins.
const MimeRow mime_rows[] = {
    {"application/envoy", ".evy"}, {"application/fractals", ".fif"}, {"application/futuresplash", ".spl"},
    {"application/hta", ".hta"}, {"application/internet-property-stream", ".acx"},
    {"application/mac-binhex40", ".hqx"}, {"application/msword", ".doc"}, {"application/oda", ".oda"},
    {"application/olescript", ".axs"}, {"application/pdf", ".pdf"}, {"application/pics-rules", ".prf"},
    {"application/pkcs10", ".p10"}, {"application/pkix-crl", ".crl"}, {"application/postscript", ".ps"},
    {"application/rtf", ".rtf"}, {"application/set-payment-initiation", ".setpay"},
    {"application/set-registration-initiation", ".setreg"}, {"application/vnd.openxmlformats", ".docx"},
    {"application/vnd.ms-excel", ".xls"}, {"application/vnd.ms-outlook", ".msg"},
    {"application/vnd.ms-pkicertstore", ".sst"}, {"application/vnd.ms-pkiseccat", ".cat"},
    {"application/vnd.ms-pkistl", ".stl"}, {"application/vnd.ms-powerpoint", ".ppt"},
    {"application/vnd.ms-project", ".mpp"}, {"application/vnd.ms-works", ".wps"},
    {"application/winhlp", ".hlp"}, {"application/x-bcpio", ".bcpio"}, {"application/x-cdf", ".cdf"},
    {"application/x-compress", ".z"}, {"application/x-compressed", ".tgz"}, {"application/x-cpio", ".cpio"},
    {"application/x-csh", ".csh"}, {"application/x-director", ".dcr"}, {"application/x-dvi", ".dvi"},
    {"application/x-gtar", ".gtar"}, {"application/x-gzip", ".gz"}, {"application/x-hdf", ".hdf"},
    {"application/x-internet-signup", ".ins"}, {"application/x-iphone", ".iii"},
    {"application/x-javascript", ".js"}, {"application/x-latex", ".latex"}, {"application/x-msaccess", ".mdb"},
    {"application/x-mscardfile", ".crd"}, {"application/x-msclip", ".clp"},
    {"application/x-msdownload", ".dll"}, {"application/x-msmediaview", ".mvb"},
    {"application/x-msmetafile", ".wmf"}, {"application/x-msmoney", ".mny"},
    {"application/x-mspublisher", ".pub"}, {"application/x-msschedule", ".scd"},
    {"application/x-msterminal", ".trm"}, {"application/x-mswrite", ".wri"}, {"application/x-netcdf", ".cdf"},
    {"application/x-perfmon", ".pma"}, {"application/x-pkcs12", ".p12"},
    {"application/x-pkcs7-certificates", ".p7b"}, {"application/x-pkcs7-certreqresp", ".p7r"},
    {"application/x-pkcs7-mime", ".p7m"}, {"application/x-pkcs7-signature", ".p7s"},
    {"application/x-sh", ".sh"}, {"application/x-shar", ".shar"}, {"application/x-shockwave-flash", ".swf"},
    {"application/x-stuffit", ".sit"}, {"application/x-sv4cpio", ".sv4cpio"},
    {"application/x-sv4crc", ".sv4crc"}, {"application/x-tar", ".tar"}, {"application/x-tcl", ".tcl"},
    {"application/x-tex", ".tex"}, {"application/x-texinfo", ".texi"}, {"application/x-troff", ".roff"},
    {"application/x-troff-man", ".man"}, {"application/x-troff-me", ".me"}, {"application/x-troff-ms", ".ms"},
    {"application/x-ustar", ".ustar"}, {"application/x-wais-source", ".src"},
    {"application/x-x509-ca-cert", ".cer"}, {"application/ynd.ms-pkipko", ".pko"}, {"application/zip", ".zip"},
    {"audio/basic", ".au"}, {"audio/mid", ".mid"}, {"audio/mpeg", ".mp3"}, {"audio/x-aiff", ".aif"},
    {"audio/x-mpegurl", ".m3u"}, {"audio/x-pn-realaudio", ".ram"}, {"audio/x-wav", ".wav"},
    {"image/bmp", ".bmp"}, {"image/cis-cod", ".cod"}, {"image/gif", ".gif"}, {"image/ief", ".ief"},
    {"image/png", ".png"}, {"image/jpeg", ".jpg"}, {"image/pipeg", ".jfif"}, {"image/svg+xml", ".svg"},
    {"image/tiff", ".tiff"}, {"image/x-cmu-raster", ".ras"}, {"image/x-cmx", ".cmx"}, {"image/x-icon", ".ico"},
    {"image/x-portable-anymap", ".pnm"}, {"image/x-portable-bitmap", ".pbm"},
    {"image/x-portable-graymap", ".pgm"}, {"image/x-portable-pixmap", ".ppm"}, {"image/x-rgb", ".rgb"},
    {"image/x-xbitmap", ".xbm"}, {"image/x-xpixmap", ".xpm"}, {"image/x-xwindowdump", ".xwd"},
    {"message/rfc822", ".mht"}, {"text/css", ".css"}, {"text/h323", ".323"}, {"text/html", ".html"},
    {"text/iuls", ".uls"}, {"text/plain", ".txt"}, {"text/richtext", ".rtx"}, {"text/scriptlet", ".sct"},
    {"text/tab-separated-values", ".tsv"}, {"text/webviewhtml", ".htt"}, {"text/x-component", ".htc"},
    {"text/x-setext", ".etx"}, {"text/x-vcard", ".vcf"}, {"video/mpeg", ".mpeg"}, {"video/quicktime", ".mov"},
    {"video/x-la-asf", ".lsf"}, {"video/x-ms-asf", ".asf"}, {"video/x-msvideo", ".avi"},
    {"video/x-sgi-movie", ".movie"}, {"x-world/x-vrml", ".vrml"},
};

} // namespace

// Accepts the whole header block, since the pattern picks the Content-Type line out of it. The
// match is exact on the complete type, so a type without a row, such as application/octet-stream,
// gives an empty result and not a near match.
QString mime_fileext(const QString &headers)
{
    // The group ends at a semicolon or line end, which drops parameters such as a charset.
    // Trimming removes blanks left before the semicolon: "Content-Type: Image/PNG ; q=1" becomes
    // "image/png" and yields ".png".
    const QString type = reg_first(QStringLiteral("Content-Type: *([^\\n\\r;]+)"), headers, false).trimmed().toLower();
    // A missing or blank type ends here and skips the scan of the table.
    if (type.isEmpty())
        return {};
    for (const MimeRow &row : mime_rows)
        if (type == QLatin1String(row.type))
            return QString::fromLatin1(row.ext);
    return {};
}

// The size check also guarantees that the longest signature, four bytes, fits inside the data
// before any comparison is made.
QString bytes_fileext(const QByteArray &bytes)
{
    // Four bytes or fewer are no file worth naming.
    if (bytes.size() <= 4)
        return {};
    // Built once, on the first call. The TIFF rows give their length explicitly because QByteArray
    // otherwise stops at the first zero byte: "MM\0*" would shrink to "MM" and match far more than
    // TIFF data. No signature is the beginning of another, so the order of rows does not matter;
    // keep that in mind when adding one.
    static const struct {
        QByteArray magic;
        const char *ext;
    } signatures[] = {
        {QByteArray("\xFF\xD8\xFF"), ".jpg"},     {QByteArray("BM"), ".bmp"},
        {QByteArray("GIF8"), ".gif"},              {QByteArray("\x0A\x05\x01\x08"), ".pcx"},
        {QByteArray("\x89PNG"), ".png"},           {QByteArray("8BPS"), ".psd"},
        {QByteArray("II*\0", 4), ".tiff"},         {QByteArray("MM\0*", 4), ".tiff"},
        {QByteArray("Rar!"), ".rar"},
    };
    // Each comparison covers just the signature's own length, two bytes for "BM" and four for
    // "GIF8", which fits both GIF87a and GIF89a.
    for (const auto &s : signatures)
        if (bytes_equal(bytes, s.magic, s.magic.size()))
            return QString::fromLatin1(s.ext);
    return {};
}
