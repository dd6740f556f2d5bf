// The data module, the settings row, run state, the SQL layer and the settings file.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/inifile.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/version.h"
#include "support/testsupport.h"
#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QtTest>

// The tests share one temporary folder, one TDM and the program's global settings. init() runs
// before each test and before each table row, copying the program files anew and resetting the
// globals. A test that changes the stored settings does so through sqlBase() or a connection first
// and calls base_load() afterwards, which carries the row into rdatabase, trycount and nettimeout.
class TstFoundation : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Made once in initTestCase() and kept for all tests; they get their connections through DM.
    TDM *dm = nullptr;

    // The folder stays the same for the whole run and only its files are renewed. set_app_dir()
    // points the program at it, so db_openbase() and base_load() work on the copies.
    void freshFolder()
    {
        QVERIFY(testsupport::copy_program_folder(tmp.path(), {"qx.sdb", "data.sdb", "qxmain.sql"}));
        set_app_dir(tmp.path());
    }
    // The program's own connection is closed first, so the statements run on a file it does not
    // hold, and the next base_load() has to open it again and see the change. A failing statement
    // ends only this helper; the calling test is marked failed but goes on.
    void sqlBase(const QStringList &statements)
    {
        sql::close(TDM::base_connection());
        QString err;
        QVERIFY2(testsupport::sql_on_file(tmp.filePath("qx.sdb"), statements, &err), qPrintable(err));
    }

