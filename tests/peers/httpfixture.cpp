/*
 * Runs local HTTP servers that play the remote side in tests and keep a record of what clients
 * sent. HttpFixture builds on the httplib server: a pre-routing hook notes the request, a wrapper
 * stores it, and then a built-in route answers, or the catch-all looks for a handler or page the
 * test has set. RawHttpServer works on the bare socket and sends prepared bytes piece by piece,
 * for replies a library would not produce. Server threads and the test thread share the records
 * and replies under a mutex, and a stopping flag ends the waits in long replies so that a stop can
 * finish.
 */
#include "httpfixture.h"
#include "loopbacklistener.h"
#include <httplib.h>
#include <zlib.h>
#include <QDir>
#include <QProcess>
#include <QStringEncoder>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Paths served (any method unless noted):
//   /page/utf8, /page/gbk         a Chinese page in UTF-8 / GBK, charset in the Content-Type
//   /enc/gzip                     gzip body when the request accepts gzip, plain otherwise
//   /enc/deflate, /enc/zlib       raw deflate / zlib-wrapped deflate, always, Content-Encoding deflate
//   /cookies?set=n%3Dv&set=...    one Set-Cookie per set (the pair percent-encoded); the body shows the Cookie header received;
//                                 with to=URL the reply is a 302 to URL that sets the cookies
//   /redirect?to=URL&code=302     a redirect
//   /echo                         the body is the method, a line feed and the request body
//   /only-get                     405 for POST, a page for GET
//   /file/NAME?size=N&type=T&cd=F&norange=1
//                                 N bytes of file_payload; honours "Range: bytes=K-" (206, or 416 when
//                                 K >= N) unless norange; cd gives a Content-Disposition file name;
//                                 rangefrom=J answers any range with the bytes from J on (206)
//   /status?code=N                that status with a short body
//   /empty                        200 without a body
//   /stall                        announces 100000 bytes, sends 10 and then nothing until stopped
//   /cut                          announces 1000 bytes, sends 300 and drops the connection
//   /slow?n=N&ms=M                N pieces of 100 bytes with M ms between them
//   /bomb/gzip, /bomb/deflate     about 1 MB of gzip (Content-Encoding gzip, whatever the request
//                                 accepts) / zlib deflate (Content-Encoding deflate) that inflates to 1 GB of zeros
//   /endless                      a chunked body that never ends (64 KB chunks until the client goes)
// Pages set with setPage take precedence over all of these.
namespace peers {

// Names compare without regard to case and the first match wins. An absent header and an empty one
// both give an empty value; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Each byte depends on its offset alone, so a part fetched from the middle can be checked against
// the whole: 28 bytes are A to Z followed by A and B.
QByteArray file_payload(qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char('A' + i % 26);
    return b;
}

namespace {

// Compresses in one call. windowBits picks the wrapper: 15 for zlib, 15 + 16 for gzip, -15 for raw
// deflate. The result is empty if zlib cannot start.
QByteArray deflate_bytes(const QByteArray &in, int windowBits)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst-case size, so a single Z_FINISH call ends the stream and no
    // output loop is needed.
    QByteArray out(int(deflateBound(&z, in.size())) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Copies by length, so the zero bytes inside compressed bodies survive.
std::string s(const QByteArray &b) { return std::string(b.constData(), size_t(b.size())); }

// 1 GB of zeros compressed with the given window bits (15 zlib, 15 + 16 gzip), made once.  A
// full flush empties the compressor's history and ends on a byte boundary, so every megabyte of
// zeros after one compresses to the same bytes: two megabytes are compressed, the second one's
// bytes repeated, and the trailer's checksum and length computed for the whole gigabyte.  Made
// this way it takes milliseconds, where compressing the gigabyte itself takes seconds of CPU.
const QByteArray &bomb(int windowBits)
{
    static std::mutex m;
    static QMap<int, QByteArray> made;
    // The lock is held while the data is made, so a second request waits for the first instead of
    // building it again. Entries are not changed once filled, which keeps the returned reference
    // valid after the lock is gone.
    std::lock_guard<std::mutex> lock(m);
    QByteArray &out = made[windowBits];
    if (!out.isEmpty())
        return out;
    const bool gzip = windowBits > 15;
    const int mb = 1 << 20, count = 1024;
    const QByteArray zeros(mb, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    QByteArray buf(1 << 16, Qt::Uninitialized);
    // Feeds one megabyte of zeros, or nothing when input is false, and collects what deflate gives
    // out. A full output buffer means more may be pending, so the loop ends at the first call that
    // leaves room.
    auto run = [&](int flush, bool input) {
        QByteArray got;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        z.avail_in = input ? uInt(mb) : 0;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buf.data());
            z.avail_out = uInt(buf.size());
            deflate(&z, flush);
            got.append(buf.constData(), buf.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
        return got;
    };
    const QByteArray first = run(Z_FULL_FLUSH, true); // the stream's header and one megabyte
    const QByteArray block = run(Z_FULL_FLUSH, true); // one megabyte, as every later one
    QByteArray last = run(Z_FINISH, false);          // the closing block and the trailer
    deflateEnd(&z);
    // The trailer that deflate wrote covers just the two megabytes it saw, so it is cut off and
    // rebuilt below. Gzip ends with a 4-byte CRC-32 and a 4-byte length, zlib with a 4-byte
    // Adler-32.
    const int trailer = gzip ? 8 : 4;
    last.chop(trailer);
    const uLong onecrc = crc32(0, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(mb));
    const uLong oneadler = adler32(1, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(mb));
    uLong crc = onecrc, adler = oneadler;
    // The sums start with one megabyte and take in 1023 more, without reading the zeros again. The
    // loop that appends the blocks must run as often, or the checksum would not fit the data.
    for (int i = 1; i < count; ++i) {
        crc = crc32_combine(crc, onecrc, mb);
        adler = adler32_combine(adler, oneadler, mb);
    }
    out.reserve(first.size() + block.size() * (count - 1) + last.size() + trailer);
    out += first;
    for (int i = 1; i < count; ++i)
        out += block;
    out += last;
    if (gzip) {
        // 1024 times 2^20 is 2^30, or 0x40000000. Gzip stores its trailer low byte first, so the
        // length goes out as 00 00 00 40.
        const quint32 size = quint32(qint64(mb) * count); // the length modulo 2^32, as gzip keeps it
        for (int i = 0; i < 4; ++i)
            out += char((crc >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i)
            out += char((size >> (8 * i)) & 0xFF);
    } else {
        // Zlib stores its checksum high byte first, the reverse of gzip.
        for (int i = 3; i >= 0; --i)
            out += char((adler >> (8 * i)) & 0xFF);
    }
    return out;
}

// Headers that the server library would act on by itself are renamed before routing,
// so that the handlers below decide about ranges and compression.
const char *kRange = "X-Fixture-Range";
const char *kAcceptEncoding = "X-Fixture-Accept-Encoding";

} // namespace

// The mutex guards records, pages and handlers, which the test thread changes while workers read
// them. stopping is atomic because the reply loops poll it without the lock.
struct HttpFixture::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool tls = false;
    QString host = QStringLiteral("127.0.0.1");
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    QList<RecordedRequest> records;
    QMap<QByteArray, CannedPage> pages;
    QMap<QByteArray, HttpFixture::Handler> handlers;

    // The request this worker thread is answering, from the pre-routing hook to the post-routing
    // hook. Being per thread, it needs no lock.
    static thread_local RecordedRequest *current;
    static thread_local bool recorded; // current is in records already

    void record(const httplib::Request &req);

    void install();
    bool canned(const httplib::Request &req, httplib::Response &res);
    void serveFile(const httplib::Request &req, httplib::Response &res);
};

thread_local RecordedRequest *HttpFixture::Impl::current = nullptr;
thread_local bool HttpFixture::Impl::recorded = false;

// Adds the current request to the list once. The wrapper and the post-routing hook both call this,
// and the flag turns the second call into a no-op. The body is filled in here because the library
// has not read it yet when the pre-routing hook runs.
void HttpFixture::Impl::record(const httplib::Request &req)
{
    if (!current || recorded)
        return;
    current->body = QByteArray::fromStdString(req.body);
    recorded = true;
    std::lock_guard<std::mutex> lock(mutex);
    records.append(*current);
}

void HttpFixture::Impl::install()
{
    httplib::Server &svr = *server;
    // In seconds: an idle connection kept open by a client soon gives its worker thread back.
    svr.set_keep_alive_timeout(1);
    svr.set_pre_routing_handler([this](const httplib::Request &creq, httplib::Response &) {
        // Filled before the renaming below, so tests see Range and Accept-Encoding under the names
        // the client sent.
        auto *rec = new RecordedRequest;
        rec->method = QByteArray::fromStdString(creq.method);
        rec->target = QByteArray::fromStdString(creq.target);
        rec->remotePort = creq.remote_port;
        // The header map is sorted by name; the relative order of one name is kept.
        for (const auto &h : creq.headers)
            rec->headers.append({QByteArray::fromStdString(h.first), QByteArray::fromStdString(h.second)});
        // Frees a record left on this thread by a request that did not get to the post-routing
        // hook.
        delete current;
        current = rec;
        recorded = false;
        auto &req = const_cast<httplib::Request &>(creq);
        // The library has already parsed the Range header by now. Erasing the header alone would
        // still let it cut the body by itself.
        req.ranges.clear();
        for (const char *name : {"Range", "Accept-Encoding"}) {
            auto it = req.headers.find(name);
            if (it != req.headers.end()) {
                // Copied first, since erasing the entry makes the iterator invalid.
                const std::string v = it->second;
                req.headers.erase(it);
                req.headers.emplace(std::string(name) == "Range" ? kRange : kAcceptEncoding, v);
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A request is recorded as it reaches its handler, before the answer is made: a handler
    // that takes its time (or a client that gave up on it) never lets the record of one test's
    // request arrive after the next test has cleared the list.
    svr.set_post_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        // Catches requests that matched no route, such as a PATCH, which the wrapper never sees.
        record(req);
        delete current;
        current = nullptr;
    });

    // Registers one handler for five methods. The library tries patterns in the order they were
    // added, so the catch-all for "/.*" has to stay the last call.
    auto all = [this, &svr](const std::string &pattern, httplib::Server::Handler h) {
        // This local hides the thread-local flag of the same name; record() is what sets the flag.
        httplib::Server::Handler recorded = [this, h](const httplib::Request &req, httplib::Response &res) {
            record(req);
            h(req, res);
        };
        svr.Get(pattern, recorded);
        svr.Post(pattern, recorded);
        svr.Put(pattern, recorded);
        svr.Delete(pattern, recorded);
        svr.Options(pattern, recorded);
    };

    all(R"(/page/utf8)", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(s(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>测试页</title></head>"
                                         "<body>中文页面 朱镕基</body></html>").toUtf8()),
                        "text/html; charset=utf-8");
    });
    all(R"(/page/gbk)", [](const httplib::Request &, httplib::Response &res) {
        // GBK is not one of Qt's built-in encodings, so asking for it by name needs a Qt built
        // with ICU.
        QStringEncoder gbk("GBK");
        const QByteArray b = gbk.encode(QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                                                       "content=\"text/html; charset=gbk\"></head>"
                                                       "<body>中文页面 朱镕基</body></html>"));
        res.set_content(s(b), "text/html; charset=gbk");
    });
    all(R"(/enc/gzip)", [](const httplib::Request &req, httplib::Response &res) {
        const QByteArray body = QStringLiteral("压缩的内容 gzip body").toUtf8();
        if (req.get_header_value(kAcceptEncoding).find("gzip") != std::string::npos) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(s(deflate_bytes(body, 15 + 16)), "text/plain; charset=utf-8");
        } else {
            res.set_content(s(body), "text/plain; charset=utf-8");
        }
    });
    all(R"(/enc/(deflate|zlib))", [](const httplib::Request &req, httplib::Response &res) {
        const QByteArray body = QStringLiteral("压缩的内容 deflate body").toUtf8();
        res.set_header("Content-Encoding", "deflate");
        // Both paths announce "deflate", so the client has to find out from the bytes whether a
        // zlib header is there.
        res.set_content(s(deflate_bytes(body, req.matches[1] == "zlib" ? 15 : -15)), "text/plain; charset=utf-8");
    });
    all(R"(/cookies)", [](const httplib::Request &req, httplib::Response &res) {
        const size_t n = req.get_param_value_count("set");
        // The headers are a multimap, so emplace keeps each cookie: set=a%3D1&set=b%3D2 gives the
        // two headers "a=1; Path=/" and "b=2; Path=/".
        for (size_t i = 0; i < n; ++i)
            res.headers.emplace("Set-Cookie", req.get_param_value("set", i) + "; Path=/");
        if (req.has_param("to")) {
            res.status = 302;
            res.set_header("Location", req.get_param_value("to"));
        }
        res.set_content("Cookie: " + req.get_header_value("Cookie"), "text/plain");
    });
    all(R"(/redirect)", [](const httplib::Request &req, httplib::Response &res) {
        res.status = req.has_param("code") ? std::stoi(req.get_param_value("code")) : 302;
        res.set_header("Location", req.get_param_value("to"));
        res.set_content("moved", "text/plain");
    });
    all(R"(/echo)", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(req.method + "\n" + req.body, "text/plain");
    });
    all(R"(/only-get)", [](const httplib::Request &req, httplib::Response &res) {
        if (req.method == "POST") {
            res.status = 405;
            res.set_content("Method Not Allowed", "text/plain");
        } else {
            res.set_content("GET ok", "text/plain");
        }
    });
    all(R"(/file/.*)", [this](const httplib::Request &req, httplib::Response &res) { serveFile(req, res); });
    all(R"(/status)", [](const httplib::Request &req, httplib::Response &res) {
        res.status = std::stoi(req.get_param_value("code"));
        res.set_content("status " + req.get_param_value("code"), "text/plain");
    });
    all(R"(/empty)", [](const httplib::Request &, httplib::Response &res) { res.set_content("", "text/plain"); });
    all(R"(/stall)", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(100000, "application/octet-stream",
                                 [this](size_t offset, size_t, httplib::DataSink &sink) {
                                     // The ten bytes and the wait belong to the same call.
                                     // Returning false then drops the connection with the body
                                     // unfinished. The 60 seconds bound the wait when nobody stops
                                     // the server.
                                     if (offset == 0)
                                         sink.write("0123456789", 10);
                                     const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                                     while (!stopping && std::chrono::steady_clock::now() < until)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     return false;
                                 });
    });
    all(R"(/cut)", [](const httplib::Request &, httplib::Response &res) {
        // The first call sends 300 bytes. The second arrives with offset 300 and returns false,
        // which closes the connection with 700 bytes still owed.
        res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset > 0)
                return false;
            const std::string part(300, 'x');
            sink.write(part.data(), part.size());
            return true;
        });
    });
    all(R"(/slow)", [this](const httplib::Request &req, httplib::Response &res) {
        const int n = req.has_param("n") ? std::stoi(req.get_param_value("n")) : 10;
        const int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 100;
        // The library calls the provider until n * 100 bytes are out, so it runs n times and
        // pauses before each piece, the first included. The defaults of 10 and 100 take about a
        // second.
        res.set_content_provider(size_t(n) * 100, "application/octet-stream",
                                 [this, ms](size_t, size_t, httplib::DataSink &sink) {
                                     // Waits until a fixed moment, not for a sum of short naps: on
                                     // a loaded machine every nap oversleeps, and the pace would drift.
                                     const auto until = std::chrono::steady_clock::now()
                                                        + std::chrono::milliseconds(ms);
                                     // Each nap is 5 ms or the time left, whichever is shorter.
                                     // The type is spelled out because the two durations differ
                                     // and std::min could not deduce one. Once stopping is set,
                                     // the remaining pieces go out without a pause.
                                     while (!stopping && std::chrono::steady_clock::now() < until)
                                         std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                                             std::chrono::milliseconds(5),
                                             until - std::chrono::steady_clock::now()));
                                     const std::string piece(100, 's');
                                     return sink.write(piece.data(), piece.size());
                                 });
    });
    all(R"(/bomb/(gzip|deflate))", [](const httplib::Request &req, httplib::Response &res) {
        const bool gzip = req.matches[1] == "gzip";
        res.set_header("Content-Encoding", gzip ? "gzip" : "deflate");
        res.set_content(s(bomb(gzip ? 15 + 16 : 15)), "text/html; charset=utf-8");
    });
    all(R"(/endless)", [this](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("text/html; charset=utf-8", [this](size_t, httplib::DataSink &sink) {
            const std::string chunk(65536, 'e');
            // One call writes until the server stops or a write fails because the client has gone.
            // Returning false ends the connection without the closing chunk.
            while (!stopping)
                if (!sink.write(chunk.data(), chunk.size()))
                    return false;
            return false;
        });
    });
    // Pages of the test's own, else a plain 404.
    all(R"(/.*)", [this](const httplib::Request &req, httplib::Response &res) {
        if (canned(req, res))
            return;
        res.status = 404;
        res.set_content("not found", "text/plain");
    });
}

