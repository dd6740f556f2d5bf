#include "core/net/httproutines.h"
#include "core/downloadfile.h"
#include "core/charset.h"
#include "core/files.h"
#include "core/mime.h"
#include "core/downloadname.h"
#include "core/net/fetch.h"
#include "core/net/jclhttp.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/steps.h"
#include "core/url.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A client registered for the time of one routine call, unregistered and freed on every way out.
struct CallClient {
    TJclhttp *http = new TJclhttp;
    CallClient()
    {
        net_proxyrefused = false;
        http_register(http);
    }
    ~CallClient()
    {
        http_unregister(http);
        delete http;
    }
};

// The transfer part of a call: netstate_end runs whatever happens.
struct NetState {
    NetState() { netstate_begin(); }
    ~NetState() { netstate_end(); }
};

bool is_https(const QString &url) { return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive); }

void common_settings(TJclhttp &h, const QString &url, bool usessl, bool Compresspage, bool cachecontrol)
{
    h.UseTLS = is_https(url) || usessl;
    h.VerifyTLS = net_verifytls;
    h.Timeout = nettimeout * 1000;
    h.AllowCaching = cachecontrol;
    h.AllowCompression = Compresspage;
    h.AcceptLanguage = rdatabase.acceptlan;
    h.Connection = QStringLiteral("Keep-Alive");
}

QByteArray inflate_if_deflate(const TJclhttp &h, const QByteArray &body, bool &toolarge)
{
    toolarge = false;
    if (h.ResponseHeader(QStringLiteral("Content-Encoding")).trimmed().toLower() == QLatin1String("deflate"))
        return body_inflate(body, &toolarge);
    return body;
}

// Every routine call tells whether the proxy refused its account, and says so once.
void note_proxyrefused(const TJclhttp &h)
{
    net_proxyrefused = h.ProxyRefused();
    if (net_proxyrefused)
        net_logproxyrefused();
}

// GET or POST as text; the common part of HttpGetText and HttpPostText.
bool text_request(bool post, QString &url, QString &content, QString &cookies, int *status, bool containheader,
                  bool useproxy, bool syncookies, bool usessl, int codepage, bool Compresspage, bool cachecontrol,
                  bool isurlencode, const QString &postdata, const QString &useragent, const QString &referer)
{
    content.clear();
    CallClient call;
    TJclhttp &h = *call.http;
    TCookieManager manager;
    if (run_stopped(stopflag))
        return false;
    bool ok = false;
    QByteArray body;
    {
        NetState state;
        const QString u = http_requesturl(url, isurlencode, codepage);
        QString ref = referer.isEmpty() ? QString() : url_clean(url_resolve(url, referer));
        if (isurlencode && !ref.isEmpty())
            ref = url_reencode(ref, codepage);
        common_settings(h, u, usessl, Compresspage, cachecontrol);
        h.UserAgent = useragent;
        h.Referer = ref;
        h.CookieManager = &manager;
        h.AcceptCookies = syncookies;
        CookiesFromText(manager, cookies, u, true);
        h.SetProxy(useproxy);
        h.MaxBody = net_replylimit;
        // A page is read in ten times the time-out at most, however it trickles.
        h.MaxTime = qint64(h.Timeout) * 10;
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        const bool sent = post ? h.Post(u, postdata.toUtf8(), &buf) : h.Get(u, &buf);
        // A transfer let end after a termination request (letfinish) is whole: a post the site
        // took must count as sent, or the next run would publish the article again.
        ok = sent && !transfer_halted();
        body = buf.data();
    }
    note_proxyrefused(h);
    if (status)
        *status = h.StatusCode;
    bool toolarge = h.BodyTooLarge();
    if (!body.isEmpty() && !toolarge)
        body = inflate_if_deflate(h, body, toolarge);
    if (toolarge) {
        // Never a part of an endless or inflating reply: the fetch failed.
        body.clear();
        ok = false;
        net_logtoolarge(false, net_replylimit);
    }
    // A transfer that was cut short or stopped brought a piece of the page at most: it failed,
    // whatever arrived, so that no piece is ever taken for the page.
    if (ok) {
        if (!post)
            url = h.Url;
        const QString text = bytes_totext(body, h.HeadersText, codepage);
        content = containheader ? h.HeadersText + QStringLiteral("\r\n") + text : text;
    }
    if (syncookies)
        cookies = CookiesToText(manager);
    h.Close();
    return ok;
}

