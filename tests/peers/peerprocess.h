#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Servers that run as their own processes on loopback: pyftpdlib (FTP and FTPS), OpenSSH's
// sshd (SFTP) and microsocks (SOCKS5).  Each start() answers false with a reason in error().
namespace peers {

// A free TCP port on 127.0.0.1 (bound and released again).
int free_port();
// True once something accepts connections on 127.0.0.1:port, within ms milliseconds.
bool wait_port(int port, int ms);

class PeerProcess {
public:
    virtual ~PeerProcess();
    int port() const { return m_port; }
    QString error() const { return m_error; }
    void stop();

protected:
    bool launch(const QString &program, const QStringList &args);
    QProcess m_proc;
    int m_port = 0;
    QString m_error;
};

// pyftpdlib serving root for the user "tester"/"secret" and anonymous (read only).
class FtpPeer : public PeerProcess {
public:
    // With a certificate and key the server also speaks explicit TLS (AUTH TLS).
    // throttle limits data connections to that many bytes per second (0: no limit).
    // extra: more of the server's options (a hostile server's delays, see ftpserver.py).
    bool start(const QString &root, const QString &certFile = QString(), const QString &keyFile = QString(),
               int throttle = 0, const QStringList &extra = QStringList());
};

// sshd with its own configuration, host key and a client key for the current user.
class SshPeer : public PeerProcess {
public:
    bool start();
    QString user() const { return m_user; }
    QString keyFile() const { return m_key; }

private:
    QTemporaryDir m_dir;
    QString m_user;
    QString m_key;
};

class SocksPeer : public PeerProcess {
public:
    // With a user, only clients that log in as user with password are served.
    bool start(const QString &user = QString(), const QString &password = QString());
};

} // namespace peers
