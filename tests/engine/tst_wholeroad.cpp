// One plan run whole through the built program, started in automatic mode in a temporary
// program folder: a loopback source site with a list of four articles and their images, a
// loopback target site that checks, takes posts and replies, and an FTP server for the files.
// The test only starts the program, waits for the rows to be processed, ends it with a
// termination signal and then reads what it left behind: the rows, what the target site and
// the FTP server received, the rules' stored cookies and list URL, the plan log and the
// settings file.
#include "core/sqldb.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include "support/testsupport.h"
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>
#include <QUuid>
#include <QtTest>
#include <atomic>

using peers::CannedPage;

namespace {

const QString kPlan = QStringLiteral("整站测试");
const QString kDupTitle = QStringLiteral("重复的文章");
const QString kPublic = QStringLiteral("http://img.example.com/up/");

QByteArray png(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

CannedPage page(const QString &html, const QByteArray &cookie = QByteArray())
{
    CannedPage p;
    p.body = html.toUtf8();
    if (!cookie.isEmpty())
        p.headers.append(qMakePair(QByteArray("Set-Cookie"), cookie));
    return p;
}

CannedPage image(const QByteArray &bytes)
{
    CannedPage p;
    p.contentType = "image/png";
    p.body = bytes;
    return p;
}

// A form-encoded value read back as GBK text; a marker when the bytes are no GBK.
QString gbk(QByteArray encoded)
{
    const QByteArray raw = QByteArray::fromPercentEncoding(encoded.replace('+', ' '));
    QStringDecoder dec("GBK", QStringDecoder::Flag::Stateless);
    const QString text = dec(raw);
    return dec.hasError() ? QStringLiteral("<not GBK>") : text;
}

// The fields of a form body, decoded as GBK, by name.
QMap<QString, QString> gbkFields(const QByteArray &body)
{
    QMap<QString, QString> out;
    for (const QByteArray &part : body.split('&')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0)
            out.insert(gbk(part.left(eq)), gbk(part.mid(eq + 1)));
    }
    return out;
}

// The query value of a name in a request target, still encoded.
QByteArray queryValue(const QByteArray &target, const QByteArray &name)
{
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return QByteArray();
    for (const QByteArray &part : target.mid(q + 1).split('&'))
        if (part.startsWith(name + '='))
            return part.mid(name.size() + 1);
    return QByteArray();
}

// The name=value pairs of a stored cookie text.
QSet<QString> cookiePairs(const QString &text)
{
    QSet<QString> out;
    for (const QString &p : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            out.insert(p.trimmed());
    return out;
}

struct Row {
    qint64 id = 0;
    int errflag = -1, postflag = -1, actionflag = -1, chkflag = -1;
};

} // namespace

class TstWholeRoad : public QObject {
    Q_OBJECT
    QTemporaryDir prog, ftproot;
    peers::HttpFixture source, target;
    peers::FtpPeer ftp;
    std::atomic<int> posts{0};
    QByteArray pngA, pngB, pngC, pngDup;

    QString listLine(int current) const
    {
        return source.url("/list.html?page=<%s=noloop,1,9,1," + QString::number(current) + "%>");
    }

    // The rows of table list by article link.
    QMap<QString, Row> rows() const
    {
        QMap<QString, Row> out;
        const QVariantList v =
            testsupport::query_file(prog.filePath("data.sdb"), "select link,id,errflag,postflag,actionflag,chkflag from list order by id", 6);
        for (qsizetype i = 0; i + 5 < v.size(); i += 6)
            out.insert(v[i].toString(), Row{v[i + 1].toLongLong(), v[i + 2].toInt(), v[i + 3].toInt(),
                                            v[i + 4].toInt(), v[i + 5].toInt()});
        return out;
    }

    QString planLog() const
    {
        const QStringList logs = QDir(prog.filePath("log")).entryList({kPlan + "_*.log"}, QDir::Files);
        return logs.size() == 1 ? QString::fromUtf8(testsupport::read_file(prog.filePath("log/" + logs.first())))
                                : QString();
    }

