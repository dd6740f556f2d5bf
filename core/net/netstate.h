#pragma once
#include <QList>
#include <QString>
#include <functional>

class TJclhttp;
class TJclftp;
class TJclsftp;

// Transfer state shared by every client: the main window's status text (panel 0 of its status
// bar) and progress bar, the registries of live clients, and what Stop and the watchdog do to them.

// The main window installs these; without them status and progress are only remembered.
using NetStatusSink = std::function<void(const QString &text)>;
using NetProgressSink = std::function<void(int percent)>;
void set_netstatus_sinks(NetStatusSink status, NetProgressSink progress);
void net_status(const QString &text);
void net_progress(int percent);
int net_lastprogress();
QString net_laststatus();

// Clients whose routine is running.  Each routine adds its own client on entry and takes it out
// (searching from the end) before it frees it; Stop, the watchdog and closing reach them here.
extern QList<TJclhttp *> *httpclients;
extern QList<TJclftp *> *ftpclients;
// The two long-lived upload clients of the main window (made by the first upload that needs one).
extern TJclftp *uploadftp;
extern TJclsftp *uploadsftp;
// Passive mode for the next FTP connection, shared by FTP downloads and uploads.
extern bool ftppassive;

// Makes the registries when they do not exist (the main window's creation; tests).
void net_init();
void http_register(TJclhttp *c);
void http_unregister(TJclhttp *c);
void ftp_register(TJclftp *c);
void ftp_unregister(TJclftp *c);

void netstate_begin();
void netstate_end();

// Closes every registered HTTP client; the clients stay registered and their routines fail.
void conn_closeall();
// At shut-down: takes every client out, closes (aborts) and frees it, frees the registry.
void conn_freeall();
void ftp_freeall();
// Aborts every registered FTP download and the shared FTP upload client, closes the shared SFTP
// upload client (Stop and the watchdog).
void abortall();
// What the watchdog does to a transfer that has been silent too long: marks it timed out,
// closes the HTTP clients, aborts the rest, restarts the idle count.
void net_watchdog();
// Frees the shared upload clients (closing of the main window).
void upload_freeall();
