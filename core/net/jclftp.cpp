#include "core/net/jclftp.h"
#include "core/net/netstate.h"
#include "core/net/trust.h"
#include "core/runstate.h"
#include "core/logsink.h"
#include <QStringList>
#include <QUrl>
#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// Remote paths are split at "/" only: folder and file names keep their blanks.  A part written
// in double quotes loses the quotes.
QStringList remote_parts(const QString &path)
{
    QStringList out;
    for (QString p : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
            p = p.mid(1, p.size() - 2);
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

// Characters that go into a URL path as they are.
bool url_plain(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.'
           || u == u'_' || u == u'~';
}

// An absolute remote path that is already in the form normalize() gives: "/", or parts of plain
// URL characters, each after one "/".  Most paths of a run are; they need no splitting.
bool plain_abspath(const QString &path)
{
    if (path.isEmpty() || path.at(0) != QLatin1Char('/'))
        return false;
    if (path.size() == 1)
        return true;
    for (qsizetype i = 1; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('/') ? path.at(i - 1) == QLatin1Char('/') || i + 1 == path.size() : !url_plain(c))
            return false;
    }
    return true;
}

QByteArray encode_parts(const QString &abspath)
{
    if (plain_abspath(abspath))
        return abspath.toLatin1().mid(1);
    QByteArray out;
    const QStringList parts = remote_parts(abspath);
    for (int i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += QUrl::toPercentEncoding(parts[i]);
    }
    if (abspath.endsWith(QLatin1Char('/')) && !parts.isEmpty())
        out += '/';
    return out;
}

// A modest send buffer keeps an upload in libcurl's transfer state, where it can be aborted,
// instead of handing megabytes to the kernel and then blocking while the server reads them.
int small_sendbuffer(void *, curl_socket_t fd, curlsocktype)
{
    const int size = 256 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&size), sizeof size);
    return CURL_SOCKOPT_OK;
}

QString normalize(const QString &abspath)
{
    if (plain_abspath(abspath))
        return abspath;
    const QStringList parts = remote_parts(abspath);
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// A path that can go into a command line: control characters (a line break above all) would
// end the command and start another one of the server's choosing.
bool command_safe(const QString &abspath)
{
    for (const QChar c : abspath)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

} // namespace

// ---- common ------------------------------------------------------------------------------------

QString TFileClient::absPath(const QString &name) const
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return (m_cwd == QLatin1String("/") ? QString() : m_cwd) + QLatin1Char('/') + name;
}

QByteArray TFileClient::serverUrl(const char *scheme) const
{
    // Made once per server: every request of a file needs it, several per file.
    if (m_url.isEmpty() || m_urlserver != Server || m_urlport != Port) {
        m_urlserver = Server;
        m_urlport = Port;
        m_url = scheme + QUrl::toPercentEncoding(Server, ".-:[]") + ':' + QByteArray::number(Port);
    }
    return m_url;
}

void TFileClient::Close()
{
    const bool was = m_connected || m_session || Busy();
    m_connected = false;
    m_session = false;
    m_cwd = QStringLiteral("/");
    m_answereddir.clear();
    TNetClient::Close();
    if (was) {
        if (dynamic_cast<TJclftp *>(this))
            idlecount = 0;
        net_progress(0);
        net_status(QStringLiteral("连接已关闭"));
    }
}

void TFileClient::Abort() { TNetClient::Abort(); }

void TFileClient::opened()
{
    m_connected = true;
    m_session = true;
    m_cwd = QStringLiteral("/");
    if (dynamic_cast<TJclftp *>(this))
        idlecount = 0;
    net_progress(0);
    net_status(QStringLiteral("FTP已连接"));
}

bool TFileClient::run()
{
    m_answereddir.clear();
    announceCommand();
    const CURLcode rc = perform();
    switch (rc) {
    case CURLE_OK:
        return true;
    // The operation failed, the connection is fine.
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
        return false;
    default:
        if (m_connected) {
            m_connected = false;
            m_cwd = QStringLiteral("/");
            dropHandles();
        }
        return false;
    }
}