// Answers from what the test has set and returns false when the path is unknown. A handler comes
// before a page of the same path, and the query string plays no part in the lookup.
bool HttpFixture::Impl::canned(const httplib::Request &req, httplib::Response &res)
{
    HttpFixture::Handler handler;
    {
        // The handler is copied under the lock but called without it. It may be slow, or call back
        // into the fixture, and taking this mutex twice on one thread would deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        handler = handlers.value(QByteArray::fromStdString(req.path));
    }
    if (handler) {
        RecordedRequest rec;
        if (current)
            rec = *current;
        rec.body = QByteArray::fromStdString(req.body);
        const CannedPage page = handler(rec);
        res.status = page.status;
        for (const auto &h : page.headers)
            res.headers.emplace(s(h.first), s(h.second));
        // A dropped reply announces at least 100 bytes, so that even an empty page has something
        // missing, and sends none of them: the client gets the status and headers and then a
        // closed connection.
        if (page.drop)
            res.set_content_provider(size_t(qMax<qsizetype>(page.body.size(), 100)), s(page.contentType),
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
        else
            res.set_content(s(page.body), s(page.contentType));
        return true;
    }
    // The lock stays until the end because the iterator points into the shared map and failFirst
    // is counted down there. A value of 2 gives two empty 200 replies, and the third request gets
    // the page.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = pages.find(QByteArray::fromStdString(req.path));
    if (it == pages.end())
        return false;
    if (it->failFirst > 0) {
        --it->failFirst;
        res.status = 200;
        res.set_content("", "text/plain");
        return true;
    }
    res.status = it->status;
    for (const auto &h : it->headers)
        res.headers.emplace(s(h.first), s(h.second));
    res.set_content(s(it->body), s(it->contentType));
    return true;
}

void HttpFixture::Impl::serveFile(const httplib::Request &req, httplib::Response &res)
{
    const qint64 size = req.has_param("size") ? std::stoll(req.get_param_value("size")) : 1000;
    const std::string type = req.has_param("type") ? req.get_param_value("type") : "application/octet-stream";
    if (req.has_param("cd"))
        res.set_header("Content-Disposition", "attachment; filename=\"" + req.get_param_value("cd") + "\"");
    const QByteArray payload = file_payload(size);
    const std::string range = req.get_header_value(kRange);
    // rfind with position 0 tests whether the text starts with "bytes=". Any other unit gets the
    // whole file with status 200.
    if (!range.empty() && !req.has_param("norange") && range.rfind("bytes=", 0) == 0) {
        // rangefrom: a server that answers another range than the one asked for.
        const qint64 from = req.has_param("rangefrom") ? std::stoll(req.get_param_value("rangefrom"))
                                                        : std::stoll(range.substr(6));
        // An offset equal to the size already lies past the last byte: with size 1000,
        // "bytes=1000-" gives 416, while "bytes=990-" gives 206 with "bytes 990-999/1000" and ten
        // bytes.
        if (from >= size) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            res.set_content("", "text/plain");
            return;
        }
        res.status = 206;
        res.set_header("Content-Range",
                       "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
        res.set_content(s(payload.mid(from)), type);
        return;
    }
    res.set_content(s(payload), type);
}

HttpFixture::HttpFixture() : d(new Impl) {}

// The thread has to be joined before Impl goes, since destroying a joinable std::thread ends the
// process.
HttpFixture::~HttpFixture() { stop(); }

bool HttpFixture::start(const QString &certFile, const QString &keyFile)
{
    return start_on(QStringLiteral("127.0.0.1"), certFile, keyFile);
}

// Starts the server on a port the system picks, over TLS when a certificate is given. A running
// server is stopped first. Records, pages and handlers outlive a restart, while the routes are
// installed anew on each new server. Returns false if the server cannot be set up, as with an
// unusable certificate, or the host cannot be bound.
bool HttpFixture::start_on(const QString &host, const QString &certFile, const QString &keyFile)
{
    stop();
    d->host = host;
    d->stopping = false;
    if (!certFile.isEmpty()) {
        d->server.reset(new httplib::SSLServer(certFile.toLocal8Bit().constData(), keyFile.toLocal8Bit().constData()));
        d->tls = true;
    } else {
        d->server.reset(new httplib::Server);
        d->tls = false;
    }
    if (!d->server->is_valid())
        return false;
    d->install();
    // Binding comes before the thread starts, so the port is known when this method returns.
    d->port = d->server->bind_to_any_port(host.toStdString());
    if (d->port <= 0)
        return false;
    // The thread holds a plain pointer, which stays valid because stop() joins the thread before
    // it frees the server.
    httplib::Server *svr = d->server.get();
    d->thread = std::thread([svr] { svr->listen_after_bind(); });
    // Waits for the accept loop, so that a caller's first request or stop() does not meet a server
    // that has not begun.
    while (!d->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The order matters. The flag goes first so that replies in progress leave their loops; otherwise
// the join could wait up to 60 seconds for a stalled one. The server is freed last, after its
// thread has ended. A second call does nothing.
void HttpFixture::stop()
{
    if (!d->server)
        return;
    d->stopping = true;
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
    d->port = 0;
}

int HttpFixture::port() const { return d->port; }
bool HttpFixture::tls() const { return d->tls; }

QString HttpFixture::url(const QString &path) const
{
    // An IPv6 address needs brackets, or its colons would run into the port: "::1" becomes
    // "[::1]".
    const QString host = d->host.contains(QLatin1Char(':')) ? QLatin1Char('[') + d->host + QLatin1Char(']') : d->host;
    // The path goes in last, because a later arg() would take an escape in it, such as %20, for a
    // place marker.
    return QStringLiteral("%1://%2:%3%4").arg(d->tls ? "https" : "http", host).arg(d->port).arg(path);
}

// Returns a copy made under the lock, so the caller can walk it while new requests arrive.
QList<RecordedRequest> HttpFixture::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->records;
}

QList<RecordedRequest> HttpFixture::requestsTo(const QByteArray &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : requests())
        if (r.path() == path)
            out.append(r);
    return out;
}

void HttpFixture::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->records.clear();
}

