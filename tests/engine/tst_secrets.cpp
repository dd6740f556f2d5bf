// What the program keeps of accounts, passwords and cookies stays the user's own: the files it
// makes are readable by their owner only, the plan log shows passwords masked, and another local
// user cannot keep the program from starting by holding its single-copy lock.
#include "core/appdir.h"
#include "core/files.h"
#include "core/inifile.h"
#include "core/logsink.h"
#include "core/net/netstate.h"
#include "core/planlog.h"
#include "core/random.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "engine/work/publish.h"
#include "httpfixture.h"
#include "platform/browser.h"
#include "platform/instancelock.h"
#include "support/testsupport.h"
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The rights of a file as the system keeps them; -1 when it is missing.
int mode_of(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

class Quiet : public LogSink {
public:
    void append(LogView, const QString &, TColor) override {}
    void blankline(LogView) override {}
    void clearviews() override {}
};

class FirstDraw : public WhRandom {
public:
    quint64 draw(quint64) override { return 0; }
};

struct Plan {
    QString name = QStringLiteral("发布");
    QString log_path;
    int log_type = 0;
    int log_maxsize = 1000;
    int log_cycle = 0;
    bool log_datainfo = true;
    bool log_datapost = true;
    bool log_dataresult = true;
    QString log_currfile;
};

} // namespace

class TstSecrets : public QObject {
    Q_OBJECT
    peers::HttpFixture site;
    Quiet quiet;
    FirstDraw draw;

    static void stop(QProcess &p)
    {
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(site.start());
        net_init();
        set_logsink(&quiet);
        random_set(&draw);
        // Files are made with the rights a usual session gives (everyone may read).
        ::umask(022);
    }
    void cleanupTestCase()
    {
        set_logsink(nullptr);
        random_set(nullptr);
    }
    void init()
    {
        site.clearRequests();
        stopflag = false;
        workflag = true;
        trycount = 1;
        nettimeout = 10;
        loginfo.clear();
        logpost.clear();
        logresult.clear();
    }

