// Writing a big transaction's pages before its commit: nothing becomes durable early, a process
// killed in between leaves the file as it was, and a write that cannot be done now leaves the
// commit to do it.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/sqldb.h"
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString kConn = QStringLiteral("writer");

bool fill(const QSqlDatabase &db, int from, int rows)
{
    for (int i = from; i < from + rows; ++i)
        if (!sql::exec(db, QStringLiteral("insert into t(h, v) values(:h, :v)"),
                       {{QStringLiteral(":h"), (i * 2654435761u) & 0x7fffffff},
                        {QStringLiteral(":v"), QStringLiteral("row %1").arg(i)}}))
            return false;
    return true;
}

qint64 count(const QString &file)
{
    sql::open(QStringLiteral("check"), file);
    const qint64 n = sql::scalar(sql::db(QStringLiteral("check")), QStringLiteral("select count(*) from t")).toLongLong();
    const QString ok = sql::scalar(sql::db(QStringLiteral("check")), QStringLiteral("pragma integrity_check")).toString();
    sql::close(QStringLiteral("check"));
    return ok == QLatin1String("ok") ? n : -1;
}
} // namespace

class TstSqlWrite : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString file;

private slots:
    void init()
    {
        file = tmp.filePath(QStringLiteral("t.sdb"));
        for (const char *end : {"", "-journal", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(end));
        QVERIFY(sql::open(kConn, file));
        const QSqlDatabase db = sql::db(kConn);
        QVERIFY(sql::exec(db, QStringLiteral("create table t(id integer primary key, h integer, v text)")));
        QVERIFY(sql::exec(db, QStringLiteral("create index t_h on t(h)")));
        QVERIFY(sql::exec(db, QStringLiteral("BEGIN")));
        QVERIFY(fill(db, 0, 20000));
        QVERIFY(sql::exec(db, QStringLiteral("COMMIT")));
        sql::close(kConn);
    }

    // A child process opens the file, stores rows in one transaction, has their pages written,
    // and then ends as a killed program does (no commit, no clean-up) or commits first.
    void killedBetweenWriteAndCommit_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::addColumn<qint64>("rows");
        QTest::newRow("killed before the commit") << false << qint64(20000);
        QTest::newRow("committed") << true << qint64(30000);
    }
    void killedBetweenWriteAndCommit()
    {
        QFETCH(bool, commit);
        QFETCH(qint64, rows);
        const qint64 before = QFileInfo(file).size();
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (!sql::open(kConn, file))
                _exit(2);
            const QSqlDatabase db = sql::db(kConn);
            if (!sql::exec(db, QStringLiteral("BEGIN IMMEDIATE")) || !fill(db, 20000, 10000))
                _exit(3);
            if (!sql::write_pending(db))
                _exit(4);
            // The pages are in the file now, with the rollback journal that undoes them.
            if (QFileInfo(file).size() <= before || !QFileInfo::exists(file + QStringLiteral("-journal")))
                _exit(5);
            if (commit && !sql::exec(db, QStringLiteral("COMMIT")))
                _exit(6);
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(count(file), rows);
    }

    // Another connection reads the file: the pages cannot be written yet, the transaction stays
    // open, and the commit stores every row once the reader is done.
    void readerDefersTheWriting()
    {
        QVERIFY(sql::open(kConn, file));
        const QSqlDatabase db = sql::db(kConn);
        QVERIFY(sql::open(QStringLiteral("reader"), file));
        const QSqlDatabase reader = sql::db(QStringLiteral("reader"));
        QVERIFY(sql::exec(reader, QStringLiteral("BEGIN")));
        QCOMPARE(sql::scalar(reader, QStringLiteral("select count(*) from t")).toInt(), 20000);
        QVERIFY(sql::exec(db, QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(fill(db, 20000, 10000));
        QVERIFY(!sql::write_pending(db));
        QVERIFY(sql::in_transaction(db));
        QCOMPARE(sql::scalar(reader, QStringLiteral("select count(*) from t")).toInt(), 20000);
        QVERIFY(sql::exec(reader, QStringLiteral("COMMIT")));
        sql::close(QStringLiteral("reader"));
        QVERIFY(sql::exec(db, QStringLiteral("COMMIT")));
        sql::close(kConn);
        QCOMPARE(count(file), qint64(30000));
    }

    // The article database as the program opens it: every commit is in the file's log and synced
    // when it returns, so a program killed right after it keeps it; the next opening takes the
    // log in.
    void articleCommitsSurviveAKill()
    {
        QTemporaryDir dir;
        set_app_dir(dir.path() + QLatin1Char('/'));
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(sql::db(TDM::data_connection()), QStringLiteral("create table t(id integer primary key, h integer, v text)")));
        sql::close(TDM::data_connection());
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (!db_opendata())
                _exit(2);
            for (int i = 0; i < 50; ++i)
                if (!sql::exec(sql::db(TDM::data_connection()), QStringLiteral("insert into t(h, v) values(:h, 'x')"),
                               {{QStringLiteral(":h"), i}}))
                    _exit(3);
            _exit(QFileInfo::exists(dir.filePath(QStringLiteral("data.sdb-wal"))) ? 0 : 4);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(db_opendata());
        const QSqlDatabase db = sql::db(TDM::data_connection());
        QCOMPARE(sql::scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(sql::scalar(db, QStringLiteral("PRAGMA synchronous")).toInt(), 2);
        QCOMPARE(sql::scalar(db, QStringLiteral("select count(*) from t")).toInt(), 50);
        QCOMPARE(sql::scalar(db, QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        sql::close(TDM::data_connection());
    }

    // A big transaction committed in steps lets the caller in before each step, stores every
    // row, and leaves the log copied into the file, without the log's own limit being changed.
    void commitInSteps_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("rollback journal") << false;
        QTest::newRow("write-ahead log") << true;
    }
    void commitInSteps()
    {
        QFETCH(bool, wal);
        QVERIFY(sql::open(kConn, file));
        QSqlDatabase db = sql::db(kConn);
        if (wal)
            QCOMPARE(sql::scalar(db, QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
        const qint64 before = QFileInfo(file).size();
        QVERIFY(sql::exec(db, QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(fill(db, 20000, 10000));
        int calls = 0;
        QVERIFY(sql::commit_in_steps(db, [&] { ++calls; }));
        QCOMPARE(calls, wal ? 4 : 3);
        QVERIFY(!sql::in_transaction(db));
        QCOMPARE(sql::scalar(db, QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(), 1000);
        // The file itself holds the new rows once the copy has ended (a log not copied would
        // leave it as it was).
        sql::checkpoint_wait();
        QVERIFY(QFileInfo(file).size() > before);
        sql::close(kConn);
        QCOMPARE(count(file), qint64(30000));
    }

    // Big commits one after another, each starting a log copy while the last may still run, with
    // reads and small writes of the program in between: every commit is seen at once, and when
    // the connection closes the file holds every row and no log is left.
    void commitsWhileTheLogIsCopied()
    {
        QVERIFY(sql::open(kConn, file));
        QSqlDatabase db = sql::db(kConn);
        QCOMPARE(sql::scalar(db, QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
        qint64 rows = 20000;
        for (int round = 0; round < 6; ++round) {
            QVERIFY(sql::exec(db, QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(fill(db, int(rows), 5000));
            QVERIFY(sql::commit_in_steps(db, [] {}));
            rows += 5000;
            QCOMPARE(sql::scalar(db, QStringLiteral("select count(*) from t")).toLongLong(), rows);
            QVERIFY(fill(db, int(rows), 1));
            ++rows;
        }
        sql::close(kConn);
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
        QCOMPARE(count(file), rows);
    }
};

QTEST_GUILESS_MAIN(TstSqlWrite)
#include "tst_sqlwrite.moc"
