// Build tool: makes the fresh databases of the program folder from the schema scripts.
// mkdb <qxmain.sql> <base-row.sql> <datasdb.sql> <program folder>
#include "core/sqldb.h"
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

static QString read_text(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Builds one database from nothing, running the scripts in the order given and stopping at the
// first that fails. A script that is missing or empty counts as failed, since read_text() returns
// an empty string for both. The connection is closed on each way out after opening because the
// next call uses the same name.
static bool make(const QString &file, const QStringList &scripts)
{
    QFile::remove(file);
    QString error;
    if (!sql::open(QStringLiteral("mkdb"), file, &error)) {
        std::fprintf(stderr, "mkdb: %s: %s\n", qPrintable(file), qPrintable(error));
        return false;
    }
    for (const QString &s : scripts) {
        const QString text = read_text(s);
        if (text.isEmpty() || !sql::run_script(sql::db(QStringLiteral("mkdb")), text, &error)) {
            std::fprintf(stderr, "mkdb: %s: %s\n", qPrintable(s), qPrintable(error));
            sql::close(QStringLiteral("mkdb"));
            return false;
        }
    }
    sql::close(QStringLiteral("mkdb"));
    return true;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Four arguments plus the program's own name.
    if (a.size() != 5) {
        std::fprintf(stderr, "usage: mkdb qxmain.sql base-row.sql datasdb.sql folder\n");
        return 2;
    }
    const QString dir = a[4] + QLatin1Char('/');
    // The order matters: the schema script creates the tables that the base row script fills.
    if (!make(dir + QStringLiteral("qx.sdb"), {a[1], a[2]}))
        return 1;
    if (!make(dir + QStringLiteral("data.sdb"), {a[3]}))
        return 1;
    return 0;
}