    // A post with an account (and replies with accounts of their own) is logged with every
    // password masked; what the site answers does not bring the FTP or proxy password back into
    // the file either.  The site still gets the real password.
    void passwordsMaskedInThePlanLog_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::addColumn<QByteArray>("answer"); // %FTP% and %PROXY% the rule's and the settings' passwords
        QTest::addColumn<bool>("sentcode");     // the plan logs the sent code
        QTest::newRow("post with an account") << false << QByteArray("1") << true;
        QTest::newRow("post and replies with accounts")
            << true << QByteArray("[reply]tid=7[/reply]") << true;
        QTest::newRow("site answer echoing the passwords and the cookie")
            << false << QByteArray("ok ftp=%FTP% proxy=%PROXY% account=ann-s3cret sid=0123456789abcdef") << true;
        QTest::newRow("sent code not logged, site answer echoing the account password")
            << false << QByteArray("ok account=ann-s3cret") << false;
    }
    void passwordsMaskedInThePlanLog()
    {
        QFETCH(bool, reply);
        QFETCH(QByteArray, answer);
        QFETCH(bool, sentcode);
        const QString ftppw = QStringLiteral("ftp-Pa55word");
        const QString proxypw = QStringLiteral("proxy-Pa55word");
        answer.replace("%FTP%", ftppw.toUtf8()).replace("%PROXY%", proxypw.toUtf8());
        peers::CannedPage page;
        page.body = answer;
        site.setPage("/post", page);
        page.body = "1";
        site.setPage("/reply", page);
        rdatabase.proxypwd = proxypw;

        TRDataFile f;
        f.userparas = {TRParaItem{}, TRParaItem{}};
        f.userparas[0].title = QStringLiteral("标题");
        f.userparas[0].value = QStringLiteral("标题");
        f.userparas[1].title = QStringLiteral("正文");
        f.userparas[1].value = reply ? QStringLiteral("页一#-0-#页二") : QStringLiteral("正文");
        f.postparas = {{"title", "<[标题]>", {}}, {"content", "<[正文]>", {}}};
        TRDataPost &p = f.datapost;
        p.URLpost = site.url("/post");
        p.URLreply = site.url("/reply");
        p.ptitle = "title";
        p.pcontent = "content";
        p.prlyno = "replyno";
        p.Len_t_s = 1;
        p.Len_t_l = 100;
        p.Len_c_s = 1;
        p.Len_c_l = 1000;
        p.puser = "user";
        p.ppsw = "pw";
        p.userlist = "ann=ann-s3cret\r\nbob=b0b-s3cret";
        p.FTPpsw = ftppw;
        p.postcookies = "sid=0123456789abcdef;lang=zh;";
        p.postokcode = "ok";
        p.isreply = reply;
        p.replyfield = "content";
        makepostparas(f);
        QVERIFY(reply ? postreply(f) : postfile(f));
        QVERIFY(site.requestsTo("/post").value(0).body.contains("pw=ann-s3cret"));

        QTemporaryDir dir;
        Plan plan;
        plan.log_path = dir.path();
        plan.log_datapost = sentcode;
        QVERIFY(log_open(plan));
        log_write(QStringLiteral("file"), QStringLiteral("标题"), plan, logresult, logpost, loginfo);
        const QString text = QString::fromUtf8(testsupport::read_file(plan.log_currfile));
        if (sentcode)
            QVERIFY2(text.contains("[发送代码]") && text.contains("pw=******"), qPrintable(text));
        else
            QVERIFY2(text.contains("[返回信息]") && text.contains("account=******"), qPrintable(text));
        for (const QString &secret :
             {QStringLiteral("ann-s3cret"), QStringLiteral("b0b-s3cret"), ftppw, proxypw, QStringLiteral("0123456789abcdef")})
            QVERIFY2(!text.contains(secret), qPrintable(text));
        QVERIFY(!sentcode || text.contains("user=ann"));
        rdatabase.proxypwd.clear();
    }

    // Every file the program makes for its settings, databases, logs and logins is its owner's
    // alone; files of the program left readable by an older version are tightened when written.
    void routinesMakePrivateFiles_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("existing"); // a file of mode 0644 is there before
        for (const bool existing : {false, true}) {
            const char *tag = existing ? " over a readable one" : "";
            QTest::addRow("settings file%s", tag) << "ini" << existing;
            QTest::addRow("login cookie file%s", tag) << "cookies" << existing;
            QTest::addRow("copy of the settings database%s", tag) << "copy" << existing;
        }
        QTest::newRow("plan log") << "planlog" << false;
        QTest::newRow("new database and its write-ahead log") << "database" << false;
    }
    void routinesMakePrivateFiles()
    {
        QFETCH(QString, what);
        QFETCH(bool, existing);
        QTemporaryDir dir;
        QString file;
        std::function<void()> make;
        if (what == "ini") {
            file = dir.filePath("Wordharvest.ini");
            make = [&] {
                IniFile ini(file);
                ini.writeString("product", "type", "x");
            };
        } else if (what == "cookies") {
            browser_setprofiledir(dir.filePath("browser"));
            file = browser_cookiefile();
            make = [&] { QVERIFY(browser_storecookie("example.com", "/", "sid", "abc", false, false, 0)); };
        } else if (what == "copy") {
            // The backup and the safety copy of qx.sdb are made by copying it.
            file = dir.filePath("qx.sdb.imbak");
            make = [&] {
                const QString db = dir.filePath("qx.sdb");
                QVERIFY(testsupport::write_file(db, "SQLite format 3"));
                QVERIFY(file_keepprivate(db));
                QVERIFY(file_copy(db, file));
            };
        } else if (what == "planlog") {
            Plan plan;
            plan.log_path = dir.filePath("logs");
            QVERIFY(log_open(plan));
            file = plan.log_currfile;
            make = [&] {
                loginfo = "x\r\n";
                log_write(QStringLiteral("list"), QString(), plan, logresult, logpost, loginfo);
            };
        } else {
            file = dir.filePath("new.sdb");
            make = [&] {
                QVERIFY(sql::open("secrets_db", file));
                const QSqlDatabase d = sql::db("secrets_db");
                sql::exec(d, "PRAGMA journal_mode=WAL");
                QVERIFY(sql::exec(d, "create table t (a text)"));
                QVERIFY(sql::exec(d, "insert into t values ('x')"));
                QCOMPARE(mode_of(file + "-wal"), 0600);
            };
        }
        if (existing) {
            QDir().mkpath(QFileInfo(file).path());
            QVERIFY(testsupport::write_file(file, ""));
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        }
        make();
        if (what == "database")
            sql::close("secrets_db");
        QCOMPARE(mode_of(file), 0600);
        if (what == "cookies") {
            QCOMPARE(mode_of(browser_profiledir()), 0700);
            browser_setprofiledir(QString());
        }
    }

    // A real start in a program folder whose databases an older version left readable to all:
    // the databases are tightened, the settings file is made for the owner only.
    void realStartLeavesPrivateFiles()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        for (const char *f : {"qx.sdb", "data.sdb"})
            QVERIFY(::chmod(QFile::encodeName(dir.filePath(f)).constData(), 0644) == 0);
        QFile::remove(dir.filePath("Wordharvest.ini"));
        QProcess p;
        p.setProcessEnvironment(testsupport::program_environment());
        p.start(dir.filePath("wordharvest"), {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("Wordharvest.ini")), 30000);
        QTest::qWait(1000);
        const int wal = mode_of(dir.filePath("data.sdb-wal"));
        stop(p);
        QCOMPARE(mode_of(dir.filePath("qx.sdb")), 0600);
        QCOMPARE(mode_of(dir.filePath("data.sdb")), 0600);
        QCOMPARE(mode_of(dir.filePath("Wordharvest.ini")), 0600);
        QVERIFY(wal == -1 || wal == 0600);
    }

    // Another local user holding the lock of the program folder first does not keep the owner's
    // program from starting; a second copy of the owner's is still refused.
    void anotherUsersLockDoesNotStopTheOwner()
    {
        if (::geteuid() != 0)
            QSKIP("needs the rights to run a process as another user");
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        const QString name = instance_name(QDir(dir.path()).canonicalPath() + "/");
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t other = ::fork();
        QVERIFY(other >= 0);
        if (other == 0) {
            // The other user takes the folder's lock and keeps it.
            ::close(ready[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const char got = instance_acquire(name) ? '1' : '0';
            if (::write(ready[1], &got, 1) != 1)
                ::_exit(3);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char got = 0;
        const bool told = ::read(ready[0], &got, 1) == 1;
        ::close(ready[0]);
        auto end_other = qScopeGuard([other] {
            ::kill(other, SIGKILL);
            ::waitpid(other, nullptr, 0);
        });
        QVERIFY(told);
        QCOMPARE(got, '1');

        QProcess first;
        first.setProcessEnvironment(testsupport::program_environment());
        first.start(dir.filePath("wordharvest"), {});
        QVERIFY(first.waitForStarted());
        QDeadlineTimer dl(20000);
        while (!dl.hasExpired() && !instance_running(name))
            QTest::qWait(50);
        QVERIFY(instance_running(name));
        // A refused start ends after its message and a second's pause.
        QTest::qWait(3000);
        QVERIFY2(first.state() == QProcess::Running, qPrintable(QString::fromUtf8(first.readAllStandardError())));

        QProcess second;
        second.setProcessEnvironment(testsupport::program_environment());
        second.start(dir.filePath("wordharvest"), {});
        QVERIFY(second.waitForStarted());
        const bool ended = second.waitForFinished(20000);
        if (!ended)
            stop(second);
        QVERIFY2(ended, "a second copy of the owner's runs from the same folder");
        QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains("程序不能重复执行，请复制程序文件夹到他处另行执行"));
        stop(first);
        QVERIFY(!QString::fromUtf8(first.readAllStandardError()).contains("程序不能重复执行"));
    }
};

QTEST_MAIN(TstSecrets)
#include "tst_secrets.moc"