// Replaces an earlier page of the same path, along with what was left of its failFirst count.
void HttpFixture::setPage(const QByteArray &path, const CannedPage &page)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->pages.insert(path, page);
}

// The handler runs on a server thread, so what it captures must outlive the server and be guarded
// if the test uses it too.
void HttpFixture::setHandler(const QByteArray &path, Handler handler)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->handlers.insert(path, std::move(handler));
}

// ---- raw replies ----------------------------------------------------------------------------

struct RawHttpServer::Impl : LoopbackListener {
    QList<RecordedRequest> records;
    QMap<QByteArray, QList<RawPiece>> replies;

    void serve(int client);
};

namespace {

// send may take just part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a client that has gone into an error return instead of a signal that would end the test
// process.
bool raw_send(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    size_t n = size_t(bytes.size());
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

} // namespace

// Handles one request per connection: read, record, send the pieces, close. It owns the socket and
// closes it on both ways out.
void RawHttpServer::Impl::serve(int client)
{
    QByteArray in;
    char buf[16384];
    // Appends what has arrived and returns false on a stop, an error, a closed connection or two
    // seconds of silence, so a quiet client cannot hold the loops below.
    auto readmore = [&]() {
        pollfd p{client, POLLIN, 0};
        if (stopping || ::poll(&p, 1, 2000) <= 0)
            return false;
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        in.append(buf, qsizetype(n));
        return true;
    };
    while (!in.contains("\r\n\r\n") && in.size() < 65536)
        if (!readmore())
            break;
    const qsizetype end = in.indexOf("\r\n\r\n");
    // Without a complete header block, within about 64 KB, the connection is closed with no reply
    // and no record.
    if (end < 0) {
        ::close(client);
        return;
    }
    RecordedRequest rec;
    const QList<QByteArray> lines = in.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    rec.method = first.value(0);
    rec.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            rec.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing header converts to 0, and then no body is awaited.
    const qint64 length = rec.header("Content-Length").toLongLong();
    // The body starts 4 bytes after end. With end at 100 and a length of 20, reading goes on until
    // 124 bytes are in; if the client stops early, the shorter body is recorded.
    while (in.size() - end - 4 < length && readmore()) {
    }
    rec.body = in.mid(end + 4, length);
    QList<RawPiece> pieces;
    {
        // The pieces are copied under the lock, so the pauses and sends below do not hold up the
        // test thread.
        std::lock_guard<std::mutex> lock(mutex);
        records.append(rec);
        const auto it = replies.constFind(rec.path());
        if (it != replies.cend())
            pieces = *it;
    }
    // An empty list set for a path counts as no reply and gives this 404 too.
    if (pieces.isEmpty())
        pieces = {{"HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nnot found"}};
    for (const RawPiece &piece : pieces) {
        // The pause comes before the piece, in short naps so that a stop cuts it short.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(piece.pauseMs);
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stopping || !raw_send(client, piece.bytes))
            break;
    }
    // The reply ends with the connection: the client sees the close right after the last piece.
    ::shutdown(client, SHUT_WR);
    // Reads off what the client still sends, until it closes or is silent for 200 ms. Closing a
    // socket with unread input makes TCP send a reset, which could cost the client the end of the
    // reply.
    pollfd p{client, POLLIN, 0};
    while (!stopping && ::poll(&p, 1, 200) > 0 && ::recv(client, buf, sizeof buf, 0) > 0) {
    }
    ::close(client);
}

