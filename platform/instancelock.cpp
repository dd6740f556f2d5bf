#include "platform/instancelock.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <memory>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

QString instance_name(const QString &folder)
{
    QString n = folder;
    n.remove(QLatin1Char('/'));
    n.remove(QLatin1Char('\\'));
    return n;
}

static QByteArray instance_id(const QString &name)
{
    // The lock is one per user and folder: with the folder alone in the name, another local user's
    // copy of the same folder would keep the owner's from starting.  The user id keeps users'
    // copies apart; it is no guard, as any user may bind a name holding another user's id.
    // The name may be long and hold characters a file name cannot; its hash stands for it.
    QByteArray user;
#ifdef Q_OS_UNIX
    user = QByteArray::number(qulonglong(::getuid()));
#endif
    return "Wordharvest-" + user + '-'
           + QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
}

QString instance_lockpath(const QString &name)
{
    return QDir::tempPath() + QLatin1Char('/') + QString::fromLatin1(instance_id(name)) + QStringLiteral(".lock");
}

#ifdef Q_OS_LINUX
namespace {
// The lock is a socket bound to an address of the abstract namespace, named after the user and
// the folder.  That namespace has no owners or permissions: the name parts users, it does not
// shut anyone out.  Like a named mutex it is one for the whole machine, whatever the temporary folder
// of the process that asks (another session, a scheduled start), no file can be cleaned away
// from under it, and it goes with its process however that ends.  Answers the socket, or -1
// with errno.
int bind_instance(const QString &name)
{
    const QByteArray id = instance_id(name);
    sockaddr_un a;
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, id.constData(), size_t(id.size()));   // sun_path[0] stays 0
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&a), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + id.size()))
        != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}
} // namespace
#endif

static bool acquire_lockfile(const QString &name)
{
    // Kept for the life of the process; a lock left by a dead process is taken over.
    static std::unique_ptr<QLockFile> lock;
    if (lock && lock->isLocked())
        return true;
    auto l = std::make_unique<QLockFile>(instance_lockpath(name));
    l->setStaleLockTime(0);
    if (!l->tryLock(0))
        return false;
    lock = std::move(l);
    return true;
}

bool instance_acquire(const QString &name)
{
#ifdef Q_OS_LINUX
    // Kept open for the life of the process; not handed to the programs it starts.
    static int held = -1;
    if (held >= 0)
        return true;
    held = bind_instance(name);
    if (held >= 0)
        return true;
    if (errno == EADDRINUSE)
        return false;
    // No socket to be had here: the lock file is the next best thing.
#endif
    return acquire_lockfile(name);
}

bool instance_running(const QString &name)
{
#ifdef Q_OS_LINUX
    const int fd = bind_instance(name);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    if (errno == EADDRINUSE)
        return true;
#endif
    QLockFile probe(instance_lockpath(name));
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0))
        return true;
    probe.unlock();
    return false;
}