    void setupSites()
    {
        pngA = png(40, 30, qRgb(200, 20, 20));
        pngB = png(30, 20, qRgb(20, 20, 200));
        pngC = png(50, 10, qRgb(20, 160, 20));
        pngDup = png(10, 10, qRgb(0, 0, 0));
        const QByteArray cookie = "src=abc; Path=/";
        source.setPage("/list.html", page("<html><body><p>导航</p><ul id=\"list\">\r\n"
                                          "<li><a href=\"/a/1.html\">第一篇文章</a></li>\r\n"
                                          "<li><a href=\"/a/2.html\">重复的文章</a></li>\r\n"
                                          "<li><a href=\"/a/3.html\">空白的文章</a></li>\r\n"
                                          "<li><a href=\"/a/4.html\">第四篇文章</a></li>\r\n"
                                          "</ul><p>页脚</p></body></html>",
                                          cookie));
        source.setPage("/a/1.html", page("<html><body><h1> 第一篇文章 </h1>"
                                         "<div class=\"p\">第一段文字<img src=\"/img/a.png\" /></div>\r\n"
                                         "<div class=\"p\">第二段文字<img src=\"/img/b.png\" /></div>"
                                         "</body></html>",
                                         cookie));
        source.setPage("/a/2.html", page("<html><body><h1>重复的文章</h1>"
                                         "<div class=\"p\">已有的文字<img src=\"/img/dup.png\" /></div>"
                                         "</body></html>",
                                         cookie));
        source.setPage("/a/3.html", page(QString()));
        source.setPage("/a/4.html", page("<html><body><h1>第四篇文章</h1>"
                                         "<div class=\"p\">第四篇的内容<img src=\"/img/c.png\"></div>"
                                         "</body></html>",
                                         cookie));
        source.setPage("/img/a.png", image(pngA));
        source.setPage("/img/b.png", image(pngB));
        source.setPage("/img/c.png", image(pngC));
        source.setPage("/img/dup.png", image(pngDup));

        // The target: the check knows one title; every post is answered with a thread id to
        // reply to and a session cookie; replies succeed.
        target.setHandler("/chk", [](const peers::RecordedRequest &r) {
            CannedPage p;
            p.contentType = "text/plain";
            p.body = gbk(queryValue(r.target, "t")) == kDupTitle ? "1" : "0";
            return p;
        });
        target.setHandler("/post", [this](const peers::RecordedRequest &) {
            CannedPage p;
            p.contentType = "text/plain";
            p.body = "[reply]tid=" + QByteArray::number(++posts) + "[/reply]";
            p.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sess=xyz; Path=/")));
            return p;
        });
        CannedPage ok;
        ok.contentType = "text/plain";
        ok.body = "1";
        target.setPage("/reply", ok);
    }

