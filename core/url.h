#pragma once
#include <QString>

struct TRDataCj;

// Addresses as pages show them (relative, with entities, escaped slashes, line breaks, any
// code page) turned into addresses a transfer client can send.  Pure text functions.
// A local path is a text beginning with a drive letter, ":" and "/", "|" or "\"; an address
// has a scheme when it begins with letters or digits and "://".

// Entities decoded, "\/" and "/\" made "/", cut at the first line break, backslashes before
// the query made slashes, a leading "file://localhost/" removed.  Not trimmed.
QString url_clean(const QString &url);
// The address's own scheme with "://"; "http://" when it has none.
QString url_scheme(const QString &url);
// url_scheme without its two slashes ("http:").
QString url_schemecolon(const QString &url);
// Scheme, "://" and host; for a local path its drive ("C:").
QString url_root(const QString &url);
// The address up to and including the last "/" of its path (the query does not count); an
// address of a host alone gives the host followed by "/".
QString url_dir(const QString &url);
// The link made absolute against the page address as a browser makes it, its dot segments
// removed (url_normalize).  Blanks and controls at the link's ends and tabs and line breaks in
// it go.  A link of only a query ("?page=2") keeps the page's path, one of only a fragment
// ("#top") the page's path and query.  A link with a scheme of its own stays as written
// ("javascript:void(0)", "mailto:a@b.c", "data:..."); "http:x.html" on an http page is relative,
// "https:h.com/x" an address on host h.com.  One letter and ":" is a drive, not a scheme.
// An empty link gives the page address.
QString url_resolve(const QString &base, const QString &link);
// url_resolve for the many links of one page: the page address is taken apart once.
class UrlResolver {
public:
    explicit UrlResolver(const QString &base);
    QString resolve(const QString &link) const;
    const QString &dir() const { return m_dir; }

private:
    QString m_base, m_root, m_schemecolon, m_dir, m_scheme, m_nofragment, m_noquery;
};
// The scheme a link begins with (letters, digits, "+", "-", "." after a first letter, then
// ":"), lower-cased; empty when it has none (a drive letter is none).
QString url_linkscheme(const QString &link);
// An address of the web: "http://" or "https://" (any case).  Only such addresses are fetched
// from the web; "javascript:", "mailto:", "data:" and the like are sent nowhere.
bool url_isweb(const QString &url);
// The address the links of a page are resolved against: the address of the page's first base
// element with an href (resolved against the page), or the page's own address.  Only a page of
// the web has a base, and only one on the web.
QString page_base(const QString &pageurl, const QString &html);
// "\" made "/", "." and ".." segments of the path removed as a browser does (never above the
// host); the query and the fragment untouched.
QString url_normalize(const QString &url);
// Every line of links made absolute against base, except lines containing one of the
// exception lines; the list comes back joined by "#-0-#".  False for a blank base or list,
// or a base without a root.
bool urls_absolute(const QString &base, const QString &exceptions, QString &links);
// Every value of the attributes named in urlattr (names joined by "|", such as "src|href")
// made absolute inside the page, except values containing one of the exception lines.  True
// when the page held such attributes.
bool links_fix(const QString &base, QString &html, const QString &urlattr, const QString &exceptions);
// The same with the collection rule's attribute names (urlattr) and exception lines (ljxzlw).
bool links_fix(const QString &base, QString &html, const TRDataCj &rule);
// The address cut before its first "#".
QString url_nofragment(const QString &url);
// The extension of the last part, from its "." on, made file-safe; empty when it has none.
QString url_ext(const QString &name);
// The text after the last "/", "\" or ":", made file-safe.
QString url_name(const QString &name);

// Percent encoding of the text's bytes in the code page (UTF-8 for 0); a blank is "%20".
QString url_encode(const QString &text, int codepage);
// Form encoding of the text's bytes in the code page (UTF-8 for 0); a blank is "+".  ok, when
// given, is false when the code page cannot hold every character of the text (those are sent
// as "?"): callers that must not send a changed text fail on it.
QString form_encode(const QString &text, int codepage, bool *ok = nullptr);
// Form encoding in the system's ANSI code page.
QString url_encode_ansi(const QString &text);
// Percent decoding ("+" is a blank) of the bytes read in the code page; characters of the
// text that are no bytes (above U+00FF) are kept as they are.  The text itself when it holds
// nothing to decode.
QString url_decodecs(const QString &text, int codepage);
// As url_decodecs; a text without escapes whose characters are really the bytes of a text in
// the code page, read in the ANSI code page, is repaired.
QString url_decodecp(const QString &text, int codepage);
// A query re-encoded part by part in the code page; parts that are already encoded stay.
QString query_encode(const QString &query, int codepage);
// A whole address re-encoded: a path without escapes in UTF-8, the query in the code page.
QString url_reencode(const QString &url, int codepage);