QString replace_ext(const QString &name, const QString &ext)
{
    const QString old = url_ext(name);
    return (old.isEmpty() ? name : name.left(name.size() - old.size())) + ext;
}

// The size of the whole file that a reply announces: the total of its Content-Range (of a part,
// or of the refusal of a range past the end), else its Content-Length for a whole body; -1 when
// it tells none.
qint64 part_total(const TJclhttp &h)
{
    bool ok = false;
    qint64 n = -1;
    if (h.StatusCode == 206 || h.StatusCode == 416) {
        const QString range = h.ResponseHeader(QStringLiteral("Content-Range"));
        n = range.section(QLatin1Char('/'), -1).trimmed().toLongLong(&ok);
    } else if (h.StatusCode == 200) {
        n = h.ResponseHeader(QStringLiteral("Content-Length")).trimmed().toLongLong(&ok);
    }
    return ok && n >= 0 ? n : -1;
}

// The reply's validator for a later If-Range: a strong ETag, else the Last-Modified date.
QString part_validator(const TJclhttp &h)
{
    const QString etag = h.ResponseHeader(QStringLiteral("ETag")).trimmed();
    if (!etag.isEmpty() && !etag.startsWith(QLatin1String("W/")))
        return etag;
    return h.ResponseHeader(QStringLiteral("Last-Modified")).trimmed();
}