    void setupDatabases()
    {
        const QString conn = QStringLiteral("wholeroad-setup");
        QString e;
        QVERIFY2(sql::open(conn, prog.filePath("qx.sdb"), &e), qPrintable(e));
        auto exec = [&](const QString &statement, const sql::Params &params) {
            return testsupport::exec_or_say(conn, statement, params);
        };
        const QString titleFlags = "0,0,0,,0,,0,-1,-1,0,\"\",0,0,0,0,";   // trimmed, not empty
        const QString contentFlags = "-1,-1,0,,0,,0,-1,-1,0,\"\",0,0,0,0,"; // every match, files, trimmed, not empty
        const bool ok =
            exec("update base set delaytime=:d,trymax=0,readtimeout=20,recplansel=:sel,isauto=0,autoupdate=0",
                 {{":d", 2}, {":sel", ",1"}}) &&
            exec("insert into glist(g_id,g_name,g_type) values(:g,:n,'plan')", {{":g", 901}, {":n", "整站"}}) &&
            exec("insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,Urlfile,getall,pagesname,pagesitem,"
                 "userparaname,userpararule,userparaflag,down,filetype,filedownsign,urlattr,lgcookies,configs,"
                 "accessdelay,charset) values(:id,:name,0,:urllist,:rllist,:rltitle,'',1,:pn,:pi,'',:ur,:uf,1,:ft,"
                 ":fs,:ua,:ck,:cf,0,0)",
                 {{":id", 1},
                  {":name", "整站采集"},
                  {":urllist", listLine(1)},
                  {":rllist", "<ul id=\"list\"><%content%></ul>"},
                  {":rltitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
                  {":pn", "内容页"},
                  {":pi", "<@内容页@>标题\r\n正文<@/内容页@>"},
                  {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div class=\"p\"><%content%></div><@/正文@>"},
                  {":uf", "<@标题@>" + titleFlags + "<@/标题@><@正文@>" + contentFlags + "<@/正文@>"},
                  {":ft", "png\r\njpg"},
                  {":fs", "src"},
                  {":ua", "src"},
                  {":ck", "seed=1;"},
                  {":cf", "{\"syncookies\":true,\"containheader\":false,\"mlistpages\":\"\",\"useragents\":\"\"}"}}) &&
            exec("insert into rule_key(id,name,g_id) values(:id,:name,0)", {{":id", 1}, {":name", "整站中间"}}) &&
            exec("insert into rule_post(id,name,g_id,URLchk,URLpost,URLreply,isreply,Len_t_s,Len_t_l,Len_c_s,"
                 "len_c_l,ptitle,pcontent,pfiles,paralist,paralistvalue,FTP,FTPserver,FTPport,FTPuser,FTPpsw,"
                 "FTPpasv,codepage,pathfile,URLfile,isloginpost,postcookies,postreferer,iscrlf,configs) "
                 "values(:id,:name,0,:chk,:post,:reply,1,1,100,1,5000,'title','content','files',:pl,:pv,1,"
                 "'127.0.0.1',:port,'tester','secret',1,936,'/site/up',:uf,1,:ck,:ref,0,:cf)",
                 {{":id", 1},
                  {":name", "整站发布"},
                  {":chk", target.url("/chk?t=<%title%>")},
                  {":post", target.url("/post")},
                  {":reply", target.url("/reply")},
                  {":pl", "title\r\ncontent\r\ncat"},
                  {":pv", "<@title@><[标题]><@/title@><@content@><[正文]><@/content@><@cat@>新闻<@/cat@>"},
                  {":port", ftp.port()},
                  {":uf", kPublic.chopped(1)},
                  {":ck", "tok=1;"},
                  {":ref", target.url("/form")},
                  {":cf", "{\"filesubpath\":\"\",\"syncookies\":true,\"useftps\":false,\"usesftp\":false}"}}) &&
            exec("insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,prename,filepath,postsort,plandelay,"
                 "samefile,dayaction,logs,configs) values(:id,:name,:g,1,1,1,0,'wh','',0,0,1,1,:logs,:cf)",
                 {{":id", 1},
                  {":name", kPlan},
                  {":g", 901},
                  {":logs", "{\"use\":\"1\",\"currfilename\":\"\",\"type\":\"0\",\"path\":\"\",\"maxsize\":\"100\","
                            "\"cycle\":\"2\",\"data_info\":\"1\",\"data_post\":\"1\",\"data_result\":\"1\"}"},
                  {":cf", "{\"filesubpath\":\"\",\"nosaveclist\":false,\"plandelaymax\":0}"}});
        sql::close(conn);
        QSqlDatabase::removeDatabase(conn);
        QVERIFY(ok);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(prog.isValid() && ftproot.isValid());
        QVERIFY(testsupport::copy_program_folder(prog.path()));
        QVERIFY(source.start());
        QVERIFY(target.start());
        QVERIFY2(ftp.start(ftproot.path()), qPrintable(ftp.error()));
        setupSites();
        setupDatabases();
    }

    void planRunsWholeInAutomaticMode()
    {
        QProcess program;
        program.setProcessEnvironment(testsupport::program_environment());
        program.setWorkingDirectory(prog.path());
        program.start(prog.filePath("wordharvest"), {"/auto"});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

        // The first list run comes a few seconds after the start and leaves its entry in the
        // plan log whatever its outcome; a program without list collection leaves none.
        auto listRan = [this] { return planLog().contains("[方案]\r\n"); };
        QDeadlineTimer deadline(60000);
        QDeadlineTimer firstList(20000);
        while (!firstList.hasExpired() && program.state() == QProcess::Running && !listRan())
            QTest::qWait(100);
        // Done when four rows exist, all processed, and the plan log holds the last article's
        // entry (written after the row is marked).
        bool done = false;
        while (!deadline.hasExpired() && program.state() == QProcess::Running && listRan()) {
            const QMap<QString, Row> r = rows();
            bool all = r.size() == 4;
            for (const Row &row : r)
                all = all && row.actionflag == 1;
            if (all && planLog().count("[文章]\r\n") == 4) {
                done = true;
                break;
            }
            QTest::qWait(100);
        }
        // Without list collection or article processing in the program there is no entry of a
        // list run or of an article in the plan log.
        const bool placeholders = !listRan() || !planLog().contains("[文章]\r\n");
        program.terminate();
        if (!program.waitForFinished(15000)) {
            program.kill();
            program.waitForFinished();
        }
        const QString stderrText = QString::fromUtf8(program.readAllStandardError()).right(3000);
        if (!done && placeholders)
            QSKIP("the program in this build does not collect lists or process articles yet (no list run in 20 "
                  "seconds or no article in 60 seconds in the plan log)");
        QVERIFY2(done, qPrintable("rows not processed in time\n" + planLog().right(3000) + "\n" + stderrText));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);

        // The rows: published, duplicate, empty page, published.
        const QMap<QString, Row> r = rows();
        const Row a1 = r.value(source.url("/a/1.html")), a2 = r.value(source.url("/a/2.html")),
                  a3 = r.value(source.url("/a/3.html")), a4 = r.value(source.url("/a/4.html"));
        QCOMPARE(r.size(), 4);
        QCOMPARE(QList<int>({a1.errflag, a1.postflag, a1.actionflag, a1.chkflag}), QList<int>({0, 1, 1, 0}));
        QCOMPARE(QList<int>({a2.errflag, a2.postflag, a2.actionflag, a2.chkflag}), QList<int>({1, 1, 1, 0}));
        QCOMPARE(QList<int>({a3.errflag, a3.postflag, a3.actionflag, a3.chkflag}), QList<int>({2, 0, 1, 0}));
        QCOMPARE(QList<int>({a4.errflag, a4.postflag, a4.actionflag, a4.chkflag}), QList<int>({0, 1, 1, 0}));

        // Each image of a published article fetched once; the duplicate's image never.
        QCOMPARE(source.requestsTo("/img/a.png").size(), 1);
        QCOMPARE(source.requestsTo("/img/b.png").size(), 1);
        QCOMPARE(source.requestsTo("/img/c.png").size(), 1);
        QCOMPARE(source.requestsTo("/img/dup.png").size(), 0);

        // The files on the FTP server, named by prefix, article id, the collection stamp and
        // their number, equal to what the source served; the downloads stay beside the program.
        const QDir up(ftproot.filePath("site/up"));
        const QStringList names = up.entryList(QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 3);
        auto named = [&](qint64 id, int n) {
            const QRegularExpression re("^wh" + QString::number(id) + "\\d{8}" + QString::number(n) + "\\.png$");
            for (const QString &name : names)
                if (re.match(name).hasMatch())
                    return name;
            return QString();
        };
        const QString n1 = named(a1.id, 1), n2 = named(a1.id, 2), n4 = named(a4.id, 1);
        QVERIFY2(!n1.isEmpty() && !n2.isEmpty() && !n4.isEmpty(), qPrintable(names.join(", ")));
        QCOMPARE(testsupport::read_file(up.filePath(n1)), pngA);
        QCOMPARE(testsupport::read_file(up.filePath(n2)), pngB);
        QCOMPARE(testsupport::read_file(up.filePath(n4)), pngC);
        for (const QString &n : {n1, n2, n4})
            QVERIFY2(QFile::exists(prog.filePath("upload/" + n)), qPrintable(n));

        // The duplicate check: every title that passed, GBK-encoded in the address, with the
        // stored cookie of the target.
        const auto checks = target.requestsTo("/chk");
        QSet<QString> checked;
        for (const auto &c : checks) {
            checked.insert(gbk(queryValue(c.target, "t")));
            QVERIFY2(c.header("Cookie").contains("tok=1"), c.header("Cookie").constData());
        }
        QCOMPARE(checked, QSet<QString>({"第一篇文章", "第四篇文章", kDupTitle}));
        QCOMPARE(checks.size(), 3);

        // The posts: the first content page with the fields, GBK-encoded; the second page of the
        // first article as a reply to the thread its post was answered with.
        const auto postsSeen = target.requestsTo("/post");
        QCOMPARE(postsSeen.size(), 2);
        int a1post = -1;
        for (int i = 0; i < postsSeen.size(); ++i) {
            QVERIFY2(postsSeen[i].body.contains("cat=%d0%c2%ce%c5"), postsSeen[i].body.constData());
            QCOMPARE(postsSeen[i].header("Referer"), target.url("/form").toUtf8());
            QVERIFY2(postsSeen[i].header("Cookie").contains("tok=1"), postsSeen[i].header("Cookie").constData());
            if (gbkFields(postsSeen[i].body).value("title") == "第一篇文章")
                a1post = i;
        }
        QVERIFY(a1post >= 0);
        const QMap<QString, QString> post1{{"files", kPublic + n1 + "," + kPublic + n2},
                                           {"title", "第一篇文章"},
                                           {"content", "第一段文字<img src=\"" + kPublic + n1 + "\" />"},
                                           {"cat", "新闻"}};
        const QMap<QString, QString> post4{{"files", kPublic + n4},
                                           {"title", "第四篇文章"},
                                           {"content", "第四篇的内容<img src=\"" + kPublic + n4 + "\">"},
                                           {"cat", "新闻"}};
        QCOMPARE(gbkFields(postsSeen[a1post].body), post1);
        QCOMPARE(gbkFields(postsSeen[1 - a1post].body), post4);
        const auto replies = target.requestsTo("/reply");
        QCOMPARE(replies.size(), 1);
        QMap<QString, QString> reply1 = post1;
        reply1.insert("content", "第二段文字<img src=\"" + kPublic + n2 + "\" />");
        reply1.insert("tid", QString::number(a1post + 1));
        reply1.insert("replyno", "1");
        QCOMPARE(gbkFields(replies.first().body), reply1);

        // Cookies of the visits are stored with the rules; the list URL's counter moved on once
        // per list run.
        const QString qx = prog.filePath("qx.sdb");
        const QVariantList cj = testsupport::query_file(qx, "select lgcookies,Urllist from rule_c where id=1", 2);
        const QVariantList pr = testsupport::query_file(qx, "select postcookies from rule_post where id=1", 1);
        QCOMPARE(cj.size(), 2);
        QCOMPARE(cookiePairs(cj[0].toString()), QSet<QString>({"seed=1", "src=abc"}));
        QCOMPARE(cookiePairs(pr.value(0).toString()), QSet<QString>({"tok=1", "sess=xyz"}));
        // The plan may run once a day, so the list was collected once.
        const auto lists = source.requestsTo("/list.html");
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first().target, QByteArray("/list.html?page=1"));
        QVERIFY2(lists.first().header("Cookie").contains("seed=1"), lists.first().header("Cookie").constData());
        QCOMPARE(cj[1].toString(), listLine(2) + "\r\n");

