#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <curl/curl.h>

// The one place where libcurl transfers run.  A client owns a multi handle (which keeps its
// connections between requests) and one easy handle; perform() drives the easy handle on the
// GUI thread: perform, wait on the sockets, pump Qt events every few milliseconds, check for
// stop, time-out and abort.  While it waits, Stop and the watchdog run and may abort or close
// this very client.
class TNetClient {
public:
    TNetClient();
    virtual ~TNetClient();
    TNetClient(const TNetClient &) = delete;
    TNetClient &operator=(const TNetClient &) = delete;

    // Milliseconds without any byte moving (connecting, commands, data) before a transfer is
    // cut.  A slow transfer that keeps moving is never cut.
    int Timeout = 60000;

    // A transfer runs right now.
    bool Busy() const { return m_busy; }
    // Ends the running transfer (no-op when idle); safe inside event handlers.
    virtual void Abort();
    // Ends the running transfer and drops the connections.
    virtual void Close();

    // The outcome of the last perform().
    CURLcode LastCode() const { return m_lastcode; }
    QString LastError() const { return m_lasterror; }
    // The last transfer was cut because nothing moved for Timeout ms.
    bool TimedOut() const { return m_timedout; }
    // The last transfer was ended by Abort/Close, stopflag or timeoutflag.
    bool Aborted() const { return m_aborted; }

    // A transfer whose rate stays below this many bytes a second for the whole Timeout (three
    // seconds at least) is cut
    // (TimedOut() then answers true): a server that drips a byte now and then never holds the
    // one thread that runs every plan.
    static constexpr long kLowSpeedFloor = 100;
    // While a transfer waits, the window's events are passed at least this often (milliseconds),
    // so that Stop, the watchdog's tick and repaints run inside it.
    static constexpr int kPumpEveryMs = 10;
    // libcurl waits for some replies inside one call (the FTP server's reply after a file's bytes,
    // for one): once a call has run this long, the events are passed from its progress calls
    // (about once a second in such a wait), and Stop and the watchdog end it from there.
    static constexpr int kLongCallMs = 100;

protected:
    // The easy handle, made on demand; reset() clears its options for a new request and
    // sets those every request has (progress, signals, buffers).
    CURL *easy();
    void reset();
    // Runs the request set on easy(); never throws.
    CURLcode perform();
    // Proxy settings that never fall back to the environment's proxy variables.
    void setNoProxy();
    // The schemes this client may speak, for the request and for every redirect, as libcurl's
    // comma-separated list ("http,https" unless the client says otherwise).  Whatever address
    // a page or a server names, no other scheme (file, dict, gopher, ...) is ever opened.
    void setProtocols(const char *list) { m_protocols = list; }

    // Hooks for the clients' events.  bytesMoved: something was sent or received.
    virtual void onProgress(qint64 dltotal, qint64 dlnow, qint64 ultotal, qint64 ulnow);
    virtual void onBytesMoved() {}
    // A line of the protocol conversation (FTP command sent; header in/out).
    virtual void onCommandSent(const QByteArray &) {}

    void dropHandles();
    // For libcurl's callbacks: the client behind p was freed by an event handler while libcurl,
    // still inside its call, may call back once more; the callback must then do nothing.
    static bool gone(const void *p);
    void noteMove();
    // For clients whose connections must not outlive a transfer (the HTTP client of one call):
    // every transfer closes its connection, and the handles, cleared, go to the next such client
    // when this one is done, instead of being made and freed again for every call.
    void setOneShotConnections() { m_oneshot = true; }
    // For clients that need of the conversation only the moment a request goes out (the HTTP
    // client): onCommandSent then comes once per transfer, with an empty line, and libcurl does
    // not format a line of text for each of its steps.  The client notes the replies' arrival
    // itself (noteReply).
    void setRequestEventOnly() { m_quiet = true; }
    void noteReply() { m_lastmove.restart(); }

private:
    static int xferinfo(void *p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
    static size_t discard(char *, size_t size, size_t n, void *);
    // A line of the server's reply (FTP), taken nowhere; in a long call of libcurl's, such as a
    // final reply that comes line by line, it is where the events are passed and the wait ended.
    static size_t replyline(char *, size_t size, size_t n, void *p);
    static int debugcb(CURL *, curl_infotype type, char *data, size_t size, void *p);
    static int prereqcb(void *p, char *, char *, int, int);
    // Passes the window's events from inside libcurl's long call; true when the transfer must end.
    static bool pumpInsideCall(TNetClient *c);
    // Frees a pair of handles without waiting for the server's goodbye.  sock: the socket of the
    // connection the handles keep, when known (libcurl tells it only while easy is in multi).
    static void freeHandles(CURLM *multi, CURL *easy, curl_socket_t sock);

    // Frees the handles, or parks them for the next client when they are clean.
    void releaseHandles();

    CURLM *m_multi = nullptr;
    bool m_oneshot = false;
    bool m_quiet = false;
    CURL *m_easy = nullptr;
    // The socket of the connection libcurl kept after the last transfer (CURL_SOCKET_BAD: none).
    curl_socket_t m_sock = CURL_SOCKET_BAD;
    bool m_busy = false;
    bool m_abort = false;
    bool m_close = false;
    bool m_timedout = false;
    bool m_aborted = false;
    // The perform() under way: what its frame needs to know when an event handler frees this
    // client while perform() waits (the handles, when libcurl still holds them, are freed by
    // perform() after libcurl returns).
    struct Run {
        bool alive = true;
        bool incall = false; // inside curl_multi_perform
        bool pumping = false;
        QElapsedTimer callclock;
        CURLM *multi = nullptr;
        CURL *easy = nullptr;
    };
    Run *m_run = nullptr;
    const char *m_protocols = "http,https";
    qint64 m_dlnow = 0, m_ulnow = 0;
    QElapsedTimer m_lastmove;
    CURLcode m_lastcode = CURLE_OK;
    QString m_lasterror;
    char m_errbuf[CURL_ERROR_SIZE] = {};
};

// libcurl is set up once per process.
void curl_global_once();