void TFileClient::onProgress(qint64 dltotal, qint64 dlnow, qint64 ultotal, qint64 ulnow)
{
    if (transfer_halted()) {
        // The driver aborts the transfer on its next pass.
        net_progress(0);
        net_status(QStringLiteral("停止传送数据"));
        return;
    }
    idlecount = 0;
    const bool up = ulnow > 0 || ultotal > 0;
    const qint64 total = up ? ultotal : dltotal;
    const qint64 now = up ? ulnow : dlnow;
    net_progress(total > 0 ? int(now * 100 / total) : net_lastprogress() + 1);
    net_status(QStringLiteral("正在传送数据"));
}

size_t TFileClient::writecb(char *data, size_t size, size_t n, void *p)
{
    if (gone(p))
        return 0;
    auto *c = static_cast<TFileClient *>(p);
    const qint64 len = qint64(size * n);
    if (c->m_limit > 0 && c->m_size + len > c->m_limit) {
        c->m_toolarge = true;
        return 0; // ends the transfer
    }
    c->m_size += len;
    return c->m_dest->write(data, len) == len ? size_t(len) : 0;
}

size_t TFileClient::readcb(char *data, size_t size, size_t n, void *p)
{
    auto *dev = static_cast<QIODevice *>(p);
    const qint64 r = dev->read(data, qint64(size * n));
    return r < 0 ? CURL_READFUNC_ABORT : size_t(r);
}

size_t TFileClient::discardcb(char *, size_t size, size_t n, void *) { return size * n; }

bool TFileClient::ChangeDir(const QString &dir)
{
    if (!m_connected || Busy())
        return false;
    const QString abs = normalize(absPath(dir));
    if (!checkDir(abs))
        return false;
    m_cwd = abs;
    return true;
}

bool TFileClient::MakeDir(const QString &dir)
{
    if (!m_connected || Busy())
        return false;
    const QString abs = normalize(absPath(dir));
    if (!command_safe(abs))
        return false;
    reset();
    setup();
    const QByteArray base = rootUrl();
    curl_easy_setopt(easy(), CURLOPT_URL, base.constData());
    curl_easy_setopt(easy(), CURLOPT_NOBODY, 1L);
    curl_slist *q = curl_slist_append(nullptr, mkdirCommand(abs).constData());
    curl_easy_setopt(easy(), CURLOPT_QUOTE, q);
    const bool ok = run();
    curl_slist_free_all(q);
    return ok;
}

bool TFileClient::Delete(const QString &name)
{
    if (!m_connected || Busy())
        return false;
    const QString abs = normalize(absPath(name));
    if (!command_safe(abs))
        return false;
    reset();
    setup();
    const QByteArray base = rootUrl();
    curl_easy_setopt(easy(), CURLOPT_URL, base.constData());
    curl_easy_setopt(easy(), CURLOPT_NOBODY, 1L);
    curl_slist *q = curl_slist_append(nullptr, deleteCommand(abs).constData());
    curl_easy_setopt(easy(), CURLOPT_QUOTE, q);
    const bool ok = run();
    curl_slist_free_all(q);
    return ok;
}