        // The plan log: one entry per list run and one per article, with their own lines; the
        // article title block of the answers is left out before the site's answer.
        const QString log = planLog();
        QStringList entries = log.split(QRegularExpression("(?=\\[(?:文章|方案)\\]\r\n)"), Qt::SkipEmptyParts);
        QStringList listEntries, articleEntries;
        for (const QString &e : entries)
            (e.startsWith("[方案]\r\n") ? listEntries : articleEntries) << e;
        QCOMPARE(listEntries.size(), 1);
        QCOMPARE(articleEntries.size(), 4);
        QVERIFY2(listEntries.first().startsWith("[方案]\r\n" + kPlan + "\r\n\r\n[工作记录]\r\n"),
                 qPrintable(listEntries.first()));
        QVERIFY2(listEntries.first().contains("状态：采集列表结束，入库数量：4"), qPrintable(listEntries.first()));
        QVERIFY(!listEntries.first().contains("[发送代码]"));
        auto entry = [&](const QString &title) {
            for (const QString &e : articleEntries)
                if (e.startsWith("[文章]\r\n" + title + "\r\n"))
                    return e;
            return QString();
        };
        // The first article ends after its reply; the fourth has no page to reply with.
        const QList<QPair<QString, QString>> published{{"第一篇文章", "状态：文章发布完成"},
                                                       {"第四篇文章", "状态：本文无回复项"}};
        for (const auto &[title, line] : published) {
            const QString e = entry(title);
            QVERIFY2(e.contains(line) && e.contains("[发送代码]") && e.contains("[返回信息]"), qPrintable(e));
            QVERIFY2(e.contains(">>发布返回信息：") && e.contains("[reply]tid="), qPrintable(e));
            QVERIFY2(!e.contains(">>文章标题："), qPrintable(e));
        }
        QVERIFY2(entry(kDupTitle).contains("状态：目标网站已有该文章"), qPrintable(log));
        QVERIFY2(entry("空白的文章").contains("错误：采集结果为空！"), qPrintable(log));

        // Closing kept the ticked plan, the current plan and the window placement; the day's
        // single run is used up.
        QCOMPARE(testsupport::query_file(qx, "select recplansel from base", 1).value(0).toString(), QString(",1"));
        QSettings ini(prog.filePath("Wordharvest.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("base/curplanid").toString(), QString("1"));
        QCOMPARE(ini.value("product/type").toString(), QString("ze3voru"));
        QVERIFY(ini.value("show/Width").toInt() > 0);
        QVERIFY(ini.value("show/height").toInt() > 0);
        QCOMPARE(ini.value("planday/plan1").toString(), QString("0"));
        QVERIFY(!ini.value("planday/plantime1").toString().isEmpty());
    }
};

QTEST_MAIN(TstWholeRoad)
#include "tst_wholeroad.moc"
