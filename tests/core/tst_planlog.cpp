// Plan log files: the day's file, roll-over by size, deletion of an old day, log types.
#include "core/logsink.h"
#include "core/planlog.h"
#include "core/records.h"
#include "support/testsupport.h"
#include <QtTest>

namespace {
struct Plan {
    QString name = QStringLiteral("新闻");
    QString log_path;
    int log_type = 0;
    int log_maxsize = 100;
    int log_cycle = 2;
    bool log_datainfo = true;
    bool log_datapost = true;
    bool log_dataresult = true;
    QString log_currfile;
};
}

class TstPlanLog : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

    QString path(const QString &name) const { return tmp.path() + "/logs/" + name; }
    void make(const QString &name, qint64 size)
    {
        QDir().mkpath(tmp.path() + "/logs");
        QVERIFY(testsupport::write_file(path(name), QByteArray(size, 'x')));
    }

private slots:
    void init()
    {
        QDir(tmp.path() + "/logs").removeRecursively();
        loginfo.clear();
        logpost.clear();
        logresult.clear();
    }

    void dayFileAndRollOver_data()
    {
        QTest::addColumn<QList<qint64>>("existing");   // sizes of the day file, _1, _2 ...
        QTest::addColumn<QString>("chosen");
        QTest::newRow("no file yet") << QList<qint64>{} << "新闻_2024312.log";
        QTest::newRow("small file") << QList<qint64>{50 * 1024} << "新闻_2024312.log";
        QTest::newRow("150 KB rolls over to 1") << QList<qint64>{150 * 1024} << "新闻_2024312_1.log";
        QTest::newRow("exactly 100 KB is full") << QList<qint64>{100 * 1024} << "新闻_2024312_1.log";
        QTest::newRow("first free number") << QList<qint64>{150 * 1024, 120 * 1024} << "新闻_2024312_2.log";
        QTest::newRow("roll-over with room") << QList<qint64>{150 * 1024, 10} << "新闻_2024312_1.log";
    }
    void dayFileAndRollOver()
    {
        QFETCH(QList<qint64>, existing);
        QFETCH(QString, chosen);
        const QDate day(2024, 3, 12);
        for (int i = 0; i < existing.size(); ++i)
            make(planlog_name("新闻", day, i), existing[i]);
        QString cur;
        warnseen = errseen = true;
        QVERIFY(planlog_open("新闻", tmp.path() + "/logs", 100, 2, cur, day));
        QCOMPARE(cur, path(chosen));
        QVERIFY(!warnseen);
        QVERIFY(!errseen);
    }

    void forbiddenCharactersAreEncoded()
    {
        QCOMPARE(planlog_name("a/b:c*d?\"<>|\\", QDate(2024, 11, 5)), QString("a%2fb%3ac%2ad%3f%22%3c%3e%7c%5c_2024115.log"));
    }

    void oldDayDeletedByItsOwnNames_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<int>("cycle");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("kept");
        // 1 January 2024 is "202411", a prefix of 10..19 January and of every November day.
        QTest::newRow("a week back from 9 January")
            << QString("P") << 2 << QDate(2024, 1, 9) << QStringList{"P_202411.log", "P_202411_1.log", "P_202411_12.log"}
            << QStringList{"P_2024110.log", "P_2024115.log", "P_20241130.log", "P_2024111_1.log", "Q_202411.log",
                           "P_202411.txt"};
        // Names are compared as the folder compares them; a roll-over number is digits only.
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
        QTest::newRow("names in any case, numbers only")
            << QString("P") << 2 << QDate(2024, 1, 9) << QStringList{"p_202411.LOG", "P_202411_07.Log"}
            << QStringList{"P_202411_.log", "P_202411_x.log", "P_202411_1_2.log", "P_202411.log.bak", "xP_202411.log"};
#else
        // Where "p" and "P" are two names, plan "P"'s old day leaves plan "p"'s files alone.
        QTest::newRow("names in their own case, numbers only")
            << QString("P") << 2 << QDate(2024, 1, 9) << QStringList{"P_202411_07.log"}
            << QStringList{"p_202411.log", "P_202411.LOG", "P_202411_.log", "P_202411_x.log", "P_202411_1_2.log",
                           "P_202411.log.bak", "xP_202411.log"};
        QTest::newRow("plan p beside plan P")
            << QString("p") << 2 << QDate(2024, 1, 9) << QStringList{"p_202411.log", "p_202411_2.log"}
            << QStringList{"P_202411.log", "P_202411_2.log"};
