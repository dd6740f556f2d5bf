#include "core/files.h"
#include <QDir>
#include <QFileInfo>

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
