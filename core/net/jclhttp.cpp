#include "core/net/jclhttp.h"
#include "core/downloadfile.h"
#include "core/net/netstate.h"
#include "core/net/trust.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/files.h"
#include "core/charset.h"
#include "core/mime.h"
#include "core/downloadname.h"
#include "core/url.h"
#include "platform/browser.h"
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <climits>

// ---- cookies -------------------------------------------------------------------------------

namespace {

QString url_host(const QString &url) { return QUrl(url).host().toLower(); }

QString url_cookiepath(const QString &url)
{
    const QString p = QUrl(url).path();
    return p.isEmpty() ? QStringLiteral("/") : p;
}

// The host is an address (IPv4, or IPv6 as QUrl gives it, without brackets), not a name.
bool host_isaddress(const QString &host)
{
    if (host.contains(QLatin1Char(':')))
        return true;
    for (const QChar c : host)
        if (!c.isDigit() && c != QLatin1Char('.'))
            return false;
    return !host.isEmpty();
}

// A cookie's domain without the leading dot an older Domain attribute may carry.
QString cookie_site(const QString &domain)
{
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
}

// A reply from host may set a cookie for domain (its Domain attribute, lower-cased): the host
// itself or a domain above it, never another site, and an address only for itself.
bool cookie_domainok(const QString &host, const QString &attribute)
{
    const QString domain = cookie_site(attribute);
    if (domain.isEmpty())
        return false;
    if (host == domain)
        return true;
    return !host_isaddress(host) && host.endsWith(QLatin1Char('.') + domain);
}

bool cookie_matches(const TCookieManager::Cookie &c, const QString &host, const QString &path)
{
    const QString d = cookie_site(c.domain);
    const bool hostok = d.isEmpty() || host == d || host.endsWith(QLatin1Char('.') + d);
    return hostok && path.startsWith(c.path.isEmpty() ? QStringLiteral("/") : c.path);
}

} // namespace

void TCookieManager::Add(const QString &name, const QString &value, const QString &url)
{
    Cookies.append({name, value, url_host(url), QStringLiteral("/")});
}

void TCookieManager::SetFromResponse(const QString &setcookie, const QString &url)
{
    const QStringList parts = setcookie.split(QLatin1Char(';'));
    const QString pair = parts.value(0);
    const int eq = int(pair.indexOf(QLatin1Char('=')));
    Cookie c;
    c.name = (eq < 0 ? pair : pair.left(eq)).trimmed();
    c.value = eq < 0 ? QString() : pair.mid(eq + 1).trimmed();
    // Browsers drop a cookie whose name and value pass 4096 bytes; a site has no use for more
    // and the cookie text would carry it into every request.
    if (c.name.isEmpty() || c.name.toUtf8().size() + c.value.toUtf8().size() > kMaxCookieBytes)
        return;
    c.domain = url_host(url);
    c.path = QStringLiteral("/");
    bool expired = false;
    for (int i = 1; i < parts.size(); ++i) {
        const QString a = parts[i].trimmed();
        const int aeq = int(a.indexOf(QLatin1Char('=')));
        const QString an = (aeq < 0 ? a : a.left(aeq)).trimmed().toLower();
        const QString av = aeq < 0 ? QString() : a.mid(aeq + 1).trimmed();
        if (an == QLatin1String("domain") && !av.isEmpty()) {
            // A cookie for another site is dropped whole: it would go there with our requests.
            if (!cookie_domainok(c.domain, av.toLower()))
                return;
            c.domain = av.toLower();
        }
        else if (an == QLatin1String("path") && av.startsWith(QLatin1Char('/')))
            c.path = av;
        else if (an == QLatin1String("max-age") && av.toLongLong() <= 0 && !av.isEmpty())
            expired = true;
    }
    // A cookie set again replaces the old one and moves to the end: the cookie text lists
    // cookies in the order the site last set them.
    const QString cd = cookie_site(c.domain);
    for (int i = int(Cookies.size()) - 1; i >= 0; --i)
        if (Cookies[i].name == c.name && cookie_site(Cookies[i].domain) == cd)
            Cookies.removeAt(i);
    if (expired)
        return;
    Cookies.append(c);
    // A domain keeps its newest cookies only, as in a browser: a site that sets new names on
    // every visit does not grow the cookie text without end.
    qsizetype same = 0;
    for (const Cookie &o : Cookies)
        same += cookie_site(o.domain) == cd;
    for (qsizetype i = 0; same > kMaxCookiesPerDomain && i < Cookies.size();) {
        if (cookie_site(Cookies[i].domain) == cd) {
            Cookies.removeAt(i);
            --same;
        } else {
            ++i;
        }
    }
}