#endif
        QTest::newRow("one day back") << QString("P") << 0 << QDate(2024, 3, 12) << QStringList{"P_2024310.log"}
                                      << QStringList{"P_2024311.log", "P_2024312.log"};
        QTest::newRow("a month back") << QString("P") << 3 << QDate(2024, 3, 2) << QStringList{"P_2024130.log"}
                                      << QStringList{"P_2024131.log", "P_2024301.log"};
        QTest::newRow("unknown cycle deletes nothing") << QString("P") << 7 << QDate(2024, 3, 12) << QStringList{}
                                                       << QStringList{"P_2024312.log", "P_2024311.log"};
        // Characters a name mask would read as a pattern of its own are the plan's name.
        QTest::newRow("brackets in the plan's name")
            << QString("新闻[1]*") << 2 << QDate(2024, 1, 9)
            << QStringList{"新闻[1]%2a_202411.log", "新闻[1]%2a_202411_3.log"}
            << QStringList{"新闻1%2a_202411.log", "新闻[1]%2a_2024110.log"};
    }
    void oldDayDeletedByItsOwnNames()
    {
        QFETCH(QString, plan);
        QFETCH(int, cycle);
        QFETCH(QDate, today);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, kept);
        for (const QString &n : deleted + kept)
            make(n, 10);
        QString cur;
        QVERIFY(planlog_open(plan, tmp.path() + "/logs", 100, cycle, cur, today));
        for (const QString &n : deleted)
            QVERIFY2(!QFile::exists(path(n)), qPrintable(n));
        for (const QString &n : kept)
            QVERIFY2(QFile::exists(path(n)), qPrintable(n));
    }

    // A long plan name still gets its day file, and its old days are still found and deleted,
    // though its UTF-8 and encoded form is longer than a folder takes.
    void longPlanNameKeepsItsLog_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::newRow("100 Chinese characters") << QString(100, QChar(0x65B0));
        QTest::newRow("300 encoded characters") << QString(300, QLatin1Char('/'));
        QTest::newRow("100 characters beyond the basic plane") << QString::fromUcs4(U"\U0001F600").repeated(100);
        QTest::newRow("ASCII just too long") << QString(250, QLatin1Char('p'));
    }
    void longPlanNameKeepsItsLog()
    {
        QFETCH(QString, plan);
        const QDate today(2024, 1, 9);
        const QString old = planlog_name(plan, today.addDays(-8), 3);
        QVERIFY(old.toUtf8().size() <= 255);
        make(old, 10);
        QString cur;
        QVERIFY(planlog_open(plan, tmp.path() + "/logs", 100, 2, cur, today));
        QVERIFY(!QFile::exists(path(old)));
        QVERIFY(QFileInfo(cur).fileName().toUtf8().size() <= 255);
        QFile f(cur);
        QVERIFY2(f.open(QIODevice::Append), qPrintable(f.errorString()));
        const QString name = QFileInfo(cur).fileName();
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no half of a character left at the cut
        QVERIFY(name.endsWith("_202419.log"));
    }

    void folderIsMadeAndUnusableFolderFails()
    {
        QString cur;
        QVERIFY(planlog_open("P", tmp.path() + "/logs/deep/er", 100, 2, cur));
        QVERIFY(QDir(tmp.path() + "/logs/deep/er").exists());
        make("file", 1);
        warnseen = true;
        QString other = "unchanged";
        QVERIFY(!planlog_open("P", path("file") + "/sub", 100, 2, other));
        QCOMPARE(other, QString("unchanged"));
        QVERIFY(!warnseen);
    }

    // A log that cannot be written stays missing and the work goes on, but the work log says so
    // in purple: a log folder gone since the run began, a full disk, a folder that cannot be made.
    // Web text in an entry: its line breaks become CR LF like the rest of the file, and a title
    // with line breaks stays on its head line instead of making a head of its own.
    void webTextKeepsTheEntryShape()
    {
        Plan plan;
        plan.log_path = tmp.path() + "/logs";
        QVERIFY(log_open(plan));
        loginfo = "状态：a\nb\rc\r\n";
        logpost = "x=1\n";
        logresult = "<p>\n答复\r</p>\r\n";
        log_write("file", "标题\r\n[方案]\n伪造", plan, logresult, logpost, loginfo);
        const QString text = QString::fromUtf8(testsupport::read_file(plan.log_currfile));
        QCOMPARE(text, QString("[文章]\r\n标题 [方案] 伪造\r\n"
                               "\r\n[工作记录]\r\n状态：a\r\nb\r\nc\r\n\r\n"
                               "\r\n[发送代码]\r\nx=1\r\n\r\n"
                               "\r\n[返回信息]\r\n<p>\r\n答复\r\n</p>\r\n\r\n"));
    }

    // The secrets masked are those of the publishing rule given last, the longest first.
    void secretsOfTheLastRuleAreMasked_data()
    {
        QTest::addColumn<QString>("earlier"); // the FTP password of a rule published with before
        QTest::addColumn<QString>("userlist");
        QTest::addColumn<QString>("ftp");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a password holding another is masked whole")
            << "" << "ann=abcd-1234" << "abcd" << "a abcd-1234 b abcd c" << "a ****** b ****** c";
        QTest::newRow("the secrets of the rule before are let go")
            << "old-secret-1" << "ann=new-secret-1" << "" << "old-secret-1 new-secret-1" << "old-secret-1 ******";
    }
    void secretsOfTheLastRuleAreMasked()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, userlist);
        QFETCH(QString, ftp);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        TRDataPost rule;
        rule.FTPpsw = earlier;
        planlog_secrets(rule);
        rule.FTPpsw = ftp;
        rule.userlist = userlist;
        planlog_secrets(rule);
        Plan plan;
        plan.log_path = tmp.path() + "/logs";
        QVERIFY(log_open(plan));
        loginfo = text;
        log_write("file", "标题", plan, logresult, logpost, loginfo);
        planlog_secrets(TRDataPost{});
        const QString written = QString::fromUtf8(testsupport::read_file(plan.log_currfile));
        QVERIFY2(written.contains("[工作记录]\r\n" + logged + "\r\n"), qPrintable(written));
    }

    void unwritableLogIsReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("line");
        QTest::newRow("folder gone since the log was opened") << "gone" << "警告：日志文件写入失败（磁盘已满或无法写入）：";
        QTest::newRow("full disk") << "full" << "警告：日志文件写入失败（磁盘已满或无法写入）：";
        QTest::newRow("folder cannot be made") << "nofolder" << "警告：无法创建日志文件夹：";
    }
    void unwritableLogIsReported()
    {
        QFETCH(QString, how);
        QFETCH(QString, line);
        if (how == "full" && !QFileInfo::exists("/dev/full"))
            QSKIP("no device that is always full here");
        Plan plan;
        plan.log_path = tmp.path() + "/logs";
        if (how == "nofolder") {
            make("file", 1);
            plan.log_path = path("file") + "/sub";
        }
        warnseen = errseen = true;
        QCOMPARE(log_open(plan), how != "nofolder");
        QCOMPARE(loginfo.startsWith(line), how == "nofolder");
        QVERIFY(!warnseen); // the marks are the run's, cleared all the same
        QVERIFY(!errseen);
        if (how == "nofolder")
            return;
        if (how == "gone")
            QVERIFY(QDir(plan.log_path).removeRecursively());
        else
            plan.log_currfile = "/dev/full";
        addlog(LogView::Info, "执行：开始", logcolor::blue);
        log_write("file", "标题", plan, logresult, logpost, loginfo);
        QCOMPARE(loginfo, line + plan.log_currfile + "\r\n");
        QVERIFY(warnseen);
        if (how == "gone") // nothing makes the folder again behind the user's back
            QVERIFY(!QFileInfo::exists(plan.log_path));
    }

    // A run killed while it wrote its entry leaves the file cut in the middle of a line, or padded
    // with NULs where the system had grown the file but not stored its bytes.  The next entry
    // begins on a line of its own and the padding goes, so the file stays a text an editor opens.
    void entryAfterAKilledWriteStartsItsOwnLine_data()
    {
        QTest::addColumn<QByteArray>("left");     // what the killed run left
        QTest::addColumn<QByteArray>("kept");     // what stays of it before the new entry
        const QByteArray whole = "[方案]\r\n新闻\r\n";
        const QByteArray half = whole + "\r\n[工作记录]\r\n执行：采";
        QTest::newRow("whole entry") << whole << whole;
        QTest::newRow("cut mid-line") << half << half + "\r\n";
        QTest::newRow("cut between CR and LF") << whole + "\r\n[工作记录]\r" << whole + "\r\n[工作记录]\r\n";
        QTest::newRow("NULs after a whole entry") << whole + QByteArray(5000, '\0') << whole;
        QTest::newRow("NULs after a cut line") << half + QByteArray(70000, '\0') << half + "\r\n";
        QTest::newRow("NULs only") << QByteArray(4096, '\0') << QByteArray();
    }
    void entryAfterAKilledWriteStartsItsOwnLine()
    {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, kept);
        Plan plan;
        plan.log_path = tmp.path() + "/logs";
        plan.log_datainfo = false;
        QVERIFY(log_open(plan));
        QVERIFY(testsupport::write_file(plan.log_currfile, left));
        log_write("list", "", plan, logresult, logpost, loginfo);
        QCOMPARE(testsupport::read_file(plan.log_currfile), kept + QByteArray("[方案]\r\n新闻\r\n"));
    }

    // The buffers wait for the plan log, which takes them when a run or an article ends.  Lines
    // added while none ends (an automatic mode that passes over every plan, for days) keep the
    // newest lines, whole, within a bound, and the next entry is written from them.
    void buffersStayBoundedBetweenRuns_data()
    {
        QTest::addColumn<int>("view");
        QTest::newRow("工作记录") << int(LogView::Info);
        QTest::newRow("发送代码") << int(LogView::codeview_post);
        QTest::newRow("返回信息") << int(LogView::codeview_result);
    }
    void buffersStayBoundedBetweenRuns()
    {
        QFETCH(int, view);
        QString &buffer = view == int(LogView::Info) ? loginfo : view == int(LogView::codeview_post) ? logpost : logresult;
        const QString body(1024 * 1024, QLatin1Char('x'));
        constexpr int kLines = 40;
        for (int i = 0; i < kLines; ++i)
            addlog(LogView(view), QString("L%1:").arg(i) + body);
        QVERIFY2(buffer.size() < qsizetype(kLines / 2) * body.size(), qPrintable(QString::number(buffer.size())));
        // The newest lines are there, whole, the oldest are gone.
        QVERIFY(buffer.startsWith("L"));
        QVERIFY(buffer.endsWith(QString("L%1:").arg(kLines - 1) + body + "\r\n"));
        QVERIFY(buffer.contains(QString("\r\nL%1:").arg(kLines - 2)));
        QVERIFY(!buffer.contains("L0:"));
        // A line longer than the bound itself is kept whole.
        addlog(LogView(view), "H:" + QString(40 * 1024 * 1024, QLatin1Char('y')));
        QVERIFY(buffer.startsWith("H:"));
        QCOMPARE(buffer.size(), 2 + 40 * 1024 * 1024 + 2);
        buffer.clear();
    }

    void logTypeDecidesWhetherToWrite_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<bool>("err");
        QTest::addColumn<bool>("written");
        QTest::newRow("all, nothing seen") << 0 << false << false << true;
        QTest::newRow("warnings, only a warning") << 1 << true << false << true;
        QTest::newRow("warnings, an error") << 1 << false << true << true;
        QTest::newRow("warnings, nothing seen") << 1 << false << false << false;
        QTest::newRow("errors, only a warning") << 2 << true << false << false;
        QTest::newRow("errors, an error") << 2 << false << true << true;
        QTest::newRow("unknown type writes all") << 9 << false << false << true;
    }
    void logTypeDecidesWhetherToWrite()
    {
        QFETCH(int, type);
        QFETCH(bool, warn);
        QFETCH(bool, err);
        QFETCH(bool, written);
        Plan plan;
        plan.log_path = tmp.path() + "/logs";
        plan.log_type = type;
        QVERIFY(log_open(plan));
        addlog(LogView::Info, "执行：开始", logcolor::blue);
        if (warn)
            addlog(LogView::Info, "警告：小心", logcolor::purple);
        if (err)
            addlog(LogView::Info, "错误：失败", logcolor::red);
        addlog(LogView::codeview_post, "a=1");
        log_write("file", "标题", plan, logresult, logpost, loginfo);
        QCOMPARE(QFile::exists(plan.log_currfile), written);
        // Not written: the buffers keep their text for the next entry.
        QCOMPARE(loginfo.isEmpty(), written);
        QCOMPARE(logpost.isEmpty(), written);
    }

    void planRecordChoosesItsFile()
    {
        TRDataPlan plan;
        plan.name = "计划:一";
        plan.log_path = tmp.path() + "/logs";
        plan.log_maxsize = 100;
        QVERIFY(log_open(plan));
        QCOMPARE(plan.log_currfile, path(planlog_name("计划%3a一", QDate::currentDate())));
    }

    void entryLayout()
    {
        Plan plan;
        plan.log_path = tmp.path() + "/logs";
        QVERIFY(log_open(plan));
        loginfo = "执行：一\r\n";
        logpost = "p=1\r\n";
        logresult = "\r\n>>文章标题：\r\n标题\r\n>>检查返回信息：\r\nok\r\n>>发布返回信息：\r\n成功\r\n";
        log_write("file", "标题", plan, logresult, logpost, loginfo);
        loginfo = "状态：列表\r\n";
        logpost = "never";
        logresult = "never";
        log_write("list", "", plan, logresult, logpost, loginfo);
        const QString text = QString::fromUtf8(testsupport::read_file(plan.log_currfile));
        QCOMPARE(text, QString("[文章]\r\n标题\r\n"
                               "\r\n[工作记录]\r\n执行：一\r\n\r\n"
                               "\r\n[发送代码]\r\np=1\r\n\r\n"
                               "\r\n[返回信息]\r\n\r\n>>发布返回信息：\r\n成功\r\n\r\n"
                               "[方案]\r\n新闻\r\n"
                               "\r\n[工作记录]\r\n状态：列表\r\n\r\n"));
        QVERIFY(!testsupport::read_file(plan.log_currfile).startsWith("\xEF\xBB\xBF"));
    }
};

QTEST_GUILESS_MAIN(TstPlanLog)
#include "tst_planlog.moc"
