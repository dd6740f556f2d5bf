/*
 * Keeps the run flags and the waits that let a stop get through. run_start and run_stop flip the
 * flags, while delay and run_aside keep handling window events, so a handler can raise stopflag
 * during the wait. The flags are plain variables, so work on another thread hears of a stop
 * through the atomic given to run_aside.
 */
#include "core/runstate.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

bool stopflag = false;
bool workflag = false;
bool automode = false;
bool netflag = false;
bool timeoutflag = false;
int idlecount = 0;
// The values a settings table without rows leaves in place.
int trycount = 2;
int nettimeout = 60;
QString curplanid;
int articledelay = 0;
bool letfinish = false;

bool transfer_halted() { return (stopflag && !letfinish) || timeoutflag; }

std::function<void(bool)> setbusycursor_hook;

void run_start()
{
    stopflag = false;
    workflag = true;
}

void run_stop()
{
    stopflag = true;
    workflag = false;
    if (setbusycursor_hook)
        setbusycursor_hook(false);
}

// With flag false nothing changes; with true the job is marked ended, but stopflag keeps its
// value.
bool run_stopped(bool flag)
{
    if (!flag)
        return false;
    workflag = false;
    if (setbusycursor_hook)
        setbusycursor_hook(false);
    return true;
}

void delay(int ms)
{
    // Zero or less still handles pending events once, even when stopflag is set.
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !stopflag) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
}

namespace {
qint64 coarse_ms()
{
#if defined(CLOCK_MONOTONIC_COARSE)
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#else
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}
} // namespace

void pump_events()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    static qint64 next = 0;
    const qint64 now = coarse_ms();
    if (now < next)
        return;
    // Set before the events are handled, so a handler that calls back in here returns at once. A
    // pump at 1000 ms makes calls up to 1049 return early.
    next = now + 50;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void run_aside(const std::function<void()> &work, std::atomic<bool> *stopped)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::mutex lock;
    std::condition_variable woken;
    bool done = false;
    std::thread worker([&] {
        work();
        const std::lock_guard<std::mutex> g(lock);
        done = true;
        woken.notify_all();
    });
    // A Stop left over from an earlier run is no request to end this work.
    const bool before = stopflag;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(lock);
            woken.wait_for(g, std::chrono::milliseconds(5), [&] { return done; });
            if (done)
                break;
        }
        pump_events();
        // This only passes the request on; the loop still waits until work returns.
        if (stopped && !before && stopflag)
            *stopped = true;
    }
    // The worker uses this function's locals by reference, so it must have finished before they
    // go.
    worker.join();
}
