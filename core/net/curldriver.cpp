#include "core/net/curldriver.h"
#include "core/net/trust.h"
#include "core/runstate.h"
#include <QCoreApplication>
#include <QSet>
#include <mutex>
#include <vector>
#ifdef Q_OS_WIN
#include <winsock2.h>
#define WH_SHUT_BOTH SD_BOTH
#else
#include <sys/socket.h>
#define WH_SHUT_BOTH SHUT_RDWR
#endif

void curl_global_once()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// When the transfer loop last passed the window's events: one clock for every client, so that
// a run of short requests does not pass them once per request.  GUI thread only.
static QElapsedTimer &pump_clock()
{
    static QElapsedTimer clock;
    return clock;
}

// Multi handles of one-shot clients between two calls: a multi handle costs a socket pair (its
// wake-up), made and freed again for every page otherwise.  They hold no connection (every
// transfer of such a client closes its own), only libcurl's name cache.  Easy handles are not
// kept: see reset().  GUI thread only; a client that is running keeps its own.
namespace {
struct ParkedHandles {
    static constexpr size_t kMax = 2;
    std::vector<CURLM *> multis;
    ~ParkedHandles()
    {
        for (CURLM *m : multis)
            curl_multi_cleanup(m);
    }
};

ParkedHandles &parked()
{
    static ParkedHandles p;
    return p;
}

// Clients freed by an event handler while libcurl was inside a call with their handles.
QSet<const void *> &gone_clients()
{
    static QSet<const void *> s;
    return s;
}
} // namespace

TNetClient::TNetClient() { curl_global_once(); }

TNetClient::~TNetClient()
{
    if (m_run) {
        // Freed by an event handler in the middle of its transfer.
        m_run->alive = false;
        if (m_run->incall) {
            // libcurl is still inside its call with these handles: perform() frees them once
            // it returns, and the callbacks that may still come leave this client alone.
            m_run->multi = m_multi;
            m_run->easy = m_easy;
            m_multi = nullptr;
            m_easy = nullptr;
            gone_clients().insert(this);
            return;
        }
        dropHandles();
    } else {
        releaseHandles();
    }
}

bool TNetClient::gone(const void *p)
{
    const QSet<const void *> &g = gone_clients();
    return !g.isEmpty() && g.contains(p);
}

CURL *TNetClient::easy()
{
    if (!m_easy)
        reset();
    return m_easy;
}

void TNetClient::reset()
{
    ParkedHandles &p = parked();
    if (!m_multi) {
        if (m_oneshot && !p.multis.empty()) {
            m_multi = p.multis.back();
            p.multis.pop_back();
        } else {
            m_multi = curl_multi_init();
        }
    }
    // An easy handle that read an HTTP reply keeps a pointer to the last header of that reply,
    // which the next transfer frees: a reply whose first header line is a folded continuation
    // is then joined to freed memory inside libcurl (a broken or hostile server crashes the
    // program).  A reset does not clear it, so every HTTP transfer (every hop of a redirect)
    // takes a fresh handle; the file clients, which speak no HTTP, keep theirs.
    CURL *e = m_easy;
    if (e && m_oneshot) {
        trust_forget(e);
        curl_easy_cleanup(e);
        e = m_easy = nullptr;
    }
    if (e)
        curl_easy_reset(e);
    else
        e = m_easy = curl_easy_init();
    trust_forget(e); // a host check armed for an earlier request of this handle
    if (m_oneshot) {
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &TNetClient::xferinfo);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
#if LIBCURL_VERSION_NUM >= 0x075000
    if (m_quiet) {
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &TNetClient::prereqcb);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    } else
#endif
    {
        curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &TNetClient::debugcb);
        curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(e, CURLOPT_VERBOSE, 1L); // feeds debugcb: commands and headers count as movement
    }
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errbuf);
    // Replies nobody asked for (headers of a question, a listing) go nowhere, not to stdout.
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TNetClient::discard);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &TNetClient::replyline);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, m_protocols);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, m_protocols);
    setNoProxy();
}

void TNetClient::setNoProxy()
{
    // An empty proxy and "*" for no-proxy: the environment's proxy variables must not leak in.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    curl_easy_setopt(m_easy, CURLOPT_NOPROXY, "*");
}

