#include "platform/instancelock.h"
#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <memory>

QString instance_name(const QString &folder)
{
    QString n = folder;
    n.remove(QLatin1Char('/'));
    n.remove(QLatin1Char('\\'));
    return n;
}

QString instance_lockpath(const QString &name)
{
    // The name may be long and hold characters a file name cannot; its hash names the lock.
    const QByteArray h = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir::tempPath() + QStringLiteral("/Wordharvest-") + QString::fromLatin1(h) + QStringLiteral(".lock");
}

bool instance_acquire(const QString &name)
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