QString TCookieManager::HeaderFor(const QString &url) const
{
    if (Cookies.isEmpty())
        return QString();
    const QString host = url_host(url);
    const QString path = url_cookiepath(url);
    QStringList pairs;
    for (const Cookie &c : Cookies)
        if (cookie_matches(c, host, path))
            pairs << c.name + QLatin1Char('=') + c.value;
    return pairs.join(QLatin1String("; "));
}

// ---- client --------------------------------------------------------------------------------

TJclhttp::TJclhttp()
{
    Timeout = 60000;
    // A client lives for one call, and no connection outlives it.
    setOneShotConnections();
    setRequestEventOnly();
}

TJclhttp::~TJclhttp() = default;

void TJclhttp::SetProxy(bool useproxy)
{
    Proxy = ProxyKind::None;
    ProxyServer.clear();
    ProxyUser.clear();
    ProxyPassword.clear();
    ProxyScheme.clear();
    ProxyBypass.clear();
    ProxyPort = 0;
    if (!useproxy)
        return;
    switch (rdatabase.isproxy) {
    case 0: {
        // The browser's (system's) proxy for http, in its own scheme, with the hosts it
        // leaves out.
        QString host, scheme;
        int port = 0;
        if (ie_proxyhost(QStringLiteral("http"), host, port, &scheme) && port > 0) {
            Proxy = scheme.startsWith(QLatin1String("socks")) ? ProxyKind::Socks5 : ProxyKind::Http;
            ProxyScheme = scheme;
            ProxyServer = host;
            ProxyPort = port;
            ProxyBypass = ie_proxybypass();
        }
        break;
    }
    case 1:
        Proxy = ProxyKind::Http;
        break;
    case 2:
    case 3:
        Proxy = ProxyKind::Socks5;
        break;
    default:
        return;
    }
    if (rdatabase.isproxy >= 1 && rdatabase.isproxy <= 3) {
        ProxyServer = rdatabase.proxyURL;
        ProxyPort = rdatabase.proxyport;
        ProxyUser = rdatabase.proxyuser;
        ProxyPassword = rdatabase.proxypwd;
    }
}

QString TJclhttp::ResponseHeader(const QString &name) const
{
    for (const auto &h : m_headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QString();
}

bool TJclhttp::Get(const QString &url, QIODevice *dest) { return request("GET", url, QByteArray(), dest); }

bool TJclhttp::Post(const QString &url, const QByteArray &data, QIODevice *dest)
{
    return request("POST", url, data, dest);
}

void TJclhttp::onProgress(qint64 dltotal, qint64 dlnow, qint64 ultotal, qint64 ulnow)
{
    const bool halted = stopflag || timeoutflag;
    const bool receiving = dlnow > 0;
    if (halted) {
        net_progress(0);
        net_status(receiving ? QStringLiteral("停止接收数据") : QStringLiteral("正在接收数据"));
        return;
    }
    idlecount = 0;
    const qint64 total = receiving ? dltotal : ultotal;
    const qint64 now = receiving ? dlnow : ulnow;
    net_progress(total > 0 ? int(now * 100 / total) : net_lastprogress() + 1);
}

void TJclhttp::onCommandSent(const QByteArray &)
{
    if (m_sentannounced)
        return;
    m_sentannounced = true;
    net_progress(0);
    net_status(QStringLiteral("正在发送数据"));
}

size_t TJclhttp::headercb(char *data, size_t size, size_t n, void *p)
{
    if (gone(p))
        return 0;
    auto *c = static_cast<TJclhttp *>(p);
    const size_t len = size * n;
    c->noteReply();
    const QByteArray line = QByteArray(data, qsizetype(len));
    if (line == "\r\n" || line == "\n") {
        if (!c->headersDone())
            return 0; // cancelled: ends the request quietly
        return len;
    }
    if (line.startsWith("HTTP/")) {
        // A new reply (after 100 Continue, or the first): start its header block afresh.
        c->m_headers.clear();
        c->m_rawheaders.clear();
    }
    c->m_rawheaders += line;
    const int colon = int(line.indexOf(':'));
    if (colon > 0 && !line.startsWith("HTTP/"))
        c->m_headers.append({QString::fromLatin1(line.left(colon)).trimmed(),
                             QString::fromLatin1(line.mid(colon + 1)).trimmed()});
    return len;
}

bool TJclhttp::headersDone()
{
    long code = 0;
    curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200)
        return true;
    StatusCode = int(code);
    Location = ResponseHeader(QStringLiteral("Location"));
    // Headers are read byte for byte; an address written as raw UTF-8 (a Chinese file name) is
    // read as the text it is, since it is handed on as an address (to the FTP download).
    QString utf8;
    if (codepage_decode_strict(Location.toLatin1(), 65001, utf8) && !utf8.isEmpty())
        Location = utf8;
    HeadersText = QString::fromLatin1(m_rawheaders).trimmed();
    // An HTTP proxy answers a plain request with its refusal of the account: that page is the
    // proxy's, not the site's, and nothing of it is taken.
    if (code == 407 && usesProxy()) {
        m_proxyrefused = true;
        return false;
    }
    // Lengths that disagree leave the end of the body unknown: whatever comes is no whole page,
    // and the request fails.
    if (!lengthsAgree())
        return false;
    if (code == 206) {
        // A part that was not asked for is a piece of the page, never the page; a part that was
        // asked for must reach the end of the file for the file to be whole.
        if (Range.isEmpty())
            return false;
        static const QRegularExpression part(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)$"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = part.match(ResponseHeader(QStringLiteral("Content-Range")).trimmed());
        m_partshort = !m.hasMatch()
                      || (m.captured(3) != QLatin1String("*") && m.captured(2).toLongLong() + 1 < m.captured(3).toLongLong());
    }
    if (AcceptCookies && CookieManager)
        for (const auto &h : m_headers)
            if (h.first.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0)
                CookieManager->SetFromResponse(h.second, m_requrl);
    const bool redirect = (code == 301 || code == 302 || code == 303 || code == 307 || code == 308)
                          && !Location.isEmpty();
    m_discard = redirect && AllowRedirects;
    bool cancel = false;
    HttpReceiveHeader(cancel);
    if (cancel)
        m_cancelled = true;
    return !cancel;
}