RawHttpServer::RawHttpServer() : d(new Impl) {}
RawHttpServer::~RawHttpServer() { stop(); }

bool RawHttpServer::start()
{
    Impl *impl = d.get();
    return d->listen([impl](int client) { impl->serve(client); });
}

void RawHttpServer::stop() { d->close(); }

int RawHttpServer::port() const { return d->port; }

QString RawHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path);
}

void RawHttpServer::setReply(const QByteArray &path, const QList<RawPiece> &pieces)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->replies.insert(path, pieces);
}

QList<RecordedRequest> RawHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->records;
}

QList<RecordedRequest> RawHttpServer::requestsTo(const QByteArray &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : requests())
        if (r.path() == path)
            out.append(r);
    return out;
}

void RawHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->records.clear();
}

// Has the openssl tool write a self-signed certificate and its key into dir. The addresses are in
// subjectAltName because TLS clients match the host against it. The two output paths are set on
// success alone.
bool make_certificate(const QString &dir, QString *certFile, QString *keyFile)
{
    const QString cert = QDir(dir).filePath(QStringLiteral("fixture-cert.pem"));
    const QString key = QDir(dir).filePath(QStringLiteral("fixture-key.pem"));
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key,
             "-out", cert});
    // waitForFinished also returns false when the tool could not be started.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    *certFile = cert;
    *keyFile = key;
    return true;
}

} // namespace peers
