/*
 * Starts server programs as child processes and reports whether they can be used yet. Each start()
 * builds a command line, passes it to launch() and then waits for a sign of readiness: the FTP
 * server prints its port, while sshd and microsocks are told a port from free_port() and probed
 * with wait_port(). A failed step leaves its reason in m_error, and the process stays in m_proc
 * until stop() ends it.
 */
#include "peerprocess.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef WH_PEERS_DIR
#define WH_PEERS_DIR "."
#endif

namespace peers {

// Binds with the port left at 0, so the system picks a free one, which getsockname() then reads
// back. The result is 0 when either call fails.
int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Tries a fresh socket about every 20 ms, as a server needs a moment between starting and
// listening. Time is checked before each try, so with ms at 0 no connection is attempted and the
// answer is false.
bool wait_port(int port, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok)
            return true;
        QThread::msleep(20);
    }
    return false;
}

PeerProcess::~PeerProcess() { stop(); }

// Asks first and forces later: the child sees its input end and gets a terminate request, and is
// killed if it still runs after 3 seconds. This can block for about 6 seconds; on a process that
// is not running it returns at once.
void PeerProcess::stop()
{
    if (m_proc.state() == QProcess::NotRunning)
        return;
    m_proc.closeWriteChannel();
    m_proc.terminate();
    if (!m_proc.waitForFinished(3000)) {
        m_proc.kill();
        m_proc.waitForFinished(3000);
    }
}

bool PeerProcess::launch(const QString &program, const QStringList &args)
{
    // Keeps error output out of standard output, where FtpPeer::start() expects the port line.
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_proc.start(program, args);
    // Success only means that the program runs, not that it listens yet; the callers check that
    // themselves.
    if (!m_proc.waitForStarted(10000)) {
        m_error = program + QStringLiteral(" did not start: ") + m_proc.errorString();
        return false;
    }
    return true;
}

bool FtpPeer::start(const QString &root, const QString &certFile, const QString &keyFile, int throttle,
                    const QStringList &extra)
{
    QStringList args{QStringLiteral(WH_PEERS_DIR "/ftpserver.py"), "--root", root};
    args << extra;
    if (throttle > 0)
        args << "--throttle" << QString::number(throttle);
    if (!certFile.isEmpty())
        args << "--cert" << certFile << "--key" << keyFile;
    // Debian's modules live with Debian's interpreter, not with whatever python3 comes first.
    if (!launch(QStringLiteral("/usr/bin/python3"), args))
        return false;
    // The line may arrive in pieces, so output is gathered until a newline, for at most 15
    // seconds. A server that has ended breaks the loop early, and its error output goes into the
    // message below.
    QByteArray line;
    QElapsedTimer t;
    t.start();
    while (!line.contains('\n') && t.elapsed() < 15000) {
        if (!m_proc.waitForReadyRead(200) && m_proc.state() == QProcess::NotRunning)
            break;
        line += m_proc.readAllStandardOutput();
    }
    if (!line.startsWith("PORT ")) {
        m_error = QStringLiteral("ftp server: ") + QString::fromLocal8Bit(line + m_proc.readAllStandardError());
        return false;
    }
    // "PORT 2121\n" loses its first 5 characters and the newline, giving 2121. Text that is no
    // number gives 0, which counts as failure.
    m_port = line.mid(5).trimmed().toInt();
    return m_port > 0;
}

static bool run_tool(const QString &program, const QStringList &args, QString *error)
{
    QProcess p;
    p.start(program, args);
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

bool SshPeer::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The login name has to belong to the account running the test, because an sshd without root
    // rights cannot switch to another user.
    const passwd *pw = ::getpwuid(::getuid());
    m_user = pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
    const QString host = m_dir.filePath("hostkey");
    m_key = m_dir.filePath("clientkey");
    // ECDSA keys in PEM form: the SSH library under libcurl reads them, and the server accepts
    // them without enabling any legacy algorithm.
    if (!run_tool("ssh-keygen", {"-q", "-t", "ecdsa", "-b", "256", "-N", "", "-f", host}, &m_error)
        || !run_tool("ssh-keygen", {"-q", "-t", "ecdsa", "-b", "256", "-m", "PEM", "-N", "", "-f", m_key}, &m_error))
        return false;
    // The client's public key becomes the only one the server accepts.
    QFile::copy(m_key + ".pub", m_dir.filePath("authorized_keys"));
    QFile::setPermissions(m_dir.filePath("authorized_keys"), QFile::ReadOwner | QFile::WriteOwner);
    m_port = free_port();
    QFile cfg(m_dir.filePath("sshd_config"));
    if (!cfg.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write sshd_config");
        return false;
    }
    // StrictModes is off so that the owner and mode of the temporary folder do not make sshd
    // refuse the key file. The port fills %1 first; the three paths then go in together, so a
    // percent sign in one is not taken for a placeholder.
    const QString conf = QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3\n"
                                        "AuthorizedKeysFile %4\nStrictModes no\nPermitRootLogin prohibit-password\n"
                                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                        "Subsystem sftp internal-sftp\nLogLevel ERROR\n")
                             .arg(m_port)
                             .arg(host, m_dir.filePath("sshd.pid"), m_dir.filePath("authorized_keys"));
    cfg.write(conf.toLocal8Bit());
    cfg.close();
    // sshd running as root wants its privilege-separation folder; the system service makes it
    // at boot, a bare container may lack it.
    if (::getuid() == 0 && !QDir(QStringLiteral("/run/sshd")).exists())
        QDir().mkpath(QStringLiteral("/run/sshd"));
    // -D keeps sshd in the foreground, so m_proc stays tied to the server itself, and -e sends its
    // log to standard error, which the message below quotes. sshd insists on being started by its
    // absolute path.
    if (!launch(QStringLiteral("/usr/sbin/sshd"), {"-D", "-e", "-f", cfg.fileName()}))
        return false;
    if (!wait_port(m_port, 10000)) {
        m_error = QStringLiteral("sshd does not listen: ") + QString::fromLocal8Bit(m_proc.readAllStandardError());
        return false;
    }
    return true;
}

bool SocksPeer::start(const QString &user, const QString &password)
{
    m_port = free_port();
    QStringList args = {"-i", "127.0.0.1", "-p", QString::number(m_port)};
    if (!user.isEmpty())
        args << "-u" << user << "-P" << password;
    if (!launch(QStringLiteral("microsocks"), args))
        return false;
    if (!wait_port(m_port, 10000)) {
        m_error = QStringLiteral("microsocks does not listen");
        return false;
    }
    return true;
}

} // namespace peers
