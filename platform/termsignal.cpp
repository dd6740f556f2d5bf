/*
 * Turns a termination signal into an ordinary call from the event loop. The signal handler only
 * writes a byte into a socket pair; a notifier on the other end reads it and runs the callback
 * there. Outside Unix the callback is dropped.
 */
#include "platform/termsignal.h"
#include <QCoreApplication>
#include <QSocketNotifier>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
static int g_fds[2] = {-1, -1};

static void on_signal(int)
{
    // Only async-signal-safe calls such as write may run here, so the callback has to wait for the
    // event loop.
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &c, 1);
}
#endif

void on_termination(std::function<void()> handler)
{
#ifdef Q_OS_UNIX
    if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_fds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_fds[1], &c, 1);
        if (handler)
            handler();
    });
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
#else
    (void)handler;
#endif
}
