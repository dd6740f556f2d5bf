/*
 * Gives the test suites their working folders, direct access to SQLite files, a controlled
 * environment and captured error output. The folder helpers build on each other:
 * use_fresh_program_folder() copies a fixed set of files, then points the program at the copy and
 * opens its databases there. The SQLite helpers open a connection under a random name and remove
 * it again, so they do not collide with connections already open.
 */
#include "testsupport.h"
#include "core/appdir.h"
#include "core/dm.h"
#include "core/sqldb.h"
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace testsupport {

QString source_dir() { return QStringLiteral(WH_SOURCE_DIR); }
QString program_dir() { return QStringLiteral(WH_PROGRAM_DIR); }

// Settings and logs are skipped even when named in only, so a copy starts without traces of
// earlier runs. The first file that cannot be copied ends the work with false; those already
// copied stay.
bool copy_program_folder(const QString &dir, const QStringList &only)
{
    QDir src(program_dir());
    QDir().mkpath(dir);
    const QStringList names = only.isEmpty() ? src.entryList(QDir::Files) : only;
    for (const QString &n : names) {
        if (n.endsWith(QLatin1String(".ini")) || n.endsWith(QLatin1String(".log")))
            continue;
        // QFile::copy() refuses to overwrite an existing file.
        QFile::remove(dir + QLatin1Char('/') + n);
        if (!QFile::copy(src.filePath(n), dir + QLatin1Char('/') + n))
            return false;
        // A copy takes over the source's permissions, so a read-only build file would give a
        // database the tests cannot write to.
        QFile(dir + QLatin1Char('/') + n).setPermissions(QFile(src.filePath(n)).permissions() | QFile::WriteOwner);
    }
    return true;
}

bool use_fresh_program_folder(const QString &dir, bool withdata)
{
    if (!copy_program_folder(dir, {"qx.sdb", "data.sdb", "qxmain.sql", "welcome.html"}))
        return false;
    set_app_dir(dir);
    return db_openbase() && (!withdata || db_opendata());
}

bool sql_on_file(const QString &file, const QStringList &statements, QString *error)
{
    const QString conn = QStringLiteral("test-") + QUuid::createUuid().toString();
    bool ok = sql::open(conn, file, error);
    if (ok) {
        // d lives only in this block: removeDatabase() below must not run while a handle to the
        // connection exists.
        QSqlDatabase d = sql::db(conn);
        for (const QString &s : statements) {
            if (!sql::exec(d, s, {}, error)) {
                ok = false;
                break;
            }
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

bool exec_or_say(const QString &connection, const QString &statement, const QVariantMap &params)
{
    QString err;
    const bool ok = sql::exec(sql::db(connection), statement, params, &err);
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", qPrintable(statement), qPrintable(err));
    return ok;
}

QProcessEnvironment program_environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                          "ftp_proxy", "FTP_PROXY"})
        env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("*"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The values come back as one flat list: with 2 columns, row 3 starts at index 4. A file or query
// that fails gives an empty list, just like a query without rows.
QVariantList query_file(const QString &file, const QString &statement, int columns)
{
    const QString conn = QStringLiteral("test-") + QUuid::createUuid().toString();
    QVariantList out;
    if (sql::open(conn, file)) {
        {
            QSqlQuery q(sql::db(conn));
            if (sql::exec(q, statement))
                while (q.next())
                    for (int c = 0; c < columns; ++c)
                        out << q.value(c);
        }
        sql::close(conn);
    }
    QSqlDatabase::removeDatabase(conn);
    return out;
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_file(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(data) == data.size();
}

// Redirects descriptor 2 itself, so output that bypasses stdio is caught too. f runs in every
// case, but the result is empty where no temporary file can be opened or the platform is not Unix.
QString stderr_of(const std::function<void()> &f)
{
#ifdef Q_OS_UNIX
    // Text buffered earlier must reach the real standard error, not the file; the flush after f
    // likewise gets its text into the file before the descriptor is put back.
    std::fflush(stderr);
    QTemporaryFile file;
    if (!file.open()) {
        f();
        return {};
    }
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    file.seek(0);
    return QString::fromUtf8(file.readAll());
#else
    f();
    return {};
#endif
}

} // namespace testsupport