bool TJclhttp::lengthsAgree() const
{
    qint64 length = -1;
    for (const auto &h : m_headers) {
        if (h.first.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &item : h.second.split(QLatin1Char(','))) {
            bool ok = false;
            const qint64 n = item.trimmed().toLongLong(&ok);
            if (!ok || n < 0 || (length >= 0 && n != length))
                return false;
            length = n;
        }
    }
    return true;
}

void TJclhttp::HttpReceiveHeader(bool &cancel)
{
    net_progress(0);
    net_status(QStringLiteral("正在接收数据"));
    if (Filename.isEmpty())
        return; // a page, not a download
    const QString loc = Location.toLower();
    if (loc.startsWith(QLatin1String("https://")))
        UseTLS = true;
    if (loc.startsWith(QLatin1String("ftp://")) || loc.startsWith(QLatin1String("ftps://"))) {
        RedirectFtp = true;
        cancel = true;
        return;
    }
    if (StatusCode == 416 || (StatusCode >= 300 && StatusCode < 400 && !Location.isEmpty())) {
        cancel = StatusCode == 416;
        return;
    }
    // An error page is not the file: end here, so that nothing of it reaches the temporary file.
    if (StatusCode >= 400) {
        cancel = true;
        return;
    }
    const QString name = http_filename(HeadersText, m_requrl);
    const QString caller = Filename;
    switch (Nametype) {
    case 1: {
        const QString ext = url_ext(name);
        Filename += ext.isEmpty() ? mime_fileext(HeadersText) : ext;
        break;
    }
    case 2:
        // A reply that names no file keeps the caller's name.
        if (!name.isEmpty())
            Filename = name;
        if (url_ext(Filename).isEmpty())
            Filename += mime_fileext(HeadersText);
        break;
    case 3:
        Filename = name.isEmpty() ? Filename : filename_noext(name) + url_ext(Filename);
        break;
    default:
        break;
    }
    // A name that is dots only once its query and fragment are cut ("..#x") names no file but the
    // folder or its parent, and one that ends as a partial file ("._tmp") names this download's
    // own partial file or another's: the caller's name stays.
    const QString named = url_fileext(Filename);
    if (dots_only(named) || named.endsWith(QLatin1String("._tmp"), Qt::CaseInsensitive))
        Filename = caller;
    // A name from the reply may be longer than a folder takes.
    Filename = filename_fit(url_fileext(Filename));
    // A link of that name is no file of this folder: it is replaced, not taken as the file.
    if (Samemod == 1 && download_isfile(Filepath + Filename)) {
        Fileissame = true;
        cancel = true;
    }
}