int file_request(bool post, QString &url, const QString &postdata, const QString &referer, const QString &folder,
                 bool usessl, int samemod, int codepage, QString &filename, int nametype, bool Compresspage,
                 bool cachecontrol, bool isurlencode, const QString &cookies)
{
    CallClient call;
    TJclhttp &h = *call.http;
    if (run_stopped(stopflag))
        return 1;
    int result = 0;
    bool dropped = false;
    QByteArray head;
    const QString tmp = part_path(folder, filename);
    QFile f(tmp);
    PartOrigin was;
    QString source;
    {
        NetState state;
        const QString u = http_requesturl(url, isurlencode, codepage);
        QString ref = referer.isEmpty() ? QString() : url_clean(referer);
        if (isurlencode && !ref.isEmpty())
            ref = url_reencode(ref, codepage);
        common_settings(h, u, usessl, Compresspage, cachecontrol);
        h.UserAgent = rdatabase.userAgent;
        h.Referer = ref;
        h.ExtraHeaders << "Cookie:" + cookies.toUtf8();
        h.SetProxy(true);
        h.Nametype = quint8(nametype);
        h.Filename = filename;
        h.Filepath = folder;
        h.Samemod = quint8(samemod);
        h.MaxBody = net_filelimit;
        // Only this address's own partial file is continued, and only while the server's file is
        // the one it began: If-Range makes the server send the whole file when its validator
        // changed, and a partial without one is checked against the size after the reply.
        source = part_source(u);
        const bool ours = part_origin(tmp, was) && was.source == source;
        if (!ours)
            was = PartOrigin();
        if (!part_open(f, tmp, ours))
            return 1;
        if (f.size() > 0) {
            h.Range = QStringLiteral("bytes=%1-").arg(f.size());
            h.FilePosition = f.size();
            if (!was.validator.isEmpty())
                h.ExtraHeaders << "If-Range: " + was.validator.toLatin1();
        }
        const bool sent = post ? h.Post(u, postdata.toUtf8(), &f) : h.Get(u, &f);
        // An error page is no file: a status of 400 or more fails the download, except the 416
        // that answers a resume of a file already complete.
        const bool badstatus = h.StatusCode >= 400 && !(h.StatusCode == 416 && h.FilePosition > 0);
        if (post) {
            if (!sent)
                result = 1;
            else if (h.StatusCode == 405)
                result = 4;
            else if (h.Fileissame)
                result = 3;
            else if (h.RedirectFtp) {
                result = 2;
                url = h.Location;
            } else if (badstatus)
                result = 1;
        } else {
            if (!sent || badstatus)
                result = 1;
            if (h.Fileissame) {
                result = 3;
                filename = h.Filename;
            } else if (h.RedirectFtp) {
                result = 2;
                url = h.Location;
            }
        }
        if (h.StatusCode == 206 && was.size >= 0 && part_total(h) != was.size) {
            // The server's file is no longer the one the partial file began.
            result = 1;
            dropped = true;
        }
        // A range past the end stands for a complete partial file only when the server's file is
        // exactly as long (a file that shrank would leave the old bytes standing as the new file).
        if (result == 0 && h.StatusCode == 416
            && (part_total(h) != f.size() || (was.size >= 0 && was.size != f.size()))) {
            result = 1;
            dropped = true;
        }
        if (h.BodyTooLarge()) {
            // A part that can only grow again on the next attempt is no part to resume.
            result = 1;
            dropped = true;
            net_logtoolarge(true, net_filelimit);
        }
        // A reply without a single byte is no file (as an empty source is none to copy).
        if (result == 0 && f.size() == 0)
            result = 1;
        if (result == 0 && f.size() > 4) {
            f.seek(0);
            head = f.read(4);
        }
        f.close();
    }
    note_proxyrefused(h);
    // A temporary file without a byte (an error status, a redirect to FTP, a failed connection)
    // holds nothing to resume: it is not left in the folder.
    if (result == 3 || dropped || (result != 0 && QFileInfo(tmp).size() == 0))
        part_remove(tmp);
    else if (result != 0 && (h.StatusCode == 200 || h.StatusCode == 206))
        part_record(tmp, {source, part_total(h), part_validator(h)}); // the file's own bytes, for the next attempt
    if (result == 0) {
        if (h.Filename.isEmpty())
            h.Filename = filename;
        if (nametype == 1 || nametype == 2) {
            const QString ext = bytes_fileext(head);
            if (!ext.isEmpty())
                h.Filename = replace_ext(h.Filename, ext);
        }
        // A file of that name is skipped, or kept beside under a free name; a link in its place is
        // no file and is replaced, never written through.
        if (download_isfile(folder + h.Filename)) {
            if (samemod == 1)
                result = 3;
            else if (samemod == 0)
                h.Filename = download_freename(folder, filename + url_ext(h.Filename));
        }
        if (result == 0 && !part_place(tmp, folder + h.Filename))
            result = 1;
        part_remove(tmp);
    }
    if (result == 0)
        filename = h.Filename;
    return result;
}

QString request_host(const QString &url) { return QUrl(url_clean(url).trimmed()).host().toLower(); }

// Asks Qt's cookie rules whether a cookie for domain (a name with a dot, above host) may be set by
// host: never for a public suffix.
class SuffixRules : public QNetworkCookieJar {
public:
    bool domainAllowed(const QString &domain, const QString &host) const
    {
        QNetworkCookie c("n", "v");
        c.setDomain(QLatin1Char('.') + domain);
        c.setPath(QStringLiteral("/"));
        return validateCookie(c, QUrl(QStringLiteral("http://") + host + QLatin1Char('/')));
    }
};

