// The restart program and the restart of the program through it: the real restart program
// waiting for a process, the restart limit of article processing closing the window and
// starting the restart program afterwards, and the real program's update check after its
// welcome page handing its own command line to the restart program.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/inifile.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/update.h"
#include "core/ui/grouptree_ui.h"
#include "engine/work.h"
#include "engine/work/engineglobals.h"
#include "httpfixture.h"
#include "platform/cmdline.h"
#include "platform/fileversion.h"
#include "support/testsupport.h"
#include <QAction>
#include <QPointer>
#include <QProcess>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>

namespace {

// The restart program's own process id and the arguments it received (QXRS_RECORD).
QStringList recorded(const QString &path)
{
    QStringList lines = QString::fromUtf8(testsupport::read_file(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

void stop(QProcess &p)
{
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
}

} // namespace

class TstRestart : public QObject {
    Q_OBJECT
    QString qxrs() const { return testsupport::program_dir() + "/" + kRestartProgram; }

private slots:
    void cleanup() { qunsetenv("QXRS_RECORD"); }

    // Mode 0: nothing starts while the process lives; then the program starts again with its
    // arguments and the extra argument, which is not added twice.
    void restartProgramWaits_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("again");
        QTest::newRow("automatic mode") << QStringList{"-x"} << "/auto" << QStringList{"-x", "/auto"};
        QTest::newRow("manual mode") << QStringList{"a \"b\""} << "" << QStringList{"a \"b\""};
        QTest::newRow("started with /auto already") << QStringList{"/AUTO"} << "/auto" << QStringList{"/AUTO"};
    }
    void restartProgramWaits()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, extra);
        QFETCH(QStringList, again);
        QTemporaryDir dir;
        const QString script = dir.filePath("again.sh");
        QVERIFY(testsupport::write_file(script, "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/again.txt\"\n"));
        QProcess old;
        old.start("/bin/sleep", {"60"});
        QVERIFY(old.waitForStarted());

        QStringList command{"/bin/sh", script};
        command += args;
        QProcess helper;
        helper.start(qxrs(), cmdline_split(restart_commandline(0, old.processId(), command, kProductKey, extra)));
        QVERIFY(helper.waitForStarted());
        QTest::qWait(800);
        QCOMPARE(helper.state(), QProcess::Running);
        QVERIFY(!QFile::exists(dir.filePath("again.txt")));

        old.kill();
        QVERIFY(old.waitForFinished());
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("again.txt")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(recorded(dir.filePath("again.txt")), again, 5000);
    }

