#pragma once
#include <QByteArray>
#include <QList>
#include <memory>

// A loopback HTTP proxy that forwards plain requests (absolute-form targets) and tunnels
// CONNECT, recording the request line and headers of everything it was asked to forward.
namespace peers {

struct ProxiedRequest {
    QByteArray requestLine; // e.g. "GET http://127.0.0.1:5000/x HTTP/1.1" or "CONNECT 127.0.0.1:5001 HTTP/1.1"
    QByteArray headers;     // the header block as received
};

class HttpProxy {
public:
    HttpProxy();
    ~HttpProxy();
    bool start();
    void stop();
    int port() const;
    QList<ProxiedRequest> requests() const;
    void clearRequests();
    // From now on only requests that log in as user with password (Basic) are served; the others
    // get 407 Proxy Authentication Required.  An empty user serves everyone again.
    void requireAccount(const QByteArray &user, const QByteArray &password);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace peers
