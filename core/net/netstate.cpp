/*
 * Keeps process-wide transfer state: the last status and progress, two lists of running clients
 * and two shared upload clients. A routine registers its client on entry and unregisters it before
 * freeing it; in between, the stop functions reach it through the list. Closing or aborting leaves
 * the lists intact, while the freeall functions delete the clients and null the pointers, which
 * the other functions test before use.
 */
#include "core/net/netstate.h"
#include "core/net/jclftp.h"
#include "core/net/jclhttp.h"
#include "core/runstate.h"

namespace {
NetStatusSink g_status;
NetProgressSink g_progress;
QString g_laststatus;
int g_lastprogress = 0;
} // namespace

QList<TJclhttp *> *httpclients = nullptr;
QList<TJclftp *> *ftpclients = nullptr;
TJclftp *uploadftp = nullptr;
TJclsftp *uploadsftp = nullptr;
bool ftppassive = true;

void set_netstatus_sinks(NetStatusSink status, NetProgressSink progress)
{
    g_status = std::move(status);
    g_progress = std::move(progress);
}

void net_status(const QString &text)
{
    // Stored before the sink runs, so a sink that calls net_laststatus already gets the new text.
    g_laststatus = text;
    if (g_status)
        g_status(text);
}

void net_progress(int percent)
{
    // Out-of-range values are clamped, so 130 is kept and shown as 100, and -5 as 0.
    g_lastprogress = qBound(0, percent, 100);
    if (g_progress)
        g_progress(g_lastprogress);
}

int net_lastprogress() { return g_lastprogress; }
QString net_laststatus() { return g_laststatus; }

void net_init()
{
    if (!httpclients)
        httpclients = new QList<TJclhttp *>;
    if (!ftpclients)
        ftpclients = new QList<TJclftp *>;
}

void http_register(TJclhttp *c)
{
    net_init();
    httpclients->append(c);
}

void http_unregister(TJclhttp *c)
{
    if (!httpclients)
        return;
    // A client that is not listed gives -1 and nothing is removed.
    const int i = int(httpclients->lastIndexOf(c));
    if (i >= 0)
        httpclients->removeAt(i);
}

void ftp_register(TJclftp *c)
{
    net_init();
    ftpclients->append(c);
}

void ftp_unregister(TJclftp *c)
{
    if (!ftpclients)
        return;
    const int i = int(ftpclients->lastIndexOf(c));
    if (i >= 0)
        ftpclients->removeAt(i);
}

void netstate_begin()
{
    idlecount = 0;
    netflag = true;
    timeoutflag = false;
}

void netstate_end()
{
    idlecount = 0;
    netflag = false;
    timeoutflag = false;
}

void conn_closeall()
{
    if (!httpclients)
        return;
    // The clients stay registered: their routines see the transfer fail and free them.
    for (int i = int(httpclients->size()) - 1; i >= 0; --i) {
        // value() gives null for an index past the end, so a list that shrinks during the loop is
        // harmless.
        TJclhttp *c = httpclients->value(i);
        if (c && c->Connected())
            c->Close();
    }
}

void conn_freeall()
{
    if (!httpclients)
        return;
    while (!httpclients->isEmpty()) {
        // Taken out before the delete, so the list never holds a freed pointer.
        TJclhttp *c = httpclients->takeLast();
        if (c) {
            c->Close();
            delete c;
        }
    }
    delete httpclients;
    httpclients = nullptr;
}

void ftp_freeall()
{
    if (!ftpclients)
        return;
    while (!ftpclients->isEmpty()) {
        TJclftp *c = ftpclients->takeLast();
        if (c) {
            c->Abort();
            delete c;
        }
    }
    delete ftpclients;
    ftpclients = nullptr;
}

void abortall()
{
    if (ftpclients)
        for (int i = int(ftpclients->size()) - 1; i >= 0; --i)
            if (TJclftp *c = ftpclients->value(i); c && c->Busy())
                c->Abort();
    if (uploadftp && uploadftp->Busy())
        uploadftp->Abort();
    // A connected SFTP session is closed even when idle, unlike the FTP clients, which must be
    // busy.
    if (uploadsftp && (uploadsftp->Busy() || uploadsftp->Connected()))
        uploadsftp->Close();
}

void net_watchdog()
{
    // Set before the closing, so a routine whose transfer then fails can already see the time-out.
    timeoutflag = true;
    conn_closeall();
    abortall();
    idlecount = 0;
}

void upload_freeall()
{
    delete uploadftp;
    uploadftp = nullptr;
    delete uploadsftp;
    uploadsftp = nullptr;
}
