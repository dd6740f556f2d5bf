#pragma once
#include "core/net/curldriver.h"
#include <QIODevice>
#include <QString>

// File-server clients over libcurl: TJclftp for FTP and FTPS (explicit TLS on the control port),
// TJclsftp for SFTP.  A client keeps its connection between operations (libcurl's connection
// cache inside the client), so the long-lived upload clients reuse one login for a run of files.
// Certificates and host keys are checked for the two upload clients only (core/net/trust.h).
// No operation throws.
class TFileClient : public TNetClient {
public:
    QString Server;
    int Port = 21;
    QString UserName;
    QString Password;

    // Logs in; false when the connection or the login fails.
    virtual bool Open() = 0;
    bool Connected() const { return m_connected; }
    void Close() override;
    void Abort() override;

    // The current remote folder, always absolute and ending without "/" (root: "/").
    QString CurrentDir() const { return m_cwd; }
    // Changes into dir (absolute, or relative to the current folder); false when it is missing.
    bool ChangeDir(const QString &dir);
    // Makes the folder dir (absolute or relative); false when the server refuses.
    bool MakeDir(const QString &dir);
    // Makes dir the current folder, creating the missing folders on the way.
    bool DoOpenCreatDir(const QString &dir);
    // The size of a remote file: -1 when it does not exist; ok is false when the server could
    // not answer (the connection failed or the question is not supported).  With modified, the
    // server is also asked for the file's modification time (seconds since 1970, UTC; -1 when it
    // gives none).
    qint64 GetFileSize(const QString &name, bool *ok = nullptr, qint64 *modified = nullptr);
    bool FileExists(const QString &name) { return GetFileSize(name) >= 0; }
    // Fetches a remote file into dest, starting at byte from.  With limit above 0 the transfer
    // ends, failed, once the file would pass limit bytes (from included): a server decides what
    // it sends, whatever size it announced.
    bool Download(const QString &name, QIODevice *dest, qint64 from = 0, qint64 limit = 0);
    // The last download ended at its limit.
    bool DownloadTooLarge() const { return m_toolarge; }
    // Sends src as the remote file; append adds to an existing remote file.
    bool Upload(QIODevice *src, const QString &name, bool append = false);
    bool Delete(const QString &name);

protected:
    virtual QByteArray baseUrl() const = 0;
    // The URL of an absolute remote path (a folder when it ends with "/").
    virtual QByteArray pathUrl(const QString &abspath) const = 0;
    // The URL of requests that name no file (questions, folder commands).
    virtual QByteArray rootUrl() const { return baseUrl() + '/'; }
    virtual void setup() = 0;  // login, TLS, mode: set on the easy handle for every request
    virtual QByteArray mkdirCommand(const QString &abspath) const = 0;
    virtual QByteArray deleteCommand(const QString &abspath) const = 0;
    virtual bool checkDir(const QString &abspath) = 0;
    virtual void announceCommand() {}

    QString absPath(const QString &name) const;
    // The absolute path DoOpenCreatDir makes of its folder.
    static QString openPath(const QString &dir);
    // scheme + server + ":" + port, the start of every request's URL.
    QByteArray serverUrl(const char *scheme) const;
    // Runs a request and keeps the connection state: a failure of the connection itself
    // (not of the file operation) leaves the client disconnected.
    bool run();
    void opened();

    void onProgress(qint64 dltotal, qint64 dlnow, qint64 ultotal, qint64 ulnow) override;

    bool m_connected = false;
    // A connection was opened and its end not yet reported (it may have broken off since).
    bool m_session = false;
    QString m_cwd = QStringLiteral("/");
    QByteArray m_user, m_pwd;
    // A folder the server has just confirmed by a change (with the liveness question), for the
    // next change into it only; any other request forgets it.
    QString m_answereddir;
    mutable QString m_urlserver;
    mutable int m_urlport = 0;
    mutable QByteArray m_url;
    // The download under way: its file, how long the file may grow and how long it is.
    QIODevice *m_dest = nullptr;
    qint64 m_limit = 0, m_size = 0;
    bool m_toolarge = false;
    static size_t writecb(char *data, size_t size, size_t n, void *p);
    static size_t readcb(char *data, size_t size, size_t n, void *p);
    static size_t discardcb(char *, size_t size, size_t n, void *);
};

class TJclftp : public TFileClient {
public:
    TJclftp();
    bool Passive = true;
    bool UseTLS = false;
    // 0 none, 1 USER@HOST, 2 SITE, 3 OPEN, 5 transparent.  Only none and transparent can be
    // spoken; the others are refused at Open with a log line.
    int ProxyType = 0;
    QString ProxyServer, ProxyUser, ProxyPassword;
    int ProxyPort = 0;

    bool Open() override;
    // Asks the server whether the kept connection is alive; false when it is not (libcurl then
    // had to connect anew) or when the server did not answer.
    // nextdir: the folder DoOpenCreatDir is given next; its change is asked with the question.
    bool Noop(const QString &nextdir = QString());

protected:
    QByteArray baseUrl() const override;
    QByteArray pathUrl(const QString &abspath) const override;
    QByteArray rootUrl() const override;
    void setup() override;
    QByteArray mkdirCommand(const QString &abspath) const override;
    QByteArray deleteCommand(const QString &abspath) const override;
    bool checkDir(const QString &abspath) override;
    void onCommandSent(const QByteArray &line) override;
};

class TJclsftp : public TFileClient {
public:
    TJclsftp();
    // A private key file for servers that take keys (the password then unlocks the key when it is
    // encrypted); empty: password login only.
    QString KeyFile;

    bool Open() override;

protected:
    QByteArray baseUrl() const override;
    QByteArray pathUrl(const QString &abspath) const override;
    void setup() override;
    QByteArray mkdirCommand(const QString &abspath) const override;
    QByteArray deleteCommand(const QString &abspath) const override;
    bool checkDir(const QString &abspath) override;
    void announceCommand() override;
};

// The parts of an ftp:// or ftps:// address.
void ftpurl_split(const QString &url, QString &scheme, QString &host, QString &file, QString &folder,
                  QString &password, QString &user, QString &port);
