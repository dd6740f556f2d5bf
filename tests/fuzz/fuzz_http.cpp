// Replies of web servers as the HTTP routines take them, through the real client over loopback:
// a server in this process (the proxy that every request goes through, so that any address of a
// reply or a redirect reaches it) answers each connection with the next reply of the input.
// A page fetch and a file download read the status line, the headers (Location, Set-Cookie,
// Content-Disposition, Content-Type, Content-Range, Content-Encoding) and the body.
#include "core/files.h"
#include "core/net/fetch.h"
#include "core/net/httproutines.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "fuzzinput.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers every connection with the next of the replies set for the input (an empty reply, or
// none left, closes the connection without a word).
class Server {
public:
    Server()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            std::abort();
        m_port = ntohs(a.sin_port);
        std::thread([this] { loop(); }).detach();
    }
    int port() const { return m_port; }
    void set(const QByteArrayList &replies)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies = replies;
        m_next = 0;
    }

private:
    void loop()
    {
        for (;;) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            // The request (a GET has no body; a POST's body follows its headers at once).
            QByteArray request;
            char buf[4096];
            while (!request.contains("\r\n\r\n") && request.size() < 65536) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 2000) <= 0)
                    break;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, qsizetype(n));
            }
            QByteArray reply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_next < m_replies.size())
                    reply = m_replies.at(m_next++);
            }
            qsizetype sent = 0;
            while (sent < reply.size()) {
                const ssize_t n = ::send(c, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            ::shutdown(c, SHUT_WR);
            // Whatever else the client sends (a POST body) is read, so that closing does not reset
            // the connection before the client has read the reply.
            for (;;) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 200) <= 0 || ::recv(c, buf, sizeof buf, 0) <= 0)
                    break;
            }
            ::close(c);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::mutex m_mutex;
    QByteArrayList m_replies;
    qsizetype m_next = 0;
};

bool dots_or_empty(const QString &name)
{
    for (const QChar c : name)
        if (c != QLatin1Char('.'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Server &server = *new Server; // its thread serves until the process ends
    static const QString top = QDir::tempPath() + QStringLiteral("/whfuzz-http-") + QString::number(getpid());
    static const QString folder = top + QStringLiteral("/dl/");
    static const bool ready = [] {
        net_init();
        rdatabase.isproxy = 1;
        rdatabase.proxyURL = QStringLiteral("127.0.0.1");
        rdatabase.proxyport = server.port();
        nettimeout = 3;
        // Small limits keep every input fast; the routines must hold them.
        net_replylimit = 1 << 20;
        net_filelimit = 1 << 20;
        std::atexit([] { QDir(top).removeRecursively(); });
        return true;
    }();
    (void)ready;
    stopflag = timeoutflag = false;
    QDir(top).removeRecursively();
    QDir().mkpath(folder);

    const FuzzInput in(data, size);
    // Parts: the address's path, two replies, the rule's cookie text, a partial file.
    QByteArrayList replies = {in.bytes(1), in.bytes(2)};
    server.set(replies);
    const QString address = QStringLiteral("http://www.example.com/") + in.text(0).left(200);
    const bool post = in.flag(0), compress = in.flag(1);

    if (in.flag(7)) {
        // A page: the final address stays on the web, the content within the reply limit.
        QString url = address, content, cookies = in.text(3);
        int status = 0;
        bool ok = false;
        if (post)
            ok = HttpPostText(status, content, cookies, in.flag(2), false, true, false, 0, compress, true, in.flag(3),
                              QStringLiteral("a=1&b=2"), QString(), url);
        else
            ok = HttpGetText(url, content, cookies, in.flag(2), true, false, 0, compress, true, in.flag(3),
                             QStringLiteral("fuzz"), QString(), &status);
        if (ok && !post)
            FUZZ_CHECK(url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                       || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
        FUZZ_CHECK(content.size() <= net_replylimit + 65536);
    } else {
        // A download: what is stored lies in the folder under a name of that folder.
        const int nametype = (in.selector() >> 2) % 4;
        const int samemod = (in.selector() >> 4) % 3;
        QString name = QStringLiteral("pic.jpg");
        if (!in.bytes(4).isEmpty()) {
            QFile part(folder + name + QStringLiteral("._tmp"));
            if (part.open(QIODevice::WriteOnly))
                part.write(in.bytes(4));
        }
        QString url = address;
        const int result = post ? HttpPostFile(url, QStringLiteral("a=1"), QString(), false, samemod, 0, name,
                                               nametype, compress, true, in.flag(3), in.text(3), folder)
                                : HttpGetFile(url, QString(), folder, false, samemod, 0, name, nametype, compress,
                                              true, in.flag(3), in.text(3));
        FUZZ_CHECK(result >= 0 && result <= (post ? 4 : 3));
        if (result == 0) {
            FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !dots_or_empty(name));
            const QFileInfo stored(folder + name);
            FUZZ_CHECK(stored.isFile());
            FUZZ_CHECK(stored.absolutePath() == QFileInfo(folder).absolutePath());
            FUZZ_CHECK(stored.size() <= net_filelimit);
        }
        if (result == 3) {
            // Skipped for a file of that name already in the folder: the name is that file's.
            FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !dots_or_empty(name));
            FUZZ_CHECK(QFileInfo(folder + name).absolutePath() == QFileInfo(folder).absolutePath());
        }
        if (result == 2)
            FUZZ_CHECK(url.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)
                       || url.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive));
        // Nothing lands beside the folder.
        FUZZ_CHECK(QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                   == QStringList{QStringLiteral("dl")});
    }
    return 0;
}