void TNetClient::freeHandles(CURLM *multi, CURL *easy, curl_socket_t sock)
{
    // A connection kept for the next request ends here.  libcurl would first say goodbye to an
    // FTP server (QUIT) and wait for its answer inside the cleanup, for minutes and with no
    // event passed, when the server holds the answer back (or still owes the reply of an aborted
    // transfer).  With its socket shut, that goodbye fails at once.
    if (sock == CURL_SOCKET_BAD && multi && easy)
        curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &sock);
    if (multi && sock != CURL_SOCKET_BAD)
        shutdown(sock, WH_SHUT_BOTH);
    if (easy) {
        if (multi)
            curl_multi_remove_handle(multi, easy);
        trust_forget(easy); // a later handle may get the same address
        curl_easy_cleanup(easy);
    }
    if (multi)
        curl_multi_cleanup(multi);
}

void TNetClient::dropHandles()
{
    freeHandles(m_multi, m_easy, m_sock);
    m_easy = nullptr;
    m_multi = nullptr;
    m_sock = CURL_SOCKET_BAD;
}

void TNetClient::releaseHandles()
{
    ParkedHandles &p = parked();
    if (!m_oneshot || m_busy || p.multis.size() >= ParkedHandles::kMax) {
        dropHandles();
        return;
    }
    if (m_easy) {
        if (m_multi)
            curl_multi_remove_handle(m_multi, m_easy);
        trust_forget(m_easy);
        curl_easy_cleanup(m_easy); // never handed on (see reset())
        m_easy = nullptr;
    }
    if (m_multi) {
        p.multis.push_back(m_multi);
        m_multi = nullptr;
    }
    m_sock = CURL_SOCKET_BAD;
}

void TNetClient::noteMove()
{
    m_lastmove.restart();
    onBytesMoved();
}

void TNetClient::Abort()
{
    if (m_busy)
        m_abort = true;
}

void TNetClient::Close()
{
    if (m_busy) {
        m_abort = true;
        m_close = true;
    } else {
        releaseHandles();
    }
}

size_t TNetClient::discard(char *, size_t size, size_t n, void *) { return size * n; }

size_t TNetClient::replyline(char *, size_t size, size_t n, void *p)
{
    if (gone(p))
        return 0;
    auto *c = static_cast<TNetClient *>(p);
    const Run *run = c->m_run;
    if (run && run->incall && !run->pumping && run->callclock.elapsed() >= kLongCallMs && pumpInsideCall(c))
        return 0; // ends the transfer
    return size * n;
}

void TNetClient::onProgress(qint64, qint64, qint64, qint64) {}

int TNetClient::xferinfo(void *p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    if (gone(p))
        return 1;
    auto *c = static_cast<TNetClient *>(p);
    if (c->m_abort)
        return 1;
    if (dlnow != c->m_dlnow || ulnow != c->m_ulnow) {
        c->m_dlnow = dlnow;
        c->m_ulnow = ulnow;
        c->noteMove();
        c->onProgress(dltotal, dlnow, ultotal, ulnow);
    }
    const Run *run = c->m_run;
    if (run && run->incall && !run->pumping && run->callclock.elapsed() >= kLongCallMs)
        return pumpInsideCall(c) ? 1 : 0;
    return c->m_abort ? 1 : 0;
}

bool TNetClient::pumpInsideCall(TNetClient *c)
{
    // libcurl is inside one of its own waits (the FTP reply after a file's bytes, a goodbye):
    // it calls here about once a second.  Nothing may call into this handle now; an event
    // handler that aborts or closes this client only sets its flags, and the end of the
    // transfer is this callback's answer.
    Run *run = c->m_run;
    const qint64 since = pump_clock().isValid() ? pump_clock().elapsed() : kPumpEveryMs;
    if (since >= kPumpEveryMs && QCoreApplication::instance()) {
        run->pumping = true;
        pump_clock().start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        run->pumping = false;
        if (!run->alive)
            return true; // freed by an event handler: c is gone
    }
    if (c->m_abort || transfer_halted()) {
        c->m_abort = true;
        c->m_aborted = true;
        return true;
    }
    return false;
}

int TNetClient::debugcb(CURL *, curl_infotype type, char *data, size_t size, void *p)
{
    if (gone(p))
        return 0;
    auto *c = static_cast<TNetClient *>(p);
    switch (type) {
    case CURLINFO_HEADER_OUT:
        c->noteMove();
        c->onCommandSent(QByteArray(data, qsizetype(size)));
        break;
    case CURLINFO_HEADER_IN:
    case CURLINFO_SSL_DATA_IN:
    case CURLINFO_SSL_DATA_OUT:
        c->m_lastmove.restart();
        break;
    default:
        break;
    }
    return 0;
}

