#include "httpproxy.h"
#include "loopbacklistener.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace peers {

namespace {

// Returns a connected socket that the caller must close, or -1. No name lookup is done: apart from
// "localhost", the host must be a dotted IPv4 address, so other names end as a 502 in serve().
int connect_to(const QByteArray &host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    const QByteArray ip = host == "localhost" ? QByteArray("127.0.0.1") : host;
    if (::inet_pton(AF_INET, ip.constData(), &a.sin_addr) != 1
        || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send() may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a write to a closed
// peer into an error return; without it SIGPIPE could end the test process.
bool send_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Copies bytes both ways until either side closes or the proxy stops.
void pump(int a, int b, const std::atomic<bool> &stopping)
{
    char buf[16384];
    while (!stopping) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // The 50 ms limit lets an idle tunnel notice stopping.
        const int r = ::poll(fds, 2, 50);
        if (r < 0)
            return;
        for (int i = 0; i < 2; ++i) {
            // Hangups and errors go to recv() too, whose result of 0 or less ends the pump.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                if (n <= 0 || !send_all(i == 0 ? b : a, buf, size_t(n)))
                    return;
            }
        }
    }
}

} // namespace

struct HttpProxy::Impl : LoopbackListener {
    QList<ProxiedRequest> records;
    QByteArray account; // "Basic " and user:password in base64; empty: anyone

    // Owns client: every way out closes it.
    void serve(int client);
};

void HttpProxy::Impl::serve(int client)
{
    QByteArray head;
    char buf[4096];
    // A read may bring part of the head or run past it, so bytes are gathered until the blank
    // line. Each wait lasts at most 2 seconds.
    while (!head.contains("\r\n\r\n") && head.size() < 65536) {
        pollfd p{client, POLLIN, 0};
        if (stopping || ::poll(&p, 1, 2000) <= 0)
            break;
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        head.append(buf, int(n));
    }
    const int end = int(head.indexOf("\r\n\r\n"));
    if (end < 0) {
        ::close(client);
        return;
    }
    const QByteArray rest = head.mid(end + 4);
    const int eol = int(head.indexOf("\r\n"));
    const QByteArray line = head.left(eol);
    // Keeps the last header's line end but not the blank line: for "GET / HTTP/1.1\r\nA:
    // b\r\n\r\n", eol is 14 and end is 20, giving 6 bytes, "A: b\r\n".
    const QByteArray headers = head.mid(eol + 2, end - eol - 2 + 2);
    {
        // Recorded before the login check, so requests refused with 407 are listed too.
        std::lock_guard<std::mutex> lock(mutex);
        records.append({line, headers});
    }
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 3) {
        ::close(client);
        return;
    }
    QByteArray account;
    {
        std::lock_guard<std::mutex> lock(mutex);
        account = this->account;
    }
    if (!account.isEmpty()) {
        QByteArray given;
        for (const QByteArray &h : headers.split('\n')) {
            const int colon = int(h.indexOf(':'));
            if (colon > 0 && h.left(colon).trimmed().toLower() == "proxy-authorization")
                given = h.mid(colon + 1).trimmed();
        }
        if (given != account) {
            const char *refused = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                  "Proxy-Authenticate: Basic realm=\"fixture\"\r\n"
                                  "Content-Type: text/html\r\nContent-Length: 22\r\nConnection: close\r\n\r\n"
                                  "<h1>login refused</h1>";
            send_all(client, refused, strlen(refused));
            ::close(client);
            return;
        }
    }
    if (parts[0] == "CONNECT") {
        const QList<QByteArray> hp = parts[1].split(':');
        const int up = connect_to(hp.value(0), hp.value(1).toInt());
        if (up < 0) {
            const char *bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
            send_all(client, bad, strlen(bad));
            ::close(client);
            return;
        }
        const char *ok = "HTTP/1.1 200 Connection established\r\n\r\n";
        send_all(client, ok, strlen(ok));
        // Bytes that arrived along with the head have already left the socket, so pump() would
        // never see them.
        if (!rest.isEmpty())
            send_all(up, rest.constData(), size_t(rest.size()));
        pump(client, up, stopping);
        ::close(up);
        ::close(client);
        return;
    }
    // Absolute form: http://host:port/path
    QByteArray target = parts[1];
    if (!target.startsWith("http://")) {
        const char *bad = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        send_all(client, bad, strlen(bad));
        ::close(client);
        return;
    }
    target = target.mid(7);
    const int slash = int(target.indexOf('/'));
    const QByteArray hostport = slash < 0 ? target : target.left(slash);
    const QByteArray path = slash < 0 ? QByteArray("/") : target.mid(slash);
    const QList<QByteArray> hp = hostport.split(':');
    const int up = connect_to(hp.value(0), hp.size() > 1 ? hp.value(1).toInt() : 80);
    if (up < 0) {
        const char *bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        send_all(client, bad, strlen(bad));
        ::close(client);
        return;
    }
    QByteArray out = parts[0] + ' ' + path + ' ' + parts[2] + "\r\n";
    for (const QByteArray &h : headers.split('\n')) {
        const QByteArray t = h.trimmed();
        if (t.isEmpty())
            continue;
        const QByteArray name = t.left(t.indexOf(':')).trimmed().toLower();
        // Connection is replaced by "close" below, so that the server ends the connection after
        // its reply and pump() returns.
        if (name.startsWith("proxy-") || name == "connection")
            continue;
        out += t + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    out += rest;
    send_all(up, out.constData(), size_t(out.size()));
    pump(client, up, stopping);
    ::close(up);
    ::close(client);
}

HttpProxy::HttpProxy() : d(new Impl) {}
HttpProxy::~HttpProxy() { stop(); }

bool HttpProxy::start()
{
    Impl *impl = d.get();
    // The callback holds a plain pointer to Impl, so the destructor calls stop() before d is
    // freed.
    return d->listen([impl](int client) { impl->serve(client); });
}

void HttpProxy::stop() { d->close(); }

int HttpProxy::port() const { return d->port; }

QList<ProxiedRequest> HttpProxy::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->records;
}

void HttpProxy::requireAccount(const QByteArray &user, const QByteArray &password)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // "user" and "pass" give "Basic dXNlcjpwYXNz", which serve() compares with the whole header
    // value.
    d->account = user.isEmpty() ? QByteArray() : "Basic " + (user + ':' + password).toBase64();
}

void HttpProxy::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->records.clear();
}

} // namespace peers
