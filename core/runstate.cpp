#include "core/runstate.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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
