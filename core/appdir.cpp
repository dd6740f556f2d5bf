#include "core/appdir.h"
#include <QCoreApplication>
#include <QDir>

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
    g_appdir = QDir::fromNativeSeparators(dir);
    if (!g_appdir.isEmpty() && !g_appdir.endsWith('/'))
        g_appdir += '/';
}
