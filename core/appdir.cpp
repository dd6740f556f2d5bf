/*
 * Keeps the program folder in one static string, which app_dir fills on first use and set_app_dir
 * replaces, and restricts private files to their owner.
 */
#include "core/appdir.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

static QString g_appdir;

QString app_dir()
{
    if (g_appdir.isEmpty()) {
        QString d = QCoreApplication::applicationDirPath();
        if (d.isEmpty())
            d = QDir::currentPath();
        g_appdir = QDir::fromNativeSeparators(d);
        if (!g_appdir.endsWith('/'))
            g_appdir += '/';
    }
    return g_appdir;
}

void set_app_dir(const QString &dir)
{
    // An empty dir stays empty, so the next app_dir call works the folder out again.
    g_appdir = QDir::fromNativeSeparators(dir);
    if (!g_appdir.isEmpty() && !g_appdir.endsWith('/'))
        g_appdir += '/';
}

bool file_keepprivate(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // Made with the narrow rights from the start, so that no one can open it in between.
    const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    // The mask only takes rights away: 0644 becomes 0600, while 0400 has no group or other bits
    // and skips the call.
    if (ok && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, st.st_mode & 0700) == 0;
    ::close(fd);
    return ok;
#else
    QFile f(path);
    // Opening for writing creates the missing file; an existing one is never opened, so its
    // content stays.
    if (!f.exists() && !f.open(QIODevice::WriteOnly))
        return false;
    return true;
#endif
}