private slots:
    void initTestCase()
    {
        // Before any settings are read, the fetch loops already have usable values.
        QCOMPARE(trycount, 2);
        // This has to be checked before the first base_load(), which overwrites both globals;
        // init() later resets them to the same two values.
        QCOMPARE(nettimeout, 60);
        dm = new TDM(this);
    }
    void init()
    {
        freshFolder();
        // base_load() keeps earlier values when the row is missing, so without this reset the
        // settings of one test would show up in the next.
        rdatabase = TRDATABASE();
        trycount = 2;
        nettimeout = 60;
        stopflag = workflag = false;
    }

    void freshDatabaseHasCurrentVersion()
    {
        QVERIFY(db_openbase());
        QCOMPARE(sql::scalar(DM->FConnbase(), "select softver from base").toString(), QString("3.0.13"));
        // Exactly one settings row; the case without a row is covered by the tests that delete it.
        QCOMPARE(sql::scalar(DM->FConnbase(), "select count(*) from base").toInt(), 1);
        QVERIFY(db_opendata());
        QCOMPARE(sql::scalar(DM->FconnData(), "select count(*) from list").toInt(), 0);
    }

    void freshRowLoadsDefaults()
    {
        base_load();
        QVERIFY(rdatabase.have);
        QCOMPARE(rdatabase.delaytime, 30);
        // trycount counts attempts, not retries: it is the stored trymax plus one.
        QCOMPARE(trycount, 2);
        QCOMPARE(nettimeout, 60);
        QCOMPARE(rdatabase.transruleyd, QString("errorCode=<%var%>result=<%content%>"));
        // A lone comma is the empty list. Each id is enclosed by commas, so looking for ",4,"
        // cannot hit 14.
        QCOMPARE(rdatabase.allautoplan, QString(","));
    }

    // The columns after the statement are what the globals must hold after loading. trymax is
    // first brought into 0 to 99 and then raised by one, so trycount lies between 1 and 100;
    // readtimeout is brought into 0 to 99999.
    void baseLoad_data()
    {
        QTest::addColumn<QString>("update");
        QTest::addColumn<int>("trycount");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("transrule");
        QTest::newRow("trymax 0 is one attempt") << "update base set trymax=0" << 1 << 60 << "errorCode=<%var%>result=<%content%>";
        QTest::newRow("trymax 3 is four") << "update base set trymax=3" << 4 << 60 << "errorCode=<%var%>result=<%content%>";
        // NULL is not read as 0, which would give one attempt and no time-out; it takes the
        // defaults 2 and 60.
        QTest::newRow("NULLs take defaults") << "update base set trymax=NULL, readtimeout=NULL, transruleyd=NULL" << 2 << 60
                                             << "errorCode=<%var%>result=<%content%>";
        QTest::newRow("stored values") << "update base set readtimeout=15, transruleyd='x=<%content%>'" << 2 << 15 << "x=<%content%>";
        QTest::newRow("empty rule gets default") << "update base set transruleyd=''" << 2 << 60 << "errorCode=<%var%>result=<%content%>";
        // Numbers the settings window cannot give (an imported or hand-edited row) stay inside its
        // ranges, retries 0 to 99 and time-out 0 to 99999 seconds.
        QTest::newRow("largest trymax") << "update base set trymax=2147483647" << 100 << 60 << "errorCode=<%var%>result=<%content%>";
        // -7 is raised to 0 retries, and the first attempt still counts, so the result is 1 and a
        // fetch loop runs at least once.
        QTest::newRow("negative trymax") << "update base set trymax=-7" << 1 << 60 << "errorCode=<%var%>result=<%content%>";
        // 99999999999 does not fit into 32 bits. It must be compared with the limit while still
        // wide, as cutting it to an int first would give an unrelated number.
        QTest::newRow("time-out beyond 32 bits") << "update base set readtimeout=99999999999" << 2 << 99999 << "errorCode=<%var%>result=<%content%>";
        QTest::newRow("negative time-out") << "update base set readtimeout=-30" << 2 << 0 << "errorCode=<%var%>result=<%content%>";
        // SQLite stores text in a number column if it cannot convert it. Such a value is treated
        // like NULL and takes the default, not 0.
        QTest::newRow("text in number columns") << "update base set trymax='x', readtimeout='abc'" << 2 << 60 << "errorCode=<%var%>result=<%content%>";
        // A number too long for 64 bits (twenty digits typed into a database browser) is stored as
        // a real one: it is as large as any, not a negative number.
        QTest::newRow("real beyond 64 bits") << "update base set trymax=1e20, readtimeout=99999999999999999999" << 100 << 99999 << "errorCode=<%var%>result=<%content%>";
        // The sign survives even where the value does not fit into 64 bits, so both land on the
        // lower end: 0 retries, which is one attempt, and 0 seconds.
        QTest::newRow("negative real beyond 64 bits") << "update base set trymax=-1e20, readtimeout=-1e20" << 1 << 0 << "errorCode=<%var%>result=<%content%>";
    }
    void baseLoad()
    {
        QFETCH(QString, update);
        QFETCH(int, trycount);
        QFETCH(int, timeout);
        QFETCH(QString, transrule);
        sqlBase({update});
        base_load();
        QVERIFY(rdatabase.have);
        // The local variable made by QFETCH hides the global of the same name; the leading "::"
        // reaches the one base_load() sets.
        QCOMPARE(::trycount, trycount);
        QCOMPARE(nettimeout, timeout);
        QCOMPARE(rdatabase.transruleyd, transrule);
    }

    void noRowKeepsDefaultsButRebuildsTimedPlans()
    {
        // Plan 5 is not timed, so it has to be missing from the list, while 4 and 9 appear in it.
        sqlBase({"delete from base", "insert into plan (id, name, istime) values (4, 'a', 1)",
                 "insert into plan (id, name, istime) values (5, 'b', 0)",
                 "insert into plan (id, name, istime) values (9, 'c', 1)"});
        base_load();
        // have reports only whether the settings row was found. The list of timed plans is built
        // from its own table and is filled regardless.
        QVERIFY(!rdatabase.have);
        QCOMPARE(trycount, 2);
        QCOMPARE(nettimeout, 60);
        QCOMPARE(rdatabase.allautoplan, QString(",4,9,"));
    }

    // The table holds no expected result: plan_load() reads the same row, and base_load() has to
    // agree with it, whichever way a value is judged.
    void timedPlansReadTheFlagAsThePlanLoaderDoes_data()
    {
        QTest::addColumn<QString>("stored"); // an SQL literal
        QTest::newRow("1") << "1";
        QTest::newRow("-1") << "-1";
        QTest::newRow("2") << "2";
        QTest::newRow("'True'") << "'True'";
        QTest::newRow("'true '") << "'true '";
        QTest::newRow("0") << "0";
        QTest::newRow("'False'") << "'False'";
        QTest::newRow("NULL") << "NULL";
        QTest::newRow("''") << "''";
    }
    void timedPlansReadTheFlagAsThePlanLoaderDoes()
    {
        QFETCH(QString, stored);
        // The literal is joined into the statement unbound, so that the quotes decide whether
        // SQLite gets a number, a text or NULL.
        sqlBase({"insert into plan (id, name, istime) values (6, 'a', " + stored + ")"});
        base_load();
        TRDataPlan p;
        plan_load(p, "6");
        // The plan loader's verdict on id 6 decides whether the list must be ",6," or empty.
        QCOMPARE(rdatabase.allautoplan, p.istime ? QString(",6,") : QString(","));
    }

    void rowGoneKeepsLastLoadedSettings()
    {
        sqlBase({"update base set trymax=4, readtimeout=20, delaytime=45, userAgent='UA'"});
        base_load();
        QVERIFY(rdatabase.have);
        // The row disappears between two loads. The second load clears have but must leave the
        // values of the first, so a running program does not fall back to the defaults.
        sqlBase({"delete from base"});
        base_load();
        QVERIFY(!rdatabase.have);
        QCOMPARE(rdatabase.delaytime, 45);
        QCOMPARE(rdatabase.userAgent, QString("UA"));
        // The stored trymax of 4 gives 5 attempts, and that survives the second load as well.
        QCOMPARE(trycount, 5);
        QCOMPARE(nettimeout, 20);
    }

    void lockOnlyForRealPassword_data()
    {
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<bool>("locked");
        QTest::newRow("empty") << "" << false;
        // A password of blanks only does not lock.
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("password") << "MTIz" << true;
    }
    void lockOnlyForRealPassword()
    {
        QFETCH(QString, pwd);
        QFETCH(bool, locked);
        sql::close(TDM::base_connection());
        QVERIFY(testsupport::sql_on_file(tmp.filePath("qx.sdb"), {}));
        QVERIFY(db_openbase());
        QVERIFY(sql::exec(DM->FConnbase(), "update base set lockpwd=:p", {{":p", pwd}}));
        // The order matters: base_load() brings the stored password into memory before
        // config_init() sets islock.
        base_load();
        config_init();
        QCOMPARE(rdataconfig.islock, locked);
        QCOMPARE(rdataconfig.inipathname, app_dir() + "Wordharvest.ini");
        QCOMPARE(rdataconfig.postsucceed, 0);
    }

    void versionCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        // The parts are compared as numbers: 11 is above 9, while as text "11" would sort before
        // "9".
        QTest::newRow("numeric parts") << "3.1.11" << "3.1.9" << 1;
        // The shorter version is filled up with zeros, so both are 3.0.0.0.
        QTest::newRow("missing parts are 0") << "3.0" << "3.0.0.0" << 0;
        QTest::newRow("older") << "3.0.9" << "3.0.13" << -1;
        // "13b" is no number, so the two are compared as text, where "3.0.13" is the beginning of
        // the longer one and therefore smaller.
        QTest::newRow("text fallback") << "3.0.13" << "3.0.13b" << -1;
        QTest::newRow("empty is text") << "3.0.13" << "" << 1;
        // Only the first four parts count, and the 9 and the 1 behind them are not looked at.
        QTest::newRow("fifth part ignored") << "1.2.3.4.9" << "1.2.3.4.1" << 0;
    }
    void versionCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(ver_compare(a, b), result);
    }

    void runStopped()
    {
        workflag = true;
        // The argument says whether the run is to stop. False changes nothing; true is handed back
        // and also clears workflag, so asking has a side effect.
        QVERIFY(!run_stopped(false));
        QVERIFY(workflag);
        QVERIFY(run_stopped(true));
        QVERIFY(!workflag);
        run_start();
        // run_start() and run_stop() set both flags in opposite ways, so a stop left from an
        // earlier run does not end the next one at once.
        QVERIFY(workflag && !stopflag);
        run_stop();
        QVERIFY(!workflag && stopflag);
    }

    void delayEndsOnStop()
    {
        stopflag = false;
        // The timer can fire only if delay() processes events while it waits; a plain sleep would
        // last the full 5 seconds.
        QTimer::singleShot(50, [] { stopflag = true; });
        QElapsedTimer t;
        t.start();
        delay(5000);
        // One second lies far above the 50 ms of the timer and far below the 5000 ms asked for, so
        // a slow machine does not fail the test.
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        // The flag has to be cleared, or the second delay would end at once and miss its 30 ms.
        stopflag = false;
        t.restart();
        delay(30);
        // Only the lower bound is checked, since a busy machine may wait longer.
        QVERIFY(t.elapsed() >= 30);
    }

    void nowIsRegistered()
    {
        QVERIFY(db_opendata());
        // SQLite has no now() of its own, so the query works only if opening the database
        // registers one on the connection.
        const QString v = sql::scalar(DM->FconnData(), "select now()").toString();
        QVERIFY2(QDateTime::fromString(v, "yyyy-MM-dd hh:mm:ss").isValid(), qPrintable(v));
    }

    // The article table grows without bound: the work query, the duplicate tests, the
    // article lists and the deletes must find their rows through an index, in id order.
    void articleQueriesUseIndexes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("work query of a plan") << "select * from list where planid=3  and actionflag=0 order by id ";
        QTest::newRow("work query without plan") << "select * from list where actionflag=0 order by id ";
        QTest::newRow("duplicate link in plan") << "select * from list where planid=3 and hashlink =5  limit 1";
        QTest::newRow("duplicate title") << "select * from list where hashtitle =5  limit 1";
        QTest::newRow("duplicate both") << "select * from list where hashlink =5 and hashtitle =6  limit 1";
        QTest::newRow("list first page") << "select * from list where postflag=0 order by id desc limit 100";
        QTest::newRow("list filtered by plan")
            << "select  * from list  where postflag=0  and planid = 3 and actionflag=0  order by id desc limit 100";
        QTest::newRow("list next page") << "select * from list  where postflag=1  and id<500 order by id desc limit 100";
        QTest::newRow("list count") << "select count(*) as rcount from list  where postflag=0 ";
        QTest::newRow("published rows of a plan") << "DELETE FROM list where postflag=1 and planid=3";
        // The inner select picks at most 2000 rows for one batch, and the plan has to show an
        // index for it as well as for the outer delete.
        QTest::newRow("batch clearing")
            << "delete from list where rowid IN (select rowid from list where postflag=0 limit 2000)";
        QTest::newRow("one article") << "select * from list where id=7";
    }
    void articleQueriesUseIndexes()
    {
        QFETCH(QString, query);
        QVERIFY(db_opendata());
        QSqlQuery q(DM->FconnData());
        QVERIFY(q.exec("EXPLAIN QUERY PLAN " + query));
        QString plan;
        // The fourth column of EXPLAIN QUERY PLAN is the readable text of a step; the lines are
        // joined so that the checks below see the whole plan.
        while (q.next())
            plan += q.value(3).toString() + "\n";
        // The two checks that follow look for words that must be absent and would pass on an empty
        // plan, so that case is ruled out first.
        QVERIFY2(!plan.isEmpty(), qPrintable(query));
        // SQLite writes "SCAN" for a walk through a whole table or a whole index, and "SEARCH"
        // where it jumps to the matching rows.
        QVERIFY2(!plan.contains("SCAN "), qPrintable(plan));
        // This step means a sort built at run time: the index did not deliver the rows in the
        // order of id.
        QVERIFY2(!plan.contains("TEMP B-TREE"), qPrintable(plan));
        sql::close(TDM::data_connection());
    }

    // A list run's duplicate test, in each of its forms, searches a hash index; by one hash it
    // reads the index alone (by both, the rows of one hash are read for the other).
    void duplicateTestsReadOnlyTheIndex_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("access");
        const QString conditions[] = {"hashlink =:link ", "hashtitle =:title ", "hashlink =:link and hashtitle =:title "};
        for (const QString &c : conditions) {
            // Only the third condition contains "and". It finds rows by one hash and has to open
            // them to compare the other, so the index does not cover it. The other two need only
            // the index, as id is the row number that an index entry carries.
            const QString access = c.contains("and") ? "USING INDEX list_hash" : "USING COVERING INDEX list_hash";
            QTest::newRow(qPrintable("all plans, " + c)) << "select id from list where " + c + " limit 1" << access;
            QTest::newRow(qPrintable("one plan, " + c))
                << "select id from list where planid=:planid and " + c + " limit 1" << access;
        }
    }
    void duplicateTestsReadOnlyTheIndex()
    {
        QFETCH(QString, query);
        QFETCH(QString, access);
        QVERIFY(db_opendata());
        QSqlQuery q(DM->FconnData());
        // All three values are passed for each form of the query, so sql::exec() has to accept a
        // value whose placeholder does not occur in the text.
        QVERIFY(sql::exec(q, "EXPLAIN QUERY PLAN " + query, {{":planid", 3}, {":link", 5}, {":title", 6}}));
        QString plan;
        while (q.next())
            plan += q.value(3).toString() + "\n";
        // One step: the search, nothing scanned or sorted besides.
        QVERIFY2(plan.startsWith("SEARCH list " + access) && plan.count("\n") == 1, qPrintable(plan));
        // Assigning an empty query releases the statement, so none is left open on the connection
        // when it is closed.
        q = QSqlQuery();
        sql::close(TDM::data_connection());
    }

    // A statement prepared once runs many times with its values bound (the ones not bound again
    // keep theirs); it fails as a query fails.
    void preparedStatement()
    {
        QVERIFY(db_openbase());
        const QSqlDatabase d = DM->FConnbase();
        QVERIFY(sql::exec(d, "create table t (n integer, s text unique)"));
        {
            sql::Statement insert(d, "insert into t (n, s) values (:n, :s)");
            QVERIFY(insert.isValid());
            // Bound once and never again: the four inserts below all have to store it. The value
            // needs more than 32 bits, so a cut to int would show.
            insert.bind(":n", qint64(5000000000));
            // A text that would break a pasted statement, a Chinese one, a null string and an
            // empty one. The null string must be stored as NULL, the empty one as text.
            const QStringList texts = {"x'); drop table t; --", "第二", QString(), ""};
            for (const QString &s : texts) {
                insert.bind(":s", s);
                QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            }
            sql::Statement find(d, "select n from t where s = :s");
            bool row = false;
            // Only the first two texts are looked up. The third is stored as NULL, which "=" never
            // matches.
            for (const QString &s : texts.mid(0, 2)) {
                find.bind(":s", s);
                QVERIFY(find.exec(&row));
                QVERIFY(row);
            }
            find.bind(":s", "none");
            // Finding nothing is no failure: exec() succeeds and reports through row that there is
            // none.
            QVERIFY(find.exec(&row));
            QVERIFY(!row);

            // The column is unique, so this repeats a stored value and fails. The same violation
            // through QSqlQuery follows, and type, text and native code of the two errors must
            // agree.
            insert.bind(":s", "第二");
            QVERIFY(!insert.exec());
            QSqlQuery q(d);
            QVERIFY(!sql::exec(q, "insert into t (n, s) values (1, '第二')"));
            QCOMPARE(insert.lastError().type(), q.lastError().type());
            QCOMPARE(insert.lastError().text(), q.lastError().text());
            QCOMPARE(insert.lastError().nativeErrorCode(), q.lastError().nativeErrorCode());

            // Stored byte for byte as a query stores them, a lone surrogate of a broken page too.
            const QString odd = QString("a") + QChar(0xD800) + QString("b😀");
            sql::Statement plain(d, "insert into t (n, s) values (1, :s)");
            plain.bind(":s", odd);
            QVERIFY(plain.exec());
            QVERIFY(sql::exec(d, "insert into t (n, s) values (2, :s)", {{":s", odd + "2"}}));
            // The second row carries an extra "2" because the column is unique. Its substr() drops
            // that character again, so both sides give the bytes of the same odd text.
            QCOMPARE(sql::scalar(d, "select hex(s) || '2' from t where n=1").toString(),
                     sql::scalar(d, "select hex(substr(s, 1, length(s) - 1)) || '2' from t where n=2").toString());
            // Removes the rows with n 1 and 2, leaving the four with 5000000000 for the comparison
            // at the end.
            QVERIFY(sql::exec(d, "delete from t where n < 3"));

            sql::Statement broken(d, "select * from nosuchtable");
            // A statement that cannot be prepared still exists as an object: isValid() tells,
            // exec() fails, and the error stays readable.
            QVERIFY(!broken.isValid());
            QVERIFY(!broken.exec());
            QCOMPARE(broken.lastError().type(), QSqlError::StatementError);
            QVERIFY(broken.lastError().text().contains("nosuchtable"));
        }
        // typeof() tells the third row from the fourth: one is of type null, the other an empty
        // text. coalesce() is needed because joining NULL with "||" would make the whole entry
        // NULL and group_concat() would skip it.
        QCOMPARE(sql::scalar(d, "select group_concat(n || ':' || coalesce(s, 'NULL') || ':' || typeof(s), '|') from t")
                     .toString(),
                 QString("5000000000:x'); drop table t; --:text|5000000000:第二:text|5000000000:NULL:null|5000000000::text"));
    }

    void scriptSplitting_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("count");
        QTest::newRow("plain") << "create table a(x);\ncreate table b(y);" << 2;
        // The semicolon between the quotes belongs to the value, and the last statement counts
        // although no semicolon closes it.
        QTest::newRow("semicolon in string") << "insert into a values('x;y'); select 1" << 2;
        // Semicolons in both kinds of comment are passed over, which leaves the create and the
        // select.
        QTest::newRow("comments") << "-- one; two\ncreate table a(x); /* ; */ select 2;" << 2;
        QTest::newRow("quoted name") << "select \"a;b\" from [c;d];" << 1;
        // Pieces holding nothing but blanks are not counted as statements.
        QTest::newRow("empty") << " ;; \n" << 0;
    }
    void scriptSplitting()
    {
        QFETCH(QString, script);
        QFETCH(int, count);
        QCOMPARE(sql::split_script(script).size(), count);
    }

    void boundParametersKeepQuotes()
    {
        QVERIFY(db_openbase());
        // Pasted into the statement, the quote would end the text and the rest would run as SQL.
        // Bound, it comes back unchanged, both as the stored value and as the search value.
        const QString evil = "x'); drop table plan; --";
        QVERIFY(sql::exec(DM->FConnbase(), "insert into plan (name) values (:n)", {{":n", evil}}));
        QCOMPARE(sql::scalar(DM->FConnbase(), "select name from plan where name=:n", {{":n", evil}}).toString(), evil);
    }

    // The SQL layer prepares a statement once per connection and runs it again with new values.
    // That must never show: a connection reopened on another file answers from that file, a
    // question leaves the file free for another connection's writes and for changes of its own
    // tables, and a call that leaves a placeholder unbound gets no value of an earlier call.
    void keptStatements()
    {
        const QString conn = "kept", other = "kept-other";
        const QString select = "select v from t where id=:id";
        // The same connection name is opened on one file after the other, and the SQL text stays
        // the same. A statement kept from a.sdb would still answer "a" when b.sdb is open.
        for (const QString name : {"a", "b"}) {
            QVERIFY(sql::open(conn, tmp.filePath(name + ".sdb")));
            QVERIFY(sql::exec(sql::db(conn), "create table t(id integer primary key, v text)"));
            QVERIFY(sql::exec(sql::db(conn), "insert into t(id, v) values(:id, :v)", {{":id", 1}, {":v", name}}));
            QCOMPARE(sql::scalar(sql::db(conn), select, {{":id", 1}}).toString(), name);
        }
        // Back to the first file, where the row written before the switch has to be found again.
        QVERIFY(sql::open(conn, tmp.filePath("a.sdb")));
        QCOMPARE(sql::scalar(sql::db(conn), select, {{":id", 1}}).toString(), QString("a"));
        QSqlRecord row;
        QVERIFY(sql::first_row(sql::db(conn), "select * from t where id=:id", {{":id", 1}}, row));
        QCOMPARE(row.value("v").toString(), QString("a"));
        // No match counts as success, and the record still filled from the call before has to be
        // emptied, so callers test the record and not only the result.
        QVERIFY(sql::first_row(sql::db(conn), "select * from t where id=:id", {{":id", 9}}, row));
        QVERIFY(row.isEmpty());

        // A question asked and answered holds no lock: another connection writes at once.
        QVERIFY(sql::open(other, tmp.filePath("a.sdb")));
        // A kept statement that was not reset after its answer would still hold a read lock, and
        // this update would fail as locked.
        QVERIFY(sql::exec(sql::db(other), "update t set v=:v where id=:id", {{":v", "A"}, {":id", 1}}));
        QCOMPARE(sql::scalar(sql::db(conn), select, {{":id", 1}}).toString(), QString("A"));

        // A placeholder left unbound: as a statement prepared afresh, not the earlier value.
        const QString insert = "insert into t(id, v) values(:id, :v)";
        // Leaves "earlier" bound in the kept insert statement; the next call with the same text
        // must not find it there.
        QVERIFY(sql::exec(sql::db(conn), insert, {{":id", 2}, {":v", "earlier"}}));
        // The reference: a newly prepared query that binds only :id. Whatever it does with the
        // missing :v, the kept statement has to do too.
        QSqlQuery fresh(sql::db(other));
        QVERIFY(fresh.prepare(insert));
        fresh.bindValue(":id", 3);
        const bool freshRan = fresh.exec();
        // Releases the reference statement before the first connection writes to the same file.
        fresh = QSqlQuery();
        QCOMPARE(sql::exec(sql::db(conn), insert, {{":id", 4}}), freshRan);
        // Row 4 came from the kept statement, row 3 from the fresh one. If neither insert ran,
        // both sides are equally without a value.
        QCOMPARE(sql::scalar(sql::db(conn), select, {{":id", 4}}), sql::scalar(sql::db(conn), select, {{":id", 3}}));
        QVERIFY(sql::scalar(sql::db(conn), select, {{":id", 4}}).toString() != QString("earlier"));

        // The connection's own table goes while its statements are kept.
        QVERIFY(sql::exec(sql::db(conn), "drop table t"));
        QVERIFY(!sql::scalar(sql::db(conn), select, {{":id", 1}}).isValid());
        // With the table gone the call fails and returns false, unlike the lookup of id 9 above,
        // which found no row but succeeded.
        QVERIFY(!sql::first_row(sql::db(conn), "select * from t where id=:id", {{":id", 1}}, row));
        sql::close(conn);
        sql::close(other);
        QSqlDatabase::removeDatabase(conn);
        QSqlDatabase::removeDatabase(other);
    }

    // The SQL layer reads the first row and single values straight from its kept statements.
    // What it gives must be what a query gives: the same column names, the same values of the
    // same types (NULL a null text, numbers 64-bit or double, faulty UTF-8 read as SQLite reads
    // it), and parameters of every type bound as a query binds them.
    void rowsReadAsAQueryReadsThem_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QVariant>("param");
        auto row = [](const char *name, const QString &select, const QVariant &param = QVariant()) {
            QTest::newRow(name) << select << param;
        };
        // The placeholder occurs three times, and each one must receive the value. typeof() and
        // quote() show what SQLite got, beyond what reads back.
        const QString bound = "select :v as \"v\", typeof(:v) as t, quote(:v) as q";
        // The largest 64-bit integer shows whether a number passes through a double on its way,
        // which could not hold it exactly.
        row("integer and text columns", "select id, v, 9223372036854775807 as big, -2.5 as r from t where id=1");
        row("NULL, empty text and blobs", "select NULL as n, '' as e, x'00ff' as b, x'' as eb");
        row("Chinese text", "select '中文的文字' as c, 'ascii 与 中文' as m");
        row("a character beyond the first plane", "select cast(x'f09f9880' as text) as emoji");
        // Each byte sequence is read twice, at the start of a text and behind one ordinary byte,
        // so that a special treatment of the beginning would show.
        for (const char *hex : {"eda080", "c080", "efbfbe", "efbfbf", "efbfbd", "ff41", "e4b8", "efbbbf41", "f4908080"})
            QTest::newRow(qPrintable(QString("faulty or special UTF-8 ") + hex))
                << QString("select cast(x'%1' as text) as v, cast(x'41%1' as text) as w").arg(hex) << QVariant();
        row("a bound text", bound, QVariant(QString("第二'; --")));
        row("a bound empty text", bound, QVariant(QString("")));
        row("a bound null text", bound, QVariant(QString()));
        row("a bound int", bound, QVariant(42));
        row("a bound bool", bound, QVariant(true));
        row("a bound 64-bit number", bound, QVariant(qlonglong(5000000000LL)));
        row("a bound double", bound, QVariant(0.125));
        // The length is given because the array contains a zero byte, where a plain literal would
        // end.
        row("a bound byte array", bound, QVariant(QByteArray("a\0b", 3)));
        row("a bound date and time", bound, QVariant(QDateTime(QDate(2024, 1, 9), QTime(8, 5, 3))));
        row("a bound invalid date and time", bound, QVariant(QDateTime()));
        row("a bound invalid value", bound, QVariant());
        row("a bound lone surrogate", bound, QVariant(QString("a") + QChar(0xD800) + QString("b")));
    }
    void rowsReadAsAQueryReadsThem()
    {
        QFETCH(QString, select);
        QFETCH(QVariant, param);
        const QString conn = "direct";
        QVERIFY(sql::open(conn, tmp.filePath("direct.sdb")));
        const QSqlDatabase d = sql::db(conn);
        // The file can still be there from the row before, hence "if not exists" here and "or
        // replace" below.
        QVERIFY(sql::exec(d, "create table if not exists t(id integer primary key, v text)"));
        QVERIFY(sql::exec(d, "insert or replace into t(id, v) values(1, '值')"));
        const sql::Params params = select.contains(":v") ? sql::Params{{":v", param}} : sql::Params{};

        QSqlRecord expected;
        {
            // The yardstick is a plain QSqlQuery. The block ends it before the SQL layer runs, so
            // the expected record is all that remains of it.
            QSqlQuery q(d);
            QVERIFY(q.prepare(select));
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                q.bindValue(it.key(), it.value());
            QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
            expected = q.record();
        }
        // QVariant's "==" alone is too lenient: it converts between number types and takes a null
        // string for equal to an empty one. So type and null state are compared as well.
        auto same = [](const QVariant &a, const QVariant &b) {
            return a.typeId() == b.typeId() && a.isNull() == b.isNull() &&
                   (a.typeId() != QMetaType::QString || a.toString().isNull() == b.toString().isNull()) && a == b;
        };
        // Twice: the second run reads from the statement kept by the first.
        for (int run = 0; run < 2; ++run) {
            QSqlRecord record;
            sql::Row row;
            QVERIFY(sql::first_row(d, select, params, record));
            QVERIFY(sql::first_row(d, select, params, row));
            QCOMPARE(record.count(), expected.count());
            QCOMPARE(row.names.size(), expected.count());
            for (int i = 0; i < expected.count(); ++i) {
                QCOMPARE(record.fieldName(i), expected.fieldName(i));
                QCOMPARE(row.names.at(i), expected.fieldName(i));
                QVERIFY2(same(record.value(i), expected.value(i)), qPrintable(expected.fieldName(i)));
                QVERIFY2(same(row.values.at(i), expected.value(i)), qPrintable(expected.fieldName(i)));
                // A value is also found by column name in other case, here with the name in
                // capitals.
                QCOMPARE(row.value(QLatin1String(expected.fieldName(i).toUpper().toLatin1())), row.values.at(i));
            }
            // scalar() has to give the first column of the same row.
            QVERIFY(same(sql::scalar(d, select, params), expected.value(0)));
        }
        sql::close(conn);
        QSqlDatabase::removeDatabase(conn);
    }

    void iniFile()
    {
        const QString path = tmp.filePath("Wordharvest.ini");
        // The folder is shared by all tests, so an ini file of another test could already hold the
        // key that is expected to be missing.
        QFile::remove(path);
        {
            IniFile ini(path);
            QCOMPARE(ini.readString("base", "curplanid", "none"), QString("none"));
            QVERIFY(ini.writeString("base", "curplanid", "7"));
            QVERIFY(ini.writeInteger("planday", "p7", 12));
            QVERIFY(ini.writeString("show", "font", "宋体"));
        }
        // A new object after the first one is gone, so the values have to come from the file and
        // not from memory.
        IniFile ini(path);
        // Section and key are found whatever their case.
        QCOMPARE(ini.readString("BASE", "CurPlanId"), QString("7"));
        QCOMPARE(ini.readInteger("planday", "p7"), 12);
        QCOMPARE(ini.readInteger("planday", "missing", -3), -3);
        QCOMPARE(ini.readString("show", "font"), QString("宋体"));
        QVERIFY(ini.deleteKey("base", "curplanid"));
        // A separate object looks at the file while ini still exists, so the deletion must have
        // been written at once.
        QVERIFY(!IniFile(path).valueExists("base", "curplanid"));
        QVERIFY(testsupport::read_file(path).contains("\r\n"));
        IniFile bad(tmp.filePath("no/such/folder/x.ini"));
        // The object can be made for a folder that does not exist; the failure shows in the result
        // of the write.
        QVERIFY(!bad.writeString("a", "b", "c"));
    }

    // A settings file kept by an older program is in the ANSI code page (GBK); the one this
    // program writes is UTF-8.  Either is read as what it says, and a write keeps every other
    // key as it was.
    void iniFileEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The same two characters in GBK. These bytes are not valid UTF-8, since 0xCB opens a
        // two-byte sequence that 0xCE cannot continue, which is how a reader can tell the
        // encodings apart.
        const QByteArray songti_gbk("\xCB\xCE\xCC\xE5");
        const QByteArray songti_utf8 = QString("宋体").toUtf8();
        // Pure ASCII, so these lines are the same bytes in GBK and in UTF-8 and only the font name
        // differs.
        const QByteArray rest("\r\naccerr=5\r\n[planday]\r\nplan7=3\r\nplantime7=2026-12-01 08:00:00\r\n");
        QTest::newRow("GBK of the older program") << QByteArray("[base]\r\ndatafont=" + songti_gbk + rest);
        QTest::newRow("UTF-8") << QByteArray("[base]\r\ndatafont=" + songti_utf8 + rest);
        QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF[base]\r\ndatafont=" + songti_utf8 + rest);
        // Saved as "Unicode" by a Windows editor: UTF-16 with its byte-order mark.
        const QString text = "[base]\r\ndatafont=宋体" + QString::fromLatin1(rest);
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        // Each 16-bit unit is written as two bytes, low byte first for LE. U+5B8B gives 8B 5B in
        // le and 5B 8B in be.
        for (const QChar c : text) {
            le += char(c.unicode() & 0xFF);
            le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8);
            be += char(c.unicode() & 0xFF);
        }
        QTest::newRow("UTF-16 LE with a byte-order mark") << le;
        QTest::newRow("UTF-16 BE with a byte-order mark") << be;
    }
    void iniFileEncodings()
    {
        QFETCH(QByteArray, bytes);
        const QString path = tmp.filePath("Wordharvest.ini");
        QVERIFY(testsupport::write_file(path, bytes));
        QCOMPARE(IniFile(path).readString("base", "datafont"), QString("宋体"));
        // The write goes through an object of its own, so it has to read the file in its old
        // encoding and save all of it, not only the new key.
        QVERIFY(IniFile(path).writeString("base", "curplanid", "12"));
        const IniFile ini(path);
        QCOMPARE(ini.readString("base", "datafont"), QString("宋体"));
        QCOMPARE(ini.readString("base", "curplanid"), QString("12"));
        // Keys from both sections are read back after the write, to show that changing the
        // encoding lost neither lines nor section borders.
        QCOMPARE(ini.readInteger("base", "accerr"), 5);
        QCOMPARE(ini.readInteger("planday", "plan7"), 3);
        QCOMPARE(ini.readString("planday", "plantime7"), QString("2026-12-01 08:00:00"));
        // What is written is UTF-8.
        QVERIFY(testsupport::read_file(path).contains(QString("datafont=宋体\r\n").toUtf8()));
    }
};

// Unlike a main without an application object, this one creates a QCoreApplication, which the
// timer in delayEndsOnStop() needs for its events, and does so without a GUI.
QTEST_GUILESS_MAIN(TstFoundation)
#include "tst_foundation.moc"
