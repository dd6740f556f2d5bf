#include "core/files.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString filename_encode(const QString &text)
{
    static const QString unsafe = QStringLiteral("\"*/:<>?\\|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (unsafe.contains(c))
            out += QLatin1Char('%') + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool filename_valid(const QString &name)
{
    if (name.trimmed().isEmpty() || name.size() > 250)
        return false;
    static const QString bad = QStringLiteral("\"*:<>?|");
    for (const QChar c : name)
        if (bad.contains(c))
            return false;
    return true;
}

QString filename_noext(const QString &name)
{
    const QString trimmed = name.trimmed();
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? trimmed.left(dot) : trimmed;
}

bool dir_ensure(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

bool file_copy(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.exists() || in.size() <= 0 || !in.open(QIODevice::ReadOnly))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(block) != block.size())
            return false;
    }
    return out.flush() && in.error() == QFileDevice::NoError;
}

void files_delete(const QString &mask)
{
    // By full path: the process's current folder stays where it is.
    const QFileInfo fi(mask);
    const QDir dir = fi.dir();
    const QFileInfoList found = dir.entryInfoList({fi.fileName()}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : found)
        QFile::remove(f.absoluteFilePath());
}

qint64 file_size(const QString &name)
{
    // The name may hold wildcards: the first entry it finds counts.
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        const QFileInfo fi(name);
        const QFileInfoList found = QDir(fi.path()).entryInfoList({fi.fileName()}, QDir::Files | QDir::Hidden);
        return found.isEmpty() ? -1 : found.first().size();
    }
    const QFileInfo fi(name);
    return fi.exists() && fi.isFile() ? fi.size() : -1;
}