// The domain a list host's cookies go to.
QString cookie_home(const QString &host)
{
    if (!QHostAddress(host).isNull())
        return host;
    const int dot = int(host.indexOf(QLatin1Char('.')));
    if (dot <= 0)
        return host;
    const QString parent = host.mid(dot + 1);
    if (!parent.contains(QLatin1Char('.')) || !SuffixRules().domainAllowed(parent, host))
        return host;
    return parent;
}

} // namespace

bool rule_cookiesite(const QString &listurls, const QString &url)
{
    const QString host = request_host(url);
    if (host.isEmpty())
        return false;
    static const QRegularExpression lines(QStringLiteral("[\r\n]+"));
    for (const QString &line : listurls.split(lines, Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty())
            continue;
        // The address the line gives now (its counters do not touch the host).
        const QString address = tag_stepspreview(line.trimmed(), 1).section(QLatin1String("\r\n"), 0, 0);
        const QString listhost = request_host(address);
        if (listhost.isEmpty())
            continue;
        const QString home = cookie_home(listhost);
        if (host == home || (QHostAddress(home).isNull() && host.endsWith(QLatin1Char('.') + home)))
            return true;
    }
    return false;
}

bool HttpGetText(QString &url, QString &content, QString &cookies, bool containheader, bool syncookies, bool usessl,
                 int codepage, bool Compresspage, bool cachecontrol, bool isurlencode, const QString &useragent,
                 const QString &referer, int *status)
{
    if (status)
        *status = 0;
    return text_request(false, url, content, cookies, status, containheader, true, syncookies, usessl, codepage,
                        Compresspage, cachecontrol, isurlencode, QString(), useragent, referer);
}

bool HttpPostText(int &status, QString &content, QString &cookies, bool containheader, bool noproxy, bool syncookies,
                  bool usessl, int codepage, bool Compresspage, bool cachecontrol, bool isurlencode,
                  const QString &postdata, const QString &referer, const QString &url)
{
    QString u = url;
    status = 0;
    return text_request(true, u, content, cookies, &status, containheader, !noproxy, syncookies, usessl, codepage,
                        Compresspage, cachecontrol, isurlencode, postdata, rdatabase.userAgent, referer);
}

int HttpGetFile(QString &url, const QString &referer, const QString &folder, bool usessl, int samemod, int codepage,
                QString &filename, int nametype, bool Compresspage, bool cachecontrol, bool isurlencode,
                const QString &cookies)
{
    return file_request(false, url, QString(), referer, folder, usessl, samemod, codepage, filename, nametype,
                        Compresspage, cachecontrol, isurlencode, cookies);
}

int HttpPostFile(QString &url, const QString &postdata, const QString &referer, bool usessl, int samemod,
                 int codepage, QString &filename, int nametype, bool Compresspage, bool cachecontrol,
                 bool isurlencode, const QString &cookies, const QString &folder)
{
    return file_request(true, url, postdata, referer, folder, usessl, samemod, codepage, filename, nametype,
                        Compresspage, cachecontrol, isurlencode, cookies);
}

QString http_requesturl(const QString &url, bool isurlencode, int codepage)
{
    const QString u = url_nofragment(url_clean(url));
    return isurlencode ? url_reencode(u, codepage) : u;
}

void CookiesFromText(TCookieManager &manager, const QString &text, const QString &url, bool clear)
{
    if (clear)
        manager.Clear();
    if (text.trimmed().isEmpty())
        return;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        const int eq = int(part.indexOf(QLatin1Char('=')));
        const QString name = (eq < 0 ? part : part.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
        if (name.isEmpty() && value.isEmpty())
            continue;
        manager.Add(name, value, url);
    }
}

QString CookiesToText(const TCookieManager &manager)
{
    QString out;
    const auto &list = manager.Cookies;
    for (int i = 0; i < list.size(); ++i) {
        bool later = false;
        for (int j = i + 1; j < list.size() && !later; ++j)
            later = list[j].name == list[i].name;
        if (!later)
            out += list[i].name + QLatin1Char('=') + list[i].value + QLatin1Char(';');
    }
    return out;
}
