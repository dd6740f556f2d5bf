#pragma once
#include <QByteArray>
#include <QString>

// The fetch routines of the engine, the step tests and translation: a page, a form post, a page
// that is posted first and fetched when that fails, a file download, a local file or folder.
// None of them throws; failures are false.

// status, when given, receives the HTTP status code of the answer (0 for a local file or no
// answer); an error page still comes back as content.
bool url_get(QString &url, QString &content, QString &cookies, bool containheader, bool syncookies, bool usessl,
             int codepage, bool Compresspage, bool cachecontrol, bool isurlencode, const QString &useragent,
             const QString &referer, int *status = nullptr);
// Line breaks of postdata part the fields ("\r\n" becomes "&").
bool url_post(int &status, QString &content, QString &cookies, bool containheader, bool noproxy, bool syncookies,
              bool usessl, int codepage, bool Compresspage, bool cachecontrol, bool isurlencode,
              const QString &postdata, const QString &referer, const QString &url);
// POSTs the address's own query (plus extradata) to the address; a failed post or a status outside
// 200-399 falls back to a GET.
bool url_getpost(QString &url, QString &content, QString &cookies, bool containheader, bool noproxy, bool syncookies,
                 bool usessl, int codepage, bool Compresspage, bool cachecontrol, bool isurlencode,
                 const QString &extradata, const QString &useragent, const QString &referer, int *status = nullptr);
// The part after the first "?"; empty when there is none.
QString url_query(const QString &url);
// A local file read as a page, or a folder (or wildcard mask) listed in numbered blocks.
bool local_get(const QString &path, QString &content, int codepage);
// The largest reply body that a page fetch or form post takes, decoded (64 MB), and the largest
// file that a download stores (1 GB): far above any real page or attachment, and low enough that
// a reply that inflates or streams without end never exhausts memory or disk.  A longer reply ends
// the transfer with a red line in the work log and counts as a failed fetch.  Tests lower them.
extern qint64 net_replylimit;
extern qint64 net_filelimit;
// While set, the HTTP routines check certificates and follow redirects to https only (the
// update check sets it for its transfers: what it fetches decides which program runs next).
extern bool net_verifytls;
// The red work-log line for a reply or download cut at limit bytes.
void net_logtoolarge(bool download, qint64 limit);
// The last HTTP routine's request failed because the proxy of the settings refused its account
// (HTTP 407, or the SOCKS5 server's refusal of the user or password).  The routine has said so in
// the work log (net_logproxyrefused); asking again with the same account is refused again.
extern bool net_proxyrefused;
void net_logproxyrefused();

// A body sent with Content-Encoding deflate: zlib-wrapped or raw deflate inflated; anything
// else comes back as it is.  Inflation stops at net_replylimit bytes: a body that would inflate
// beyond it gives nothing, with toolarge set.
QByteArray body_inflate(const QByteArray &body, bool *toolarge = nullptr);
// An address that names a local path (a drive path; elsewhere also an absolute path).
bool url_islocal(const QString &url);

// What a file download takes from the article's collection rule.
struct TFileFetch {
    int accessdelay = 0; // seconds to wait before the download
    QString lgcookies;   // sent only to the site of the rule's list addresses (rule_cookiesite)
    QString Urllist;
    bool Compresspage = false;
    bool cachecontrol = false;
    bool isurlencode = false;
    bool usegetpost = false;
    int codepage = 0;
};

// Fetches one file of an article into folder; true when it is stored or was already there.
bool file_download(const TFileFetch &rule, const QString &fileurl, const QString &referer, int samemod,
                   QString &filename, int nametype, const QString &folder);
