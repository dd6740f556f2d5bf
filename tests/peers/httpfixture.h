#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

// A loopback HTTP (or HTTPS) server for the transfer and engine tests.  It runs on its own
// threads inside the test process, serves a fixed set of pages (see httpfixture.cpp for the
// paths) plus pages the test puts in place, and records every request it receives.
namespace peers {

struct RecordedRequest {
    QByteArray method;
    QByteArray target;                           // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers; // in the order received
    QByteArray body;
    int remotePort = 0; // the client's port: one per connection

    QByteArray header(const QByteArray &name) const; // first of that name, any case; empty when none
    bool hasHeader(const QByteArray &name) const;
    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
};

struct CannedPage {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int failFirst = 0; // this many requests get an empty reply before the page is served
    bool drop = false; // the reply announces its body, then the connection drops with none of it sent
};

class HttpFixture {
public:
    HttpFixture();
    ~HttpFixture();

    // Starts on 127.0.0.1 with a free port.  With certificate and key files it speaks TLS.
    bool start(const QString &certFile = QString(), const QString &keyFile = QString());
    // The same on another loopback address, such as "::1"; false when it cannot listen there.
    bool start_on(const QString &host, const QString &certFile = QString(), const QString &keyFile = QString());
    void stop();
    int port() const;
    bool tls() const;
    // "http://127.0.0.1:port" + path (https for a TLS server; "http://[::1]:port" on ::1).
    QString url(const QString &path = QString()) const;

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &path) const;
    void clearRequests();

    // A page of the test's own at path (exact match, query ignored), for every method.
    void setPage(const QByteArray &path, const CannedPage &page);
    // A page made per request at a path of the test's own (exact match, query ignored), for every
    // method; runs on the server's threads.  Takes precedence over setPage.
    using Handler = std::function<CannedPage(const RecordedRequest &request)>;
    void setHandler(const QByteArray &path, Handler handler);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// A loopback HTTP server that answers with bytes as the test writes them, where a server library
// only writes well-formed replies: a body shorter than its length, a chunk cut off, two lengths,
// a part nobody asked for, a page that drips.  A reply is a list of pieces, each sent after its
// pause; then the connection closes.  Requests are recorded as by HttpFixture (body included).
struct RawPiece {
    QByteArray bytes;
    int pauseMs = 0; // before the bytes go out
};
class RawHttpServer {
public:
    RawHttpServer();
    ~RawHttpServer();
    bool start();
    void stop();
    int port() const;
    // "http://127.0.0.1:port" + path.
    QString url(const QString &path = QString()) const;
    // The reply to every request for path (exact match, query ignored); other paths get a 404.
    void setReply(const QByteArray &path, const QList<RawPiece> &pieces);
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &path) const;
    void clearRequests();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Makes a self-signed certificate for 127.0.0.1/localhost with openssl; true on success.
bool make_certificate(const QString &dir, QString *certFile, QString *keyFile);

// The fixture's download payload: byte i of every /file/ path is 'A' + i % 26.
QByteArray file_payload(qint64 size);

} // namespace peers
