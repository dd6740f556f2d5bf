// The restart program.  Its command line:
//   mode  process-id  "quoted command line of the program"  product-key  "extra argument"
// Mode 0 asks for a restart: wait until the process has ended, then start the program again
// with its command line and the extra argument ("/auto" in automatic mode) when the command
// line lacks it.  Modes 1 and 2 report an update on the server; this build has no product
// package to install, so they end at once.
// With QXRS_RECORD set in its environment it first writes its own process id and the
// arguments it received, one per line, into that file.
#include "platform/cmdline.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#endif

// The version mark the update check reads from this file (see platform/fileversion.h);
// external linkage keeps it in the binary although nothing here reads it.
extern const char qxrs_version_mark[];
const char qxrs_version_mark[] = "\x01WH-FileVersion:" QXRS_VERSION;

static bool process_alive(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef _WIN32
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h)
        return false;
    const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

static void record(const QStringList &args)
{
    const QString path = qEnvironmentVariable("QXRS_RECORD");
    if (path.isEmpty())
        return;
    QFile f(path + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    for (const QString &a : args.mid(1))
        text += a.toUtf8() + '\n';
    f.write(text);
    f.close();
    // Renamed into place so that a reader never sees half of it.
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".part"), path);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    record(args);
    if (args.size() < 5 || args.at(4).isEmpty())
        return 1;
    bool ok = false;
    const int mode = args.at(1).toInt(&ok);
    if (!ok || mode != 0)
        return ok ? 0 : 1;
    const qint64 pid = args.at(2).toLongLong();
    // The program ends right after starting this one; a program that hangs while closing is
    // not waited for forever (a second copy is then refused by the program itself).
    QDeadlineTimer limit(120000);
    while (process_alive(pid) && !limit.hasExpired())
        QThread::msleep(100);
    QStringList command = cmdline_split(args.at(3));
    if (command.isEmpty())
        return 1;
    const QString program = command.takeFirst();
    const QString extra = args.size() > 5 ? args.at(5) : QString();
    if (!extra.isEmpty() && !command.contains(extra, Qt::CaseInsensitive))
        command << extra;
    return QProcess::startDetached(program, command, QFileInfo(program).absolutePath()) ? 0 : 1;
}
