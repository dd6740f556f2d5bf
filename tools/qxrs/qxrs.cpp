// The restart program: waits until the program that started it has ended, then starts
// it again with its command line and the extra argument ("/auto" in automatic mode).
// Arguments: mode, process id, the quoted command line, the product key, the extra argument.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#ifndef _WIN32
#include <sys/types.h>
#endif

static bool process_alive(qint64 pid)
{
#ifdef _WIN32
    Q_UNUSED(pid);
    return false;
#else
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
#endif
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || args.at(4) != QLatin1String("ze3voru"))
        return 1;
    const qint64 pid = args.at(2).toLongLong();
    QElapsedTimer t;
    t.start();
    while (process_alive(pid) && t.elapsed() < 60000)
        QThread::msleep(200);
    QStringList command = QProcess::splitCommand(args.at(3));
    if (command.isEmpty())
        return 1;
    const QString program = command.takeFirst();
    if (args.size() > 5 && !args.at(5).isEmpty() && !command.contains(args.at(5), Qt::CaseInsensitive))
        command << args.at(5);
    return QProcess::startDetached(program, command, QFileInfo(program).absolutePath()) ? 0 : 1;
}
