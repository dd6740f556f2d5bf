#include "core/net/trust.h"
#include "core/appdir.h"
#include "core/logsink.h"
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unordered_map>

namespace {

int g_scopes = 0;

enum class Kind { Tls, Ssh };

// What one transfer armed: the host it talks to and what its handshake showed.
struct Check {
    Kind kind = Kind::Tls;
    QString host;      // "host:port"
    QString seen;      // the key shown, when it is not remembered yet
    bool changed = false;
    bool unreadable = false; // the file of remembered keys is there but could not be read
    bool unarmed = false;    // the transfer library took no check: nothing is compared
};

std::unordered_map<CURL *, std::unique_ptr<Check>> &checks()
{
    static std::unordered_map<CURL *, std::unique_ptr<Check>> m;
    return m;
}

QString kind_name(Kind k) { return k == Kind::Tls ? QStringLiteral("tls") : QStringLiteral("ssh"); }

QString host_port(const QString &host, int port)
{
    // One word of the file: a blank (no host has one) would part the line.
    QString h = host.simplified().remove(QLatin1Char(' ')).toLower();
    if (h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')))
        h = QLatin1Char('[') + h + QLatin1Char(']');
    return h + QLatin1Char(':') + QString::number(port);
}

// The remembered key of the host, empty when there is none.  The file is small and read each time,
// so that a line the user removed counts at once.  A file that is there but cannot be read sets
// *unreadable: its keys are unknown, and taking that for "none remembered" would accept any key.
QString remembered(const QString &host, Kind kind, bool *unreadable)
{
    *unreadable = false;
    QFile f(trust_file());
    if (!f.open(QIODevice::ReadOnly)) {
        *unreadable = QFileInfo::exists(trust_file());
        return QString();
    }
    const QByteArray all = f.read(4 * 1024 * 1024);
    if (f.error() != QFileDevice::NoError) {
        *unreadable = true;
        return QString();
    }
    for (const QByteArray &raw : all.split('\n')) {
        const QStringList parts = QString::fromUtf8(raw).simplified().split(QLatin1Char(' '));
        if (parts.size() == 3 && parts[0].compare(host, Qt::CaseInsensitive) == 0 && parts[1] == kind_name(kind))
            return parts[2];
    }
    return QString();
}

bool remember(const QString &host, Kind kind, const QString &key)
{
    const QString path = trust_file();
    if (!file_keepprivate(path))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::Append))
        return false;
    const QByteArray line = (host + QLatin1Char(' ') + kind_name(kind) + QLatin1Char(' ') + key).toUtf8() + '\n';
    return f.write(line) == line.size();
}

QString digest(const unsigned char *data, size_t len)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(data, qsizetype(len)), QCryptographicHash::Sha256).toBase64());
}

// Compares the key shown with the remembered one; notes a first one.  False when it changed.
bool judge(Check *c, const QString &key)
{
    const QString known = remembered(c->host, c->kind, &c->unreadable);
    if (c->unreadable)
        return false;
    if (known.isEmpty()) {
        c->seen = key;
        return true;
    }
    if (known == key)
        return true;
    c->changed = true;
    return false;
}

// The certificate check of the handshake: the public key of the server's certificate (the part
// that stays when a certificate is renewed with the same key) against the remembered one.
int verify_tls(X509_STORE_CTX *store, void *arg)
{
    auto *c = static_cast<Check *>(arg);
    X509 *leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf)
        return 0;
    unsigned char *der = nullptr;
    const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(leaf), &der);
    if (len <= 0)
        return 0;
    const QString key = digest(der, size_t(len));
    OPENSSL_free(der);
    return judge(c, key) ? 1 : 0;
}

CURLcode tls_context(CURL *, void *sslctx, void *arg)
{
    auto *ctx = static_cast<SSL_CTX *>(sslctx);
    // The check replaces the certificate authorities: a self-signed certificate passes on its
    // first use, and no other one after it.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, &verify_tls, arg);
    return CURLE_OK;
}

