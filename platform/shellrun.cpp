/*
 * Starts a program with its parameters and, if asked, waits for it and answers its exit code.
 * Windows goes through the shell, other systems through QProcess. 65535 reports a failed start,
 * and 0 a start that was not waited for.
 */
#include "platform/shellrun.h"
#include "platform/cmdline.h"
#include <QtGlobal>
#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#else
#include <QFileInfo>
#include <QProcess>
#endif

int shell_run(const QString &file, const QString &parameters, bool show, bool wait)
{
    const QStringList names = cmdline_split(file);
    // Only the first part of file names the program; any further parts are dropped.
    if (names.isEmpty())
        return 65535;
#ifdef Q_OS_WIN
    const std::wstring f = names.first().toStdWString();
    const std::wstring p = parameters.toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = f.c_str();
    info.lpParameters = p.c_str();
    info.nShow = show ? SW_SHOWNORMAL : SW_HIDE;
    if (!ShellExecuteExW(&info))
        return 65535;
    int code = 0;
    // The shell may succeed without giving a process, for instance when a running program takes
    // over the request; the answer is then 0.
    if (info.hProcess) {
        DWORD exitcode = 0;
        if (wait && WaitForSingleObject(info.hProcess, INFINITE) == WAIT_OBJECT_0
            && GetExitCodeProcess(info.hProcess, &exitcode))
            code = int(exitcode);
        CloseHandle(info.hProcess);
    }
    return code;
#else
    Q_UNUSED(show);
    const QString program = names.first();
    const QStringList args = cmdline_split(parameters);
    const QString dir = QFileInfo(program).absolutePath();
    if (!wait) {
        // Detached: the started program outlives this process, which is the point of a restart.
        return QProcess::startDetached(program, args, dir) ? 0 : 65535;
    }
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForStarted())
        return 65535;
    // -1 waits without limit; the default would give up after 30 seconds. A program that crashed
    // has no usable exit code and answers 65535.
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 65535;
#endif
}