size_t TJclhttp::writecb(char *data, size_t size, size_t n, void *p)
{
    if (gone(p))
        return 0;
    auto *c = static_cast<TJclhttp *>(p);
    const size_t len = size * n;
    if (c->m_cancelled)
        return 0;
    if (c->m_discard || !c->m_dest)
        return len;
    c->m_bodybytes += qint64(len);
    if (c->MaxBody > 0 && c->m_bodybytes > c->MaxBody) {
        c->m_toolarge = true;
        return 0; // ends the transfer
    }
    if (!c->m_bodystarted) {
        c->m_bodystarted = true;
        // A ranged request answered with the whole body (or with a range from its start): the
        // part on disk goes.  A range that starts anywhere else cannot follow the part: the part
        // goes too, and the download fails, so that the next attempt fetches the file whole.
        qint64 start = c->FilePosition;
        if (c->StatusCode == 200) {
            start = 0;
        } else if (c->StatusCode == 206) {
            const QString range = c->ResponseHeader(QStringLiteral("Content-Range")).trimmed();
            if (range.startsWith(QLatin1String("bytes "), Qt::CaseInsensitive)) {
                bool ok = false;
                const qint64 from = range.mid(6).section(QLatin1Char('-'), 0, 0).trimmed().toLongLong(&ok);
                if (ok)
                    start = from;
            }
        }
        if (c->FilePosition > 0 && start != c->FilePosition) {
            if (auto *f = qobject_cast<QFile *>(c->m_dest)) {
                f->resize(0);
                f->seek(0);
            }
            c->FilePosition = 0;
            if (start != 0)
                return 0; // ends the transfer
        }
    }
    return c->m_dest->write(data, qint64(len)) == qint64(len) ? len : 0;
}