int TNetClient::prereqcb(void *p, char *, char *, int, int)
{
    if (gone(p))
        return CURL_PREREQFUNC_ABORT;
    auto *c = static_cast<TNetClient *>(p);
    c->noteMove();
    c->onCommandSent(QByteArray());
    return c->m_abort ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

CURLcode TNetClient::perform()
{
    // Asked again from an event passed while this client's own transfer waits: libcurl must not
    // be handed the handle it is using.
    if (m_run)
        return CURLE_RECURSIVE_API_CALL;
    CURL *const handle = easy();
    Run run;
    m_run = &run;
    m_busy = true;
    m_abort = m_close = m_timedout = m_aborted = false;
    m_dlnow = m_ulnow = 0;
    m_sock = CURL_SOCKET_BAD; // libcurl may close or replace the connection in this transfer
    m_errbuf[0] = 0;
    m_lastmove.start();
    // The scheme list is set by reset(), the only place that clears the handle's options.
    if (Timeout > 0) {
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedFloor);
        // libcurl measures the rate once a second: a window of a few seconds at least, so that a
        // transfer that merely starts slowly is not taken for a dripping one.
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, long(qMax(3, Timeout / 1000)));
    }
    CURLcode result = CURLE_OK;
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        trust_forget(handle);
        m_busy = false;
        m_run = nullptr;
        m_lastcode = CURLE_FAILED_INIT;
        m_lasterror = QStringLiteral("cannot start the transfer");
        return m_lastcode;
    }
    bool done = false;
    int grace = -1; // passes left for an abort to end the transfer through the progress callback
    while (!done) {
        int running = 0;
        run.incall = true;
        run.callclock.start();
        const CURLMcode mc = curl_multi_perform(m_multi, &running);
        run.incall = false;
        if (!run.alive) {
            // Freed by an event passed from inside that call: the handles are free to go now.
            gone_clients().remove(this);
            freeHandles(run.multi, run.easy, CURL_SOCKET_BAD);
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (mc != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(m_multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (grace < 0) {
            if (m_abort || transfer_halted()) {
                m_abort = true;
                m_aborted = true;
                grace = 40;
            } else if (Timeout > 0 && m_lastmove.elapsed() > Timeout) {
                m_abort = true;
                m_timedout = true;
                grace = 40;
            }
        } else if (--grace <= 0) {
            // The protocol is in a state where libcurl does not ask for progress: drop it.
            result = m_timedout ? CURLE_OPERATION_TIMEDOUT : CURLE_ABORTED_BY_CALLBACK;
            curl_multi_remove_handle(m_multi, m_easy);
            dropHandles();
            break;
        }
        if (grace >= 0) {
            curl_multi_poll(m_multi, nullptr, 0, 1, nullptr);
            continue;
        }
        // The sockets are waited on until the next pass of the window's events is due; a reply
        // that comes earlier ends the wait at once.  Events are passed every kPumpEveryMs while
        // a transfer waits, not after every socket event: a loopback request is over in a few
        // passes, and each pass of the events lays out and paints whatever the transfer's
        // status changed.
        const qint64 since = pump_clock().isValid() ? pump_clock().elapsed() : kPumpEveryMs;
        if (since < kPumpEveryMs) {
            curl_multi_poll(m_multi, nullptr, 0, int(kPumpEveryMs - since), nullptr);
            continue;
        }
        if (QCoreApplication::instance()) {
            pump_clock().start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!run.alive)
                return CURLE_ABORTED_BY_CALLBACK; // freed by an event handler
        }
        pump_clock().start();
        curl_multi_poll(m_multi, nullptr, 0, kPumpEveryMs, nullptr);
    }
    m_run = nullptr;
    if (m_easy && m_multi) {
        // The kept connection's socket, for freeHandles: libcurl names it only now, while the
        // handle is still in its multi handle.
        curl_easy_getinfo(m_easy, CURLINFO_ACTIVESOCKET, &m_sock);
        curl_multi_remove_handle(m_multi, m_easy);
    }
    // Ended from a reply line (replyline): libcurl calls that a write error.
    if (result == CURLE_WRITE_ERROR && m_aborted)
        result = CURLE_ABORTED_BY_CALLBACK;
    if (result == CURLE_ABORTED_BY_CALLBACK && m_timedout)
        result = CURLE_OPERATION_TIMEDOUT;
    if (result == CURLE_OPERATION_TIMEDOUT)
        m_timedout = true; // also libcurl's own cut of a transfer below the speed floor
    trust_done(handle, result);
    m_busy = false;
    m_lastcode = result;
    m_lasterror = result == CURLE_OK ? QString()
                  : m_errbuf[0] ? QString::fromLocal8Bit(m_errbuf)
                                : QString::fromLatin1(curl_easy_strerror(result));
    if (m_close)
        dropHandles();
    m_abort = m_close = false;
    return result;
}