int ssh_hostkey(void *arg, int, const char *key, size_t len)
{
    auto *c = static_cast<Check *>(arg);
    return judge(c, digest(reinterpret_cast<const unsigned char *>(key), len)) ? CURLKHMATCH_OK
                                                                               : CURLKHMATCH_MISMATCH;
}

curl_socket_t no_socket(void *, curlsocktype, struct curl_sockaddr *) { return CURL_SOCKET_BAD; }

// The check could not be armed on e: its connection is never opened, so nothing is sent.
void refuse(CURL *e, Check *c)
{
    c->unarmed = true;
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &no_socket);
}

QString what_of(Kind k) { return k == Kind::Tls ? QStringLiteral("证书") : QStringLiteral("主机密钥"); }

Check *arm(CURL *e, Kind kind, const QString &host, int port)
{
    auto c = std::make_unique<Check>();
    c->kind = kind;
    c->host = host_port(host, port);
    Check *p = c.get();
    checks()[e] = std::move(c);
    return p;
}

} // namespace

QString trust_file() { return app_dir() + QStringLiteral("knownhosts.txt"); }

TrustScope::TrustScope() { ++g_scopes; }
TrustScope::~TrustScope() { --g_scopes; }
bool trust_scoped() { return g_scopes > 0; }

void trust_tls(CURL *e, const QString &host, int port)
{
    Check *c = arm(e, Kind::Tls, host, port);
    // A libcurl built on another TLS library has no place for the check: the transfer must not
    // go on unchecked.
    if (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &tls_context) != CURLE_OK
        || curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, c) != CURLE_OK)
        refuse(e, c);
}

void trust_tlsurl(CURL *e, const QString &url)
{
    const QUrl u(url);
    trust_tls(e, u.host(), u.port(u.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443));
}

void trust_ssh(CURL *e, const QString &host, int port)
{
    Check *c = arm(e, Kind::Ssh, host, port);
    if (curl_easy_setopt(e, CURLOPT_SSH_HOSTKEYFUNCTION, &ssh_hostkey) != CURLE_OK
        || curl_easy_setopt(e, CURLOPT_SSH_HOSTKEYDATA, c) != CURLE_OK)
        refuse(e, c);
}

void trust_done(CURL *e, CURLcode rc)
{
    auto it = checks().find(e);
    if (it == checks().end())
        return;
    // One check per transfer: the next one arms its own.
    const std::unique_ptr<Check> c = std::move(it->second);
    checks().erase(it);
    const QString what = what_of(c->kind);
    if (c->unarmed) {
        info(QStringLiteral("错误：网络库不能核对服务器") + c->host + QStringLiteral("的") + what
                 + QStringLiteral("，已拒绝连接，未发送任何数据"),
             logcolor::red);
        return;
    }
    if (c->unreadable) {
        info(QStringLiteral("错误：无法读取记住服务器密钥的文件") + trust_file() + QStringLiteral("，不能核对服务器")
                 + c->host + QStringLiteral("的") + what + QStringLiteral("，已拒绝连接，未发送任何数据"),
             logcolor::red);
        return;
    }
    if (c->changed) {
        info(QStringLiteral("错误：服务器") + c->host + QStringLiteral("的") + what
                 + QStringLiteral("与首次连接时记住的不同，已拒绝连接，未发送任何数据。如确认服务器已更换") + what
                 + QStringLiteral("，请在文件") + trust_file() + QStringLiteral("中删除") + c->host
                 + QStringLiteral("所在的行后重试"),
             logcolor::red);
        return;
    }
    // Remembered only once a whole transfer went through: a handshake cut short proves nothing.
    if (rc == CURLE_OK && !c->seen.isEmpty()) {
        bool unreadable = false;
        if (remembered(c->host, c->kind, &unreadable).isEmpty() && !unreadable
            && !remember(c->host, c->kind, c->seen))
            info(QStringLiteral("错误：无法写入文件") + trust_file() + QStringLiteral("，服务器") + c->host
                     + QStringLiteral("的") + what + QStringLiteral("未被记住，以后的连接不能核对它"),
                 logcolor::red);
    }
}

void trust_forget(CURL *e)
{
    if (e)
        checks().erase(e);
}