bool TJclhttp::request(QByteArray method, QString url, QByteArray body, QIODevice *dest)
{
    if (Busy())
        return false; // asked again while its own transfer waits
    m_dest = dest;
    m_cancelled = false;
    m_toolarge = false;
    m_redirectrefused = false;
    m_proxyrefused = false;
    StatusCode = 0;
    Location.clear();
    Url = url;
    int hops = 0;
    // The site of the first address: a redirect elsewhere does not get the caller's cookies.
    const auto site = [](const QString &u) {
        const QUrl q(u);
        return q.host().toLower() + QLatin1Char(':')
               + QString::number(q.port(q.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
    };
    const QString origin = site(url);
    QElapsedTimer clock;
    clock.start();
    while (true) {
        reset();
        CURL *e = easy();
        if (MaxTime > 0) {
            const qint64 left = MaxTime - clock.elapsed();
            if (left <= 0)
                return false;
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(qMin<qint64>(left, LONG_MAX)));
        }
        m_requrl = url;
        m_headers.clear();
        m_rawheaders.clear();
        m_discard = false;
        m_partshort = false;
        m_bodystarted = false;
        m_sentannounced = false;
        m_bodybytes = 0;
        const QByteArray u = url.toUtf8();
        const QByteArray cabundle = qgetenv("CURL_CA_BUNDLE");
        curl_easy_setopt(e, CURLOPT_URL, u.constData());
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(Timeout));
        if (UseTLS || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            if (VerifyTLS) {
                curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
                curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
                if (!cabundle.isEmpty())
                    curl_easy_setopt(e, CURLOPT_CAINFO, cabundle.constData());
            } else {
                // Sites with broken certificates must still be collected.
                curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
                curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
                // The site a post goes to keeps the certificate it showed first.
                if (trust_scoped())
                    trust_tlsurl(e, url);
            }
            curl_easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_DEFAULT));
        }
        if (AllowCompression)
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_slist *hl = nullptr;
        // A header is one line.  A value with line breaks (a settings memo's last Enter, a pasted
        // cookie text, a referer from a page) would end the header block there and send the rest
        // as the start of another request: each run of breaks becomes one space.
        auto addh = [&hl](const QByteArray &line) {
            QByteArray one;
            for (const QByteArray &part : QByteArray(line).replace('\r', '\n').split('\n')) {
                const QByteArray t = one.isEmpty() ? part : part.trimmed();
                if (t.isEmpty())
                    continue;
                if (!one.isEmpty())
                    one += ' ';
                one += t;
            }
            hl = curl_slist_append(hl, one.trimmed().constData());
        };
        addh("User-Agent: " + UserAgent.toUtf8());
        if (!Referer.isEmpty())
            addh("Referer: " + Referer.toUtf8());
        if (!AcceptLanguage.isEmpty())
            addh("Accept-Language: " + AcceptLanguage.toUtf8());
        if (!Connection.isEmpty())
            addh("Connection: " + Connection.toUtf8());
        if (!AllowCaching) {
            addh("Cache-Control: no-cache");
            addh("Pragma: no-cache");
        }
        if (!Range.isEmpty())
            addh("Range: " + Range.toLatin1());
        addh("Expect:");
        if (CookieManager) {
            const QString ch = CookieManager->HeaderFor(url);
            if (!ch.isEmpty())
                addh("Cookie: " + ch.toUtf8());
        }
        const bool home = site(url) == origin;
        for (const QByteArray &x : ExtraHeaders) {
            if (!home && x.left(7).compare("Cookie:", Qt::CaseInsensitive) == 0)
                continue; // the rule's login is for its own site only
            addh(x.endsWith(':') ? x.chopped(1) + ";" : x); // "Name;" sends an empty header
        }
        if (method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            // body lives until the transfer is over: libcurl sends it from here, without a copy.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.constData());
            if (!body.isEmpty())
                addh("Content-Type: application/x-www-form-urlencoded");
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, hl);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &TJclhttp::headercb);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TJclhttp::writecb);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        QByteArray proxy, bypass, puser, ppwd;
        if (Proxy != ProxyKind::None && !ProxyServer.isEmpty()) {
            const QByteArray scheme = !ProxyScheme.isEmpty() ? ProxyScheme.toLatin1()
                                      : Proxy == ProxyKind::Socks5 ? QByteArray("socks5h")
                                                                   : QByteArray("http");
            proxy = scheme + "://" + ProxyServer.toUtf8() + ':' + QByteArray::number(ProxyPort > 0 ? ProxyPort : 1080);
            bypass = ProxyBypass.toUtf8();
            curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
            curl_easy_setopt(e, CURLOPT_NOPROXY, bypass.constData());
            // The proxy's answer to a tunnel request is no reply of the site: it never reaches
            // the header handling (which would name a download after it).
            curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
            if (!ProxyUser.isEmpty()) {
                puser = ProxyUser.toUtf8();
                ppwd = ProxyPassword.toUtf8();
                curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, puser.constData());
                curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, ppwd.constData());
            }
        }

        idlecount = 0;
        net_status(QStringLiteral("正在连接"));
        const CURLcode rc = perform();
        curl_slist_free_all(hl);
        if (usesProxy() && rc != CURLE_OK && !m_proxyrefused) {
            // A tunnel (CONNECT) refused with 407, or a SOCKS5 server that rejects the user or
            // the password, or wants an account that none was given for.
            long connectcode = 0, pxcode = 0;
            curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectcode);
            curl_easy_getinfo(e, CURLINFO_PROXY_ERROR, &pxcode);
            m_proxyrefused = connectcode == 407
                             || (rc == CURLE_PROXY && (pxcode == CURLPX_USER_REJECTED || pxcode == CURLPX_NO_AUTH));
        }
        if (m_proxyrefused || m_toolarge)
            return false;
        if (m_cancelled && rc == CURLE_WRITE_ERROR) {
            net_progress(0);
            net_status(QString());
            return true;
        }
        // A transfer cut after its reply began (shorter than its length, a chunk cut off, the
        // time-out) fails: what came is a piece, not the page.
        if (rc != CURLE_OK)
            return false;
        if (m_discard) {
            // Our own redirect loop: the event may refuse it, ftp:// ends here.
            if (transfer_halted()) {
                net_status(QStringLiteral("取消重定向"));
                return true;
            }
            net_progress(0);
            net_status(QStringLiteral("重定向网址"));
            char *next = nullptr;
            curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &next);
            QString target = next ? QString::fromUtf8(next) : Location;
            // A blank in the address (a file name with a space) is refused by the library as it
            // stands; it goes out encoded, as browsers and the library's own redirects send it.
            target.replace(QLatin1Char(' '), QLatin1String("%20"));
            // Only the web's own schemes are followed: a server never makes the client read a
            // local file or speak another protocol (downloads hand ftp:// on above).
            // A checked transfer stays on its site: what it fetches is trusted for that site alone.
            if (((!target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || VerifyTLS)
                 && !target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
                || (VerifyTLS && site(target) != origin)) {
                m_redirectrefused = true;
                net_progress(0);
                net_status(QString());
                return false;
            }
            if (++hops > MaxRedirects)
                return false;
            if (method == "POST" && (StatusCode == 301 || StatusCode == 302 || StatusCode == 303)) {
                method = "GET";
                body.clear();
            }
            url = target;
            Url = url;
            continue;
        }
        if (m_partshort)
            return false;
        net_progress(0);
        net_status(QString());
        return true;
    }
}
