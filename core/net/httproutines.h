#pragma once
#include <QString>

class TCookieManager;

// The four HTTP routines every page, form post and file download goes through.  Each call makes,
// registers and frees its own client; none of them throws.

// GET a page as text.  url returns the final address after redirects; cookies (the rule's cookie
// text) the cookies after the visit when syncookies is set; status, when given, the HTTP status
// code (an error page is still content).
bool HttpGetText(QString &url, QString &content, QString &cookies, bool containheader, bool syncookies, bool usessl,
                 int codepage, bool Compresspage, bool cachecontrol, bool isurlencode, const QString &useragent,
                 const QString &referer, int *status = nullptr);

// POST form data, text reply; status returns the HTTP status code.
bool HttpPostText(int &status, QString &content, QString &cookies, bool containheader, bool noproxy, bool syncookies,
                  bool usessl, int codepage, bool Compresspage, bool cachecontrol, bool isurlencode,
                  const QString &postdata, const QString &referer, const QString &url);

// Download into folder.  0 stored, 1 failed, 2 redirected to FTP (url then holds that address),
// 3 skipped because the target exists; HttpPostFile also 4 when the server refuses POST (405).
int HttpGetFile(QString &url, const QString &referer, const QString &folder, bool usessl, int samemod, int codepage,
                QString &filename, int nametype, bool Compresspage, bool cachecontrol, bool isurlencode,
                const QString &cookies);
int HttpPostFile(QString &url, const QString &postdata, const QString &referer, bool usessl, int samemod,
                 int codepage, QString &filename, int nametype, bool Compresspage, bool cachecontrol,
                 bool isurlencode, const QString &cookies, const QString &folder);

// The cookie text of the rules: pairs "name=value" closed by ";" (the browser's form with "; "
// between pairs is read too).  Names and values are trimmed, empty pairs skipped.
// The address that the routines above request for url: cleaned, without its fragment and, with
// isurlencode, re-encoded in codepage.  Whoever judges an address before it is fetched judges
// this form: cleaning turns a backslash before the query into a slash, which moves where the
// host ends.
QString http_requesturl(const QString &url, bool isurlencode, int codepage);

void CookiesFromText(TCookieManager &manager, const QString &text, const QString &url, bool clear);
QString CookiesToText(const TCookieManager &manager);

// A collection rule's cookies (its login) belong to the site of its list addresses (listurls: the
// rule's list lines, one a line): the list host, or for a host name the domain right above it
// (unless that is a public suffix such as com.cn) with every host below that; an address only
// itself.  True when url's host lies there.  The pages of a site name files and pages on any
// host: those get none of the rule's cookies.
bool rule_cookiesite(const QString &listurls, const QString &url);
