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
#include <QTimer>
#include <QtTest>

class TstFoundation : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    TDM *dm = nullptr;

    void freshFolder()
    {
        QVERIFY(testsupport::copy_program_folder(tmp.path(), {"qx.sdb", "data.sdb", "qxmain.sql"}));
        set_app_dir(tmp.path());
    }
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
        QCOMPARE(nettimeout, 60);
        dm = new TDM(this);
    }
    void init()
    {
        freshFolder();
        rdatabase = TRDATABASE();
        trycount = 2;
        nettimeout = 60;
        stopflag = workflag = false;
    }

    void freshDatabaseHasCurrentVersion()
    {
        QVERIFY(db_openbase());
        QCOMPARE(sql::scalar(DM->FConnbase(), "select softver from base").toString(), QString("3.0.13"));
        QCOMPARE(sql::scalar(DM->FConnbase(), "select count(*) from base").toInt(), 1);
        QVERIFY(db_opendata());
        QCOMPARE(sql::scalar(DM->FconnData(), "select count(*) from list").toInt(), 0);
    }

    void freshRowLoadsDefaults()
    {
        base_load();
        QVERIFY(rdatabase.have);
        QCOMPARE(rdatabase.delaytime, 30);
        QCOMPARE(trycount, 2);
        QCOMPARE(nettimeout, 60);
        QCOMPARE(rdatabase.transruleyd, QString("errorCode=<%var%>result=<%content%>"));
        QCOMPARE(rdatabase.allautoplan, QString(","));
    }

    void baseLoad_data()
    {
        QTest::addColumn<QString>("update");
        QTest::addColumn<int>("trycount");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("transrule");
        QTest::newRow("trymax 0 is one attempt") << "update base set trymax=0" << 1 << 60 << "errorCode=<%var%>result=<%content%>";
        QTest::newRow("trymax 3 is four") << "update base set trymax=3" << 4 << 60 << "errorCode=<%var%>result=<%content%>";
        QTest::newRow("NULLs take defaults") << "update base set trymax=NULL, readtimeout=NULL, transruleyd=NULL" << 2 << 60
                                             << "errorCode=<%var%>result=<%content%>";
        QTest::newRow("stored values") << "update base set readtimeout=15, transruleyd='x=<%content%>'" << 2 << 15 << "x=<%content%>";
        QTest::newRow("empty rule gets default") << "update base set transruleyd=''" << 2 << 60 << "errorCode=<%var%>result=<%content%>";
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
        QCOMPARE(::trycount, trycount);
        QCOMPARE(nettimeout, timeout);
        QCOMPARE(rdatabase.transruleyd, transrule);
    }

    void noRowKeepsDefaultsButRebuildsTimedPlans()
    {
        sqlBase({"delete from base", "insert into plan (id, name, istime) values (4, 'a', 1)",
                 "insert into plan (id, name, istime) values (5, 'b', 0)",
                 "insert into plan (id, name, istime) values (9, 'c', 1)"});
        base_load();
        QVERIFY(!rdatabase.have);
        QCOMPARE(trycount, 2);
        QCOMPARE(nettimeout, 60);
        QCOMPARE(rdatabase.allautoplan, QString(",4,9,"));
    }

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
        sqlBase({"insert into plan (id, name, istime) values (6, 'a', " + stored + ")"});
        base_load();
        TRDataPlan p;
        plan_load(p, "6");
        QCOMPARE(rdatabase.allautoplan, p.istime ? QString(",6,") : QString(","));
    }

    void rowGoneKeepsLastLoadedSettings()
    {
        sqlBase({"update base set trymax=4, readtimeout=20, delaytime=45, userAgent='UA'"});
        base_load();
        QVERIFY(rdatabase.have);
        sqlBase({"delete from base"});
        base_load();
        QVERIFY(!rdatabase.have);
        QCOMPARE(rdatabase.delaytime, 45);
        QCOMPARE(rdatabase.userAgent, QString("UA"));
        QCOMPARE(trycount, 5);
        QCOMPARE(nettimeout, 20);
    }

    void lockOnlyForRealPassword_data()
    {
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<bool>("locked");
        QTest::newRow("empty") << "" << false;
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
        QTest::newRow("numeric parts") << "3.1.11" << "3.1.9" << 1;
        QTest::newRow("missing parts are 0") << "3.0" << "3.0.0.0" << 0;
        QTest::newRow("older") << "3.0.9" << "3.0.13" << -1;
        QTest::newRow("text fallback") << "3.0.13" << "3.0.13b" << -1;
        QTest::newRow("empty is text") << "3.0.13" << "" << 1;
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
        QVERIFY(!run_stopped(false));
        QVERIFY(workflag);
        QVERIFY(run_stopped(true));
        QVERIFY(!workflag);
        run_start();
        QVERIFY(workflag && !stopflag);
        run_stop();
        QVERIFY(!workflag && stopflag);
    }

    void delayEndsOnStop()
    {
        stopflag = false;
        QTimer::singleShot(50, [] { stopflag = true; });
        QElapsedTimer t;
        t.start();
        delay(5000);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        stopflag = false;
        t.restart();
        delay(30);
        QVERIFY(t.elapsed() >= 30);
    }

    void nowIsRegistered()
    {
        QVERIFY(db_opendata());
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
        while (q.next())
            plan += q.value(3).toString() + "\n";
        QVERIFY2(!plan.isEmpty(), qPrintable(query));
        QVERIFY2(!plan.contains("SCAN "), qPrintable(plan));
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
        QVERIFY(sql::exec(q, "EXPLAIN QUERY PLAN " + query, {{":planid", 3}, {":link", 5}, {":title", 6}}));
        QString plan;
        while (q.next())
            plan += q.value(3).toString() + "\n";
        // One step: the search, nothing scanned or sorted besides.
        QVERIFY2(plan.startsWith("SEARCH list " + access) && plan.count("\n") == 1, qPrintable(plan));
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
            insert.bind(":n", qint64(5000000000));
            const QStringList texts = {"x'); drop table t; --", "第二", QString(), ""};
            for (const QString &s : texts) {
                insert.bind(":s", s);
                QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            }
            sql::Statement find(d, "select n from t where s = :s");
            bool row = false;
            for (const QString &s : texts.mid(0, 2)) {
                find.bind(":s", s);
                QVERIFY(find.exec(&row));
                QVERIFY(row);
            }
            find.bind(":s", "none");
            QVERIFY(find.exec(&row));
            QVERIFY(!row);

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
            QCOMPARE(sql::scalar(d, "select hex(s) || '2' from t where n=1").toString(),
                     sql::scalar(d, "select hex(substr(s, 1, length(s) - 1)) || '2' from t where n=2").toString());
            QVERIFY(sql::exec(d, "delete from t where n < 3"));

            sql::Statement broken(d, "select * from nosuchtable");
            QVERIFY(!broken.isValid());
            QVERIFY(!broken.exec());
            QCOMPARE(broken.lastError().type(), QSqlError::StatementError);
            QVERIFY(broken.lastError().text().contains("nosuchtable"));
        }
        QCOMPARE(sql::scalar(d, "select group_concat(n || ':' || coalesce(s, 'NULL') || ':' || typeof(s), '|') from t")
                     .toString(),
                 QString("5000000000:x'); drop table t; --:text|5000000000:第二:text|5000000000:NULL:null|5000000000::text"));
    }

    void scriptSplitting_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("count");
        QTest::newRow("plain") << "create table a(x);\ncreate table b(y);" << 2;
        QTest::newRow("semicolon in string") << "insert into a values('x;y'); select 1" << 2;
        QTest::newRow("comments") << "-- one; two\ncreate table a(x); /* ; */ select 2;" << 2;
        QTest::newRow("quoted name") << "select \"a;b\" from [c;d];" << 1;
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
        const QString evil = "x'); drop table plan; --";
        QVERIFY(sql::exec(DM->FConnbase(), "insert into plan (name) values (:n)", {{":n", evil}}));
        QCOMPARE(sql::scalar(DM->FConnbase(), "select name from plan where name=:n", {{":n", evil}}).toString(), evil);
    }

    void iniFile()
    {
        const QString path = tmp.filePath("Wordharvest.ini");
        QFile::remove(path);
        {
            IniFile ini(path);
            QCOMPARE(ini.readString("base", "curplanid", "none"), QString("none"));
            QVERIFY(ini.writeString("base", "curplanid", "7"));
            QVERIFY(ini.writeInteger("planday", "p7", 12));
            QVERIFY(ini.writeString("show", "font", "宋体"));
        }
        IniFile ini(path);
        QCOMPARE(ini.readString("BASE", "CurPlanId"), QString("7"));
        QCOMPARE(ini.readInteger("planday", "p7"), 12);
        QCOMPARE(ini.readInteger("planday", "missing", -3), -3);
        QCOMPARE(ini.readString("show", "font"), QString("宋体"));
        QVERIFY(ini.deleteKey("base", "curplanid"));
        QVERIFY(!IniFile(path).valueExists("base", "curplanid"));
        QVERIFY(testsupport::read_file(path).contains("\r\n"));
        IniFile bad(tmp.filePath("no/such/folder/x.ini"));
        QVERIFY(!bad.writeString("a", "b", "c"));
    }
};

QTEST_GUILESS_MAIN(TstFoundation)
#include "tst_foundation.moc"