    // The restart limit in automatic mode arms the restart and closes the window; the restart
    // program starts after the window has closed, in mode 0 with "/auto".
    void restartAfterClosing()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(),
                                                 {"qx.sdb", "data.sdb", "qxmain.sql", "welcome.html", kRestartProgram}));
        set_app_dir(dir.path());
        TDM dm;
        QVERIFY(db_openbase());
        QVERIFY(db_opendata());
        const QString record = dir.filePath("record.txt");
        qputenv("QXRS_RECORD", record.toUtf8());
        restartflag = false;
        restartextra.clear();

        auto *w = new TFrm_work(nullptr, {"wordharvest"});
        QPointer<TFrm_work> alive(w);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        automode = true;
        accerr = 1;
        failcount = 1;
        w->workfile(QString());
        QVERIFY(restartflag);
        QCOMPARE(restartextra, QString("/auto"));
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 10000);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(record)); // nothing started while the window was there

        automode = false;
        accerr = 0;
        failcount = 0;
        restart_run();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        const QStringList got = recorded(record);
        QCOMPARE(got.size(), 6);
        // It waits for this test process; it has shown what it got, so end it.
        ::kill(pid_t(got.at(0).toLongLong()), SIGKILL);
        QCOMPARE(got.at(1), QString("0"));
        QCOMPARE(got.at(2), QString::number(QCoreApplication::applicationPid()));
        QCOMPARE(cmdline_split(got.at(3)).value(0), QCoreApplication::applicationFilePath());
        QCOMPARE(got.at(4), QString("ze3voru"));
        QCOMPARE(got.at(5), QString("/auto"));
        restartflag = false;
        restartextra.clear();
    }

    // A restart by the restart limit keeps the ticked plans: the limit closes the configuration
    // connection before it asks the window to close, and the closing stores the ticked plans and
    // the remembered rules in table base all the same, so that the automatic start after the
    // restart ticks the same plans again.
    void restartLimitKeepsTheTickedPlans()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(),
                                                 {"qx.sdb", "data.sdb", "qxmain.sql", "welcome.html", kRestartProgram}));
        set_app_dir(dir.path());
        TDM dm;
        QVERIFY(db_openbase());
        QVERIFY(db_opendata());
        QVERIFY(testsupport::exec_or_say(TDM::base_connection(), "insert into glist(g_id,g_name,g_type) values(1,'组','plan')", {}));
        QVERIFY(testsupport::exec_or_say(TDM::base_connection(),
                                         "insert into plan(id,name,g_id,rulecj,rulemg,rulepost) values(3,'方案3',1,1,1,1),(5,'方案5',1,1,1,1)", {}));
        restartflag = false;
        restartextra.clear();
        // The plans are not checked when ticked here: the rules do not matter to the store.
        TFrm_work::chkplan_hook = [](const QString &, QString &) { return true; };
        QPointer<TFrm_work> w = make_main_window({"wordharvest"});
        w->show();
        for (QTreeWidgetItem *n : tree_nodes(w->CT_work))
            if (n->parent() && node_data(n).id == "5")
                n->setCheckState(0, Qt::Checked);
        rdatabase.recmg = 12;
        automode = true;
        accerr = 1;
        failcount = 1;
        // The article step finds nothing to do once it has armed the restart.
        QTimer::singleShot(0, w, [&] { w->workfile(QString()); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
        guard.start(10000);
        QCoreApplication::exec();
        QVERIFY(guard.isActive());
        guard.stop();
        delete w;
        TFrm_work::chkplan_hook = nullptr;
        QVERIFY(restartflag);
        restartflag = false;
        restartextra.clear();
        automode = false;
        accerr = 0;
        failcount = 0;
        QVERIFY(testsupport::sql_on_file(dir.filePath("qx.sdb"), {}));
        const QVariantList stored = testsupport::query_file(dir.filePath("qx.sdb"), "select recplansel,recmg from base", 2);
        QCOMPARE(stored.value(0).toString(), QString(",5"));
        QCOMPARE(stored.value(1).toInt(), 12);
    }

    // The menu command and the automatic check of list runs: mode, extra argument, automatic
    // mode put back afterwards, the refusal while a job runs.
    void windowChecks_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("setting");  // base setting autoupdate
        QTest::addColumn<bool>("working");
        QTest::addColumn<QString>("mode");  // empty: no check
        QTest::addColumn<QString>("extra");
        QTest::newRow("menu in automatic mode") << "menu" << true << false << false << "2" << "";
        QTest::newRow("menu while a job runs") << "menu" << false << true << true << "" << "";
        QTest::newRow("forced in automatic mode") << "forced" << true << false << false << "1" << "/auto";
        QTest::newRow("forced in manual mode") << "forced" << false << false << false << "1" << "";
        QTest::newRow("unforced, setting off") << "unforced" << true << false << false << "" << "";
        QTest::newRow("unforced, setting on") << "unforced" << true << true << false << "1" << "/auto";
    }
    void windowChecks()
    {
        QFETCH(QString, command);
        QFETCH(bool, automatic);
        QFETCH(bool, setting);
        QFETCH(bool, working);
        QFETCH(QString, mode);
        QFETCH(QString, extra);
        // The update server speaks https only.
        peers::HttpFixture web;
        QTemporaryDir certs;
        QString cert, key;
        QVERIFY(certs.isValid() && peers::make_certificate(certs.path(), &cert, &key));
        QVERIFY(web.start(cert, key));
        qputenv("CURL_CA_BUNDLE", cert.toLocal8Bit()); // the program trusts this server
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(),
                                                 {"qx.sdb", "data.sdb", "qxmain.sql", "welcome.html", kRestartProgram}));
        set_app_dir(dir.path());
        TDM dm;
        QVERIFY(db_openbase());
        QVERIFY(db_opendata());
        const QString updater = dir.filePath(kRestartProgram);
        peers::CannedPage page;
        page.body = QString("#product_ver=99999##updater_ver=%1##updater_size=%2##updater_url=%3#")
                        .arg(file_version(updater))
                        .arg(QFileInfo(updater).size())
                        .arg(web.url("/qxrs"))
                        .toUtf8();
        web.setPage("/site/update/ze3voruupdate.inf", page);
        const QString record = dir.filePath("record.txt");
        qputenv("QXRS_RECORD", record.toUtf8());

        std::unique_ptr<TFrm_work> w(new TFrm_work(nullptr, {"wordharvest"}));
        IniFile(dir.filePath("Wordharvest.ini")).writeString("product", "site", web.url("/site"));
        rdatabase.autoupdate = setting;
        automode = automatic;
        workflag = working;
        QAction *menu = w->findChild<QAction *>("N9");
        QVERIFY(menu && menu->isEnabled());
        const QString err = testsupport::stderr_of([&] {
            if (command == "menu")
                menu->trigger();
            else
                w->updatesoft(command == "forced");
        });
        QCOMPARE(automode, automatic);
        QCOMPARE(workflag, working);
        QCOMPARE(err.contains("正在工作，请停止后使用本项操作！"), working);
        QCOMPARE(web.requestsTo("/site/update/ze3voruupdate.inf").size(), mode.isEmpty() ? 0 : 1);
        if (!mode.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
            const QStringList got = recorded(record);
            QCOMPARE(got.size(), 6);
            QCOMPARE(got.at(1), mode);
            QCOMPARE(got.at(5), extra);
        }
        automode = false;
        workflag = false;
        rdatabase.autoupdate = false;
    }

    // Without a product site no check runs at all; the menu command says that no update server
    // is set.
    void noUpdateServer_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("menu") << "menu";
        QTest::newRow("forced") << "forced";
        QTest::newRow("unforced, setting on") << "unforced";
    }
    void noUpdateServer()
    {
        QFETCH(QString, command);
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(),
                                                 {"qx.sdb", "data.sdb", "qxmain.sql", "welcome.html", kRestartProgram}));
        set_app_dir(dir.path());
        TDM dm;
        QVERIFY(db_openbase());
        QVERIFY(db_opendata());
        const QString record = dir.filePath("record.txt");
        qputenv("QXRS_RECORD", record.toUtf8());
        std::unique_ptr<TFrm_work> w(new TFrm_work(nullptr, {"wordharvest"}));
        QCOMPARE(product_site(), QString());
        rdatabase.autoupdate = true;
        const QString err = testsupport::stderr_of([&] {
            if (command == "menu")
                w->findChild<QAction *>("N9")->trigger();
            else
                w->updatesoft(command == "forced");
        });
        rdatabase.autoupdate = false;
        QCOMPARE(err.contains(kNoUpdateServerBox), command == "menu");
        QTest::qWait(300);
        QVERIFY(!QFile::exists(record));
        qunsetenv("QXRS_RECORD");
    }

    // The real program, started in automatic mode with the update check on: after its welcome
    // page it finds a newer product and hands its own command line to the restart program.
    void programHandsOverOnUpdate()
    {
        // The update server speaks https only.
        peers::HttpFixture web;
        QTemporaryDir certs;
        QString cert, key;
        QVERIFY(certs.isValid() && peers::make_certificate(certs.path(), &cert, &key));
        QVERIFY(web.start(cert, key));
        qputenv("CURL_CA_BUNDLE", cert.toLocal8Bit()); // the program trusts this server
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(), {"qx.sdb", "data.sdb", "qxmain.sql", "welcome.html",
                                                              "wordharvest", kRestartProgram}));
        QVERIFY(testsupport::sql_on_file(dir.filePath("qx.sdb"), {"update base set autoupdate=1"}));
        IniFile(dir.filePath("Wordharvest.ini")).writeString("product", "site", web.url("/site"));
        const QString updater = dir.filePath(kRestartProgram);
        peers::CannedPage page;
        page.body = QString("#product_ver=99999##updater_ver=%1##updater_size=%2##updater_url=%3#")
                        .arg(file_version(updater))
                        .arg(QFileInfo(updater).size())
                        .arg(web.url("/qxrs"))
                        .toUtf8();
        web.setPage("/site/update/ze3voruupdate.inf", page);
        const QString record = dir.filePath("record.txt");

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QXRS_RECORD", record);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.start(dir.filePath("wordharvest"), {"/auto"});
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
        const QStringList got = recorded(record);
        stop(program);
        QCOMPARE(got.size(), 6);
        QCOMPARE(got.at(1), QString("2"));
        QCOMPARE(got.at(2), QString::number(pid));
        QCOMPARE(cmdline_split(got.at(3)), (QStringList{QFileInfo(dir.filePath("wordharvest")).canonicalFilePath(), "/auto"}));
        QCOMPARE(got.at(4), QString("ze3voru"));
        QCOMPARE(got.at(5), QString());
        QCOMPARE(web.requestsTo("/qxrs").size(), 0);
    }
};

QTEST_MAIN(TstRestart)
#include "tst_restart.moc"