QString TFileClient::openPath(const QString &dir)
{
    QString path = dir;
    if (path.startsWith(QLatin1String("//")))
        path = path.mid(1);
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

bool TFileClient::DoOpenCreatDir(const QString &dir)
{
    if (!m_connected || Busy())
        return false;
    const QString path = openPath(dir);
    if (ChangeDir(path))
        return true;
    if (!ChangeDir(QStringLiteral("/")))
        return false;
    for (const QString &part : remote_parts(path)) {
        if (ChangeDir(part))
            continue;
        MakeDir(part); // a refusal shows in the change that follows
        if (!ChangeDir(part))
            return false;
    }
    return true;
}

qint64 TFileClient::GetFileSize(const QString &name, bool *ok, qint64 *modified)
{
    if (ok)
        *ok = false;
    if (modified)
        *modified = -1;
    if (!m_connected || Busy())
        return -1;
    reset();
    setup();
    const QByteArray url = pathUrl(normalize(absPath(name)));
    curl_easy_setopt(easy(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy(), CURLOPT_NOBODY, 1L);
    if (modified)
        curl_easy_setopt(easy(), CURLOPT_FILETIME, 1L);
    if (run()) {
        curl_off_t len = -1;
        curl_easy_getinfo(easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
        curl_off_t when = -1;
        if (modified && curl_easy_getinfo(easy(), CURLINFO_FILETIME_T, &when) == CURLE_OK)
            *modified = qint64(when);
        if (ok)
            *ok = len >= 0;
        return len >= 0 ? qint64(len) : -1;
    }
    if (LastCode() == CURLE_REMOTE_FILE_NOT_FOUND && ok)
        *ok = true;
    return -1;
}

bool TFileClient::Download(const QString &name, QIODevice *dest, qint64 from, qint64 limit)
{
    if (!m_connected || Busy())
        return false;
    m_toolarge = false;
    reset();
    setup();
    const QByteArray url = pathUrl(normalize(absPath(name)));
    curl_easy_setopt(easy(), CURLOPT_URL, url.constData());
    m_dest = dest;
    m_limit = limit;
    m_size = qMax<qint64>(from, 0);
    curl_easy_setopt(easy(), CURLOPT_WRITEFUNCTION, &TFileClient::writecb);
    curl_easy_setopt(easy(), CURLOPT_WRITEDATA, this);
    if (from > 0)
        curl_easy_setopt(easy(), CURLOPT_RESUME_FROM_LARGE, curl_off_t(from));
    const bool ok = run();
    m_dest = nullptr;
    return ok && !m_toolarge;
}

bool TFileClient::Upload(QIODevice *src, const QString &name, bool append)
{
    if (!m_connected || Busy())
        return false;
    reset();
    setup();
    const QByteArray url = pathUrl(normalize(absPath(name)));
    curl_easy_setopt(easy(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy(), CURLOPT_READFUNCTION, &TFileClient::readcb);
    curl_easy_setopt(easy(), CURLOPT_READDATA, src);
    curl_easy_setopt(easy(), CURLOPT_INFILESIZE_LARGE, curl_off_t(src->size() - src->pos()));
    if (append)
        curl_easy_setopt(easy(), CURLOPT_APPEND, 1L);
    return run();
}

// ---- FTP -----------------------------------------------------------------------------------------

TJclftp::TJclftp()
{
    Port = 21;
    setProtocols("ftp,ftps");
}

QByteArray TJclftp::baseUrl() const { return serverUrl("ftp://"); }

QByteArray TJclftp::pathUrl(const QString &abspath) const
{
    // "%2F" makes the path absolute: with the file method of setup() libcurl then names the file
    // by its whole path (SIZE /a/b.png, STOR /a/b.png) and never changes folders on its own, so
    // a connection libcurl had to open anew still reaches the right file.
    return baseUrl() + "/%2F" + encode_parts(abspath);
}

QByteArray TJclftp::rootUrl() const { return baseUrl() + "/%2F"; }

void TJclftp::setup()
{
    CURL *e = easy();
    m_user = UserName.toUtf8();
    m_pwd = Password.toUtf8();
    curl_easy_setopt(e, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, m_pwd.constData());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(Timeout));
    // A time-out of 0 sets none of our own, as for web requests (libcurl's long default stays);
    // it must not become a second for every answer of the server.
    if (Timeout > 0)
        curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((Timeout + 999) / 1000));
    curl_easy_setopt(e, CURLOPT_FTPPORT, Passive ? nullptr : "-");
    curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &small_sendbuffer);
    if (UseTLS) {
        curl_easy_setopt(e, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
        // The upload server gets the account: it keeps the certificate it showed first.
        if (this == uploadftp)
            trust_tls(e, Server, Port);
    }
}

QByteArray TJclftp::mkdirCommand(const QString &abspath) const { return "MKD " + abspath.toUtf8(); }
QByteArray TJclftp::deleteCommand(const QString &abspath) const { return "DELE " + abspath.toUtf8(); }

bool TJclftp::checkDir(const QString &abspath)
{
    // One change into the whole path; libcurl itself changes no folder (see pathUrl).  The
    // liveness question just before may have asked it already.
    if (!m_answereddir.isEmpty() && m_answereddir == abspath) {
        m_answereddir.clear();
        return true;
    }
    if (!command_safe(abspath))
        return false;
    reset();
    setup();
    const QByteArray url = rootUrl();
    curl_easy_setopt(easy(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy(), CURLOPT_NOBODY, 1L);
    // "*": a refusal is no transfer error, so libcurl keeps the connection; the reply code says
    // whether the folder is there.
    curl_slist *q = curl_slist_append(nullptr, "*CWD " + abspath.toUtf8());
    curl_easy_setopt(easy(), CURLOPT_QUOTE, q);
    bool ok = run();
    curl_slist_free_all(q);
    long code = 0;
    if (ok)
        curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &code);
    return ok && code >= 200 && code < 300;
}

bool TJclftp::Open()
{
    static const char *const names[] = {"", "USER@HOST", "站点", "打开"};
    if (ProxyType >= 1 && ProxyType <= 3) {
        addlog(LogView::Info,
               QStringLiteral("错误：不支持FTP代理类型“%1”，请改用不使用代理或透明代理").arg(QString::fromUtf8(names[ProxyType])),
               logcolor::red);
        return false;
    }
    if (Busy())
        return false;
    dropHandles();
    m_connected = false;
    reset();
    setup();
    const QByteArray url = baseUrl() + '/';
    curl_easy_setopt(easy(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy(), CURLOPT_NOBODY, 1L);
    if (!run())
        return false;
    opened();
    return true;
}

bool TJclftp::Noop(const QString &nextdir)
{
    if (!m_connected || Busy())
        return false;
    reset();
    setup();
    const QByteArray url = rootUrl();
    curl_easy_setopt(easy(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy(), CURLOPT_NOBODY, 1L);
    curl_slist *q = curl_slist_append(nullptr, "NOOP");
    // The change into the folder that comes next rides along ("*": its refusal is no error);
    // its answer serves that change (see checkDir).
    const QString dir = nextdir.isEmpty() ? QString() : normalize(openPath(nextdir));
    const bool withdir = !dir.isEmpty() && command_safe(dir);
    if (withdir)
        q = curl_slist_append(q, "*CWD " + dir.toUtf8());
    curl_easy_setopt(easy(), CURLOPT_QUOTE, q);
    const bool ok = run();
    curl_slist_free_all(q);
    long connects = 0;
    curl_easy_getinfo(easy(), CURLINFO_NUM_CONNECTS, &connects);
    const bool alive = ok && connects == 0;
    if (alive && withdir) {
        long code = 0;
        curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200 && code < 300)
            m_answereddir = dir;
    }
    return alive;
}

void TJclftp::onCommandSent(const QByteArray &)
{
    idlecount = 0;
    net_progress(0);
    net_status(QStringLiteral("正在执行指令"));
}

// ---- SFTP ----------------------------------------------------------------------------------------

TJclsftp::TJclsftp()
{
    Port = 22;
    setProtocols("sftp");
}

QByteArray TJclsftp::baseUrl() const { return serverUrl("sftp://"); }

QByteArray TJclsftp::pathUrl(const QString &abspath) const { return baseUrl() + '/' + encode_parts(abspath); }

void TJclsftp::setup()
{
    CURL *e = easy();
    m_user = UserName.toUtf8();
    m_pwd = Password.toUtf8();
    curl_easy_setopt(e, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(Timeout));
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &small_sendbuffer);
    // No agent.  The upload server gets the account: it keeps the host key it showed first.
    if (this == uploadsftp)
        trust_ssh(e, Server, Port);
    if (KeyFile.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PASSWORD, m_pwd.constData());
        curl_easy_setopt(e, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    } else {
        const QByteArray key = KeyFile.toLocal8Bit();
        curl_easy_setopt(e, CURLOPT_SSH_AUTH_TYPES,
                         long(CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
        curl_easy_setopt(e, CURLOPT_SSH_PRIVATE_KEYFILE, key.constData());
        curl_easy_setopt(e, CURLOPT_SSH_PUBLIC_KEYFILE, "");
        curl_easy_setopt(e, CURLOPT_KEYPASSWD, m_pwd.constData());
    }
}

// The path as one quoted argument of a folder command: libcurl reads a backslash inside the
// quotes as escaping the character after it, so backslashes are escaped as well as quotes.
static QByteArray sftp_quoted(const QString &abspath)
{
    QString p = abspath;
    p.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    p.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + p.toUtf8() + '"';
}

QByteArray TJclsftp::mkdirCommand(const QString &abspath) const { return "mkdir " + sftp_quoted(abspath); }
QByteArray TJclsftp::deleteCommand(const QString &abspath) const { return "rm " + sftp_quoted(abspath); }

bool TJclsftp::checkDir(const QString &abspath)
{
    // A listing, since a bare question about a folder succeeds whether it exists or not.
    reset();
    setup();
    const QByteArray url = pathUrl(abspath == QLatin1String("/") ? abspath : abspath + QLatin1Char('/'));
    curl_easy_setopt(easy(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy(), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(easy(), CURLOPT_WRITEFUNCTION, &TFileClient::discardcb);
    return run();
}

bool TJclsftp::Open()
{
    if (Busy())
        return false;
    dropHandles();
    m_connected = false;
    reset();
    setup();
    const QByteArray url = baseUrl() + '/';
    curl_easy_setopt(easy(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy(), CURLOPT_NOBODY, 1L);
    if (!run())
        return false;
    opened();
    return true;
}

void TJclsftp::announceCommand()
{
    idlecount = 0;
    net_progress(0);
    net_status(QStringLiteral("FTP指令发送"));
}

// ---- addresses -----------------------------------------------------------------------------------

void ftpurl_split(const QString &url, QString &scheme, QString &host, QString &file, QString &folder,
                  QString &password, QString &user, QString &port)
{
    scheme = QStringLiteral("ftp");
    user = QStringLiteral("anonymous");
    password = QStringLiteral("anonymous@example.com");
    host.clear();
    port = QStringLiteral("21");
    folder = QStringLiteral("/");
    file.clear();
    QString rest = url;
    if (rest.isEmpty())
        return;
    const int sep = int(rest.indexOf(QLatin1String("://")));
    if (sep >= 0) {
        scheme = rest.left(sep).toLower();
        rest = rest.mid(sep + 3);
    }
    const int at = int(rest.indexOf(QLatin1Char('@')));
    if (at >= 0) {
        const QString account = rest.left(at);
        const int colon = int(account.indexOf(QLatin1Char(':')));
        if (colon < 0)
            return; // no password: the host stays empty and the connection fails
        user = account.left(colon);
        password = account.mid(colon + 1);
        rest = rest.mid(at + 1);
    }
    const int slash = int(rest.indexOf(QLatin1Char('/')));
    if (slash < 0) {
        host = rest;
    } else {
        host = rest.left(slash);
        const QStringList parts = remote_parts(rest.mid(slash + 1));
        if (!parts.isEmpty()) {
            file = parts.last();
            if (parts.size() >= 2)
                folder = parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
        }
    }
    const int colon = int(host.indexOf(QLatin1Char(':')));
    if (colon >= 0) {
        port = host.mid(colon + 1);
        host = host.left(colon);
    }
    host = host.toLower();
}
