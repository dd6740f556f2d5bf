#include "core/schema.h"
#include "core/appdir.h"
#include "core/datasdb_script.h"
#include "core/dm.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/text.h"
#include "core/version.h"
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

int productver = 30000;

static const char *const kTables[] = {"base", "glist", "plan", "rule_c", "rule_key", "rule_post"};

static QString drop_old(const QString &t)
{
    return QStringLiteral("DROP TABLE IF EXISTS \"main\".\"_%1_old\";").arg(t);
}

static void carry_sequence(const QSqlDatabase &d, const QString &t)
{
    const QString old = QStringLiteral("_%1_old").arg(t);
    const sql::Params p{{QStringLiteral(":t"), t}, {QStringLiteral(":old"), old}};
    sql::exec(d, QStringLiteral("UPDATE sqlite_sequence SET seq=(SELECT seq FROM sqlite_sequence WHERE name=:old) "
                                "WHERE name=:t AND seq<(SELECT seq FROM sqlite_sequence WHERE name=:old)"), p);
    sql::exec(d, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :t, seq FROM sqlite_sequence "
                                "WHERE name=:old AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name=:t)"), p);
}

bool db_checkver()
{
    db_openbase();
    QSqlDatabase d = sql::db(TDM::base_connection());
    QString softver;
    bool row = false;
    {
        QSqlQuery q(d);
        if (sql::exec(q, QStringLiteral("select * from base")) && q.next()) {
            row = true;
            // Blanks around the version (a hand-edited row) do not make it another version.
            softver = trim32(var_text(q.record().value(QStringLiteral("softver"))));
            productver = var_int(q.record().value(QStringLiteral("productver")));
        }
    }
    if (row && !softver.isEmpty() && ver_compare(kSoftVer, softver) <= 0)
        return true;
    QString error;
    return db_upgrade(d, error);
}

bool db_checkdata(const QSqlDatabase &db)
{
    // An index on a large table takes a while to build; it is built once and then exists.
    return sql::run_script(db, QString::fromUtf8(kDatasdbScript));
}

bool table_copysql(const QSqlDatabase &d, const QString &table, QString &statement)
{
    const QString old = QStringLiteral("_%1_old").arg(table);
    QSqlQuery q(d);
    if (!sql::exec(q, QStringLiteral("select * from \"%1\" limit 1").arg(old)))
        return false;
    const QSqlRecord r = q.record();
    // The names come from the file being upgraded, which may be an imported one: a name that
    // is not a plain word is quoted, so that a name is only ever a name.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    QStringList cols;
    for (int i = 0; i < r.count(); ++i) {
        QString name = r.fieldName(i).toLower();
        if (!plain.match(name).hasMatch())
            name = QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        cols << name;
    }
    const QString list = cols.join(QLatin1Char(','));
    statement = QStringLiteral("INSERT INTO \"main\".\"%1\" (%2) SELECT %2 FROM \"%3\";").arg(table, list, old);
    return true;
}

bool db_upgrade(const QSqlDatabase &cdb, QString &error)
{
    QSqlDatabase d = cdb;
    bool ok = false;
    if (!d.isOpen() && !d.open()) {
        error = QStringLiteral("无法打开数据库");
        return false;
    }
    sql::register_functions(d);
    QSqlQuery tx(d);
    if (!tx.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        error = QStringLiteral("无法开始数据库事务");
        return false;
    }
    do {
        QString rename;
        for (const char *t : kTables) {
            const QString name = QLatin1String(t);
            rename += drop_old(name) + QLatin1Char('\n');
            rename += QStringLiteral("ALTER TABLE \"main\".\"%1\" RENAME TO \"_%1_old\";\n").arg(name);
        }
        if (!sql::run_script(d, rename, &error)) {
            error = QStringLiteral("无法改名原数据表：") + error;
            break;
        }
        QFile f(app_dir() + QStringLiteral("qxmain.sql"));
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("无法读取升级脚本qxmain.sql");
            break;
        }
        const QString schema = QString::fromUtf8(f.readAll());
        if (sql::split_script(schema).isEmpty()) {
            error = QStringLiteral("升级脚本qxmain.sql为空");
            break;
        }
        if (!sql::run_script(d, schema, &error)) {
            error = QStringLiteral("执行升级脚本qxmain.sql失败：") + error;
            break;
        }
        QString copy;
        bool built = true;
        for (const char *t : kTables) {
            QString stmt;
            if (!table_copysql(d, QLatin1String(t), stmt)) {
                error = QStringLiteral("无法读取原数据表%1").arg(QLatin1String(t));
                built = false;
                break;
            }
            copy += stmt + QLatin1Char('\n');
        }
        if (!built)
            break;
        copy += QStringLiteral("UPDATE \"base\" SET softver='%1';").arg(kSoftVer);
        if (!sql::run_script(d, copy, &error)) {
            error = QStringLiteral("复制原数据失败：") + error;
            break;
        }
        // Copying with explicit ids would set each key counter to the largest id left, so a
        // deleted newest plan's id (and its daily counters in the settings file) could be
        // handed out again: carry the old counters over.
        for (const char *t : kTables)
            carry_sequence(d, QLatin1String(t));
        // The old copies go inside the transaction, so a committed upgrade leaves none.
        QString drops;
        for (const char *t : kTables)
            drops += drop_old(QLatin1String(t)) + QLatin1Char('\n');
        if (!sql::run_script(d, drops, &error)) {
            error = QStringLiteral("无法删除原数据表：") + error;
            break;
        }
        ok = tx.exec(QStringLiteral("COMMIT"));
        if (!ok)
            error = QStringLiteral("提交数据库事务失败");
    } while (false);
    if (!ok) {
        QSqlQuery rb(d);
        rb.exec(QStringLiteral("ROLLBACK"));
    }
    QString drops;
    for (const char *t : kTables)
        drops += drop_old(QLatin1String(t)) + QLatin1Char('\n');
    QString ignored;
    sql::run_script(d, drops, &ignored);
    return ok;
}
