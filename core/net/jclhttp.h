#pragma once
#include "core/net/curldriver.h"
#include <QByteArrayList>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QUrl>

// The cookies of one routine call, in the order they were added: the cookie texts of the rules
// keep that order, and a cookie set again by a server moves to the end.
class TCookieManager {
public:
    struct Cookie {
        QString name, value, domain, path;
    };
    QList<Cookie> Cookies;
    // Bounds of the cookies a reply sets: name and value together, and the cookies one domain
    // keeps (the oldest go first).
    static constexpr int kMaxCookieBytes = 4096;
    static constexpr int kMaxCookiesPerDomain = 180;

    void Clear() { Cookies.clear(); }
    // Adds a pair for the host and path of url (no check for an existing name).
    void Add(const QString &name, const QString &value, const QString &url);
    // A Set-Cookie value of a reply to url.
    void SetFromResponse(const QString &setcookie, const QString &url);
    // The Cookie header for url: the matching pairs in order, joined by "; ".
    QString HeaderFor(const QString &url) const;
};

// The HTTP client: one request (with its redirects, followed here, not by libcurl) per call.
class TJclhttp : public TNetClient {
public:
    TJclhttp();
    ~TJclhttp() override;

    // Published by the download routines.
    QString HeadersText;   // header block of the last reply, one header per line
    quint8 Nametype = 0;   // how a download's file name is formed from the reply
    QString Filename;      // the caller's name; after the reply the name chosen
    QString Filepath;      // target folder, ending with its separator
    bool RedirectFtp = false;
    qint64 FilePosition = 0;
    quint8 Samemod = 2;    // 0 rename, 1 skip, 2 overwrite
    bool Fileissame = false;

    // Request settings.
    bool AllowRedirects = true;
    int MaxRedirects = 100;
    bool UseTLS = false;
    // Checks the server's certificate and name (against the system's certificate store, or the
    // file that CURL_CA_BUNDLE names, as curl does) and follows redirects to https on the same host
    // and port only.  Off for
    // the sites that are collected, many of which have broken certificates.
    bool VerifyTLS = false;
    bool AllowCaching = true;     // off: the request carries no-cache
    bool AllowCompression = false; // on: asks for gzip and inflates it
    QString UserAgent, Referer, AcceptLanguage;
    QString Connection = QStringLiteral("Keep-Alive");
    QByteArrayList ExtraHeaders;  // complete header lines, e.g. "Cookie: a=1"
    QString Range;                // value of the Range header; empty: none
    TCookieManager *CookieManager = nullptr;
    bool AcceptCookies = false;   // reply cookies go into CookieManager

    enum class ProxyKind { None, Http, Socks5 };
    ProxyKind Proxy = ProxyKind::None;
    QString ProxyServer, ProxyUser, ProxyPassword;
    int ProxyPort = 0;
    // The proxy's own scheme as libcurl names it (http, https, socks4, socks4a, socks5, socks5h);
    // empty: http for an HTTP proxy, socks5h for a SOCKS5 one.
    QString ProxyScheme;
    // Hosts reached without the proxy, as curl's no-proxy list ("*" all, "a.com,10.0.0.1").
    QString ProxyBypass;
    // Clears both proxies; with useproxy chooses by the base settings (browser's, HTTP, SOCKS5).
    void SetProxy(bool useproxy);

    // The longest reply body taken, as delivered (after libcurl's gzip decoding); 0 no limit.
    // A longer body ends the transfer and the request fails with BodyTooLarge().
    qint64 MaxBody = 0;
    // The longest a request may take in all, its redirects included (milliseconds); 0 no limit.
    // Timeout ends a transfer that stands still; this one ends one that trickles on without end.
    qint64 MaxTime = 0;
    bool BodyTooLarge() const { return m_toolarge; }
    // The proxy refused the account of the settings (HTTP 407, or the SOCKS5 server's refusal of
    // the user or the password); the request failed.
    bool ProxyRefused() const { return m_proxyrefused; }
    // The last request was redirected to an address of a scheme other than http and https
    // (and, for downloads, ftp and ftps); it was not followed and the request failed.
    bool RedirectRefused() const { return m_redirectrefused; }

    // Results of the last request.
    int StatusCode = 0;
    QString Url;      // the final address after redirects
    QString Location; // Location of the last reply
    QString ResponseHeader(const QString &name) const;
    bool Cancelled() const { return m_cancelled; }

    // GET / POST into dest.  False when the transfer failed (the "exception" of the callers),
    // also when the body did not arrive whole: cut short (shorter than its length, a chunk cut
    // off, the time-out), or a reply that contradicts itself (a 206 part that was not asked for
    // or stops short of the end of the file, Content-Length headers that disagree).  A body the
    // server ends by closing the connection is whole.  A request cancelled at the reply header
    // ends quietly with true.
    bool Get(const QString &url, QIODevice *dest);
    bool Post(const QString &url, const QByteArray &data, QIODevice *dest);
    bool Connected() const { return Busy(); }

protected:
    void onProgress(qint64 dltotal, qint64 dlnow, qint64 ultotal, qint64 ulnow) override;
    void onCommandSent(const QByteArray &line) override;
    // The reply's header block is complete; set cancel to end the request.
    virtual void HttpReceiveHeader(bool &cancel);

private:
    bool request(QByteArray method, QString url, QByteArray body, QIODevice *dest);
    static size_t headercb(char *data, size_t size, size_t n, void *p);
    static size_t writecb(char *data, size_t size, size_t n, void *p);
    bool headersDone();
    bool usesProxy() const { return Proxy != ProxyKind::None && !ProxyServer.isEmpty(); }
    // The reply's Content-Length headers (one or several, each perhaps a list) name one length.
    bool lengthsAgree() const;

    QIODevice *m_dest = nullptr;
    QString m_requrl;
    QList<QPair<QString, QString>> m_headers;
    QByteArray m_rawheaders;
    bool m_cancelled = false;
    bool m_discard = false;
    bool m_sentannounced = false;
    bool m_bodystarted = false;
    bool m_toolarge = false;
    bool m_redirectrefused = false;
    bool m_partshort = false; // a 206 reply whose part ends before the end of the file
    bool m_proxyrefused = false;
    qint64 m_bodybytes = 0;
};
