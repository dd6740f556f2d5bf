// A plan run through the built program in automatic mode, killed without warning (SIGKILL) in the
// middle of its work, then started again.  The source site answers slowly, so the kill lands
// while a page is on its way: the list page, or an article page after two articles were done.
// Nothing the first run had done may be lost: the databases stay whole, the collected rows stay,
// the articles it had finished are not done again, and the second start takes up the work and
// finishes every article.
// A second plan downloads each article's images, uploads them to an FTP server and publishes;
// its program is killed again and again, each time in another stage (the list page, an article
// page, an image, an upload, just after a post, or any moment), and started again, until the
// work is done.  Then every article is published with its images whole on the server, and an
// article is published twice only when a kill came between its post and the marking of its row.
#include "core/sqldb.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include "support/testsupport.h"
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>

using peers::CannedPage;

namespace {

const int kArticles = 6;

CannedPage page(const QString &html)
{
    CannedPage p;
    p.body = html.toUtf8();
    return p;
}

struct Row {
    int actionflag = -1, postflag = -1, errflag = -1;
};

// The road of the repeated kills: articles of two images each.
const int kRoadArticles = 4;
const QString kPublic = QStringLiteral("http://img.example.com/up/");
const QString kKill = QStringLiteral("<kill>");

// A PNG of noise that does not compress, so that its upload takes its time.
QByteArray noise_png(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator g(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, g.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The fields of a form body sent in UTF-8.
QMap<QString, QString> formFields(const QByteArray &body)
{
    QMap<QString, QString> out;
    for (const QByteArray &part : body.split('&')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0)
            out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray(part.left(eq)).replace('+', ' '))),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray(part.mid(eq + 1)).replace('+', ' '))));
    }
    return out;
}

// The stages a kill waits for on the road.
enum class Stage { List, Article, Image, Upload, Post, Anytime };
const char *stage_name(Stage s)
{
    switch (s) {
    case Stage::List: return "list page";
    case Stage::Article: return "article page";
    case Stage::Image: return "image";
    case Stage::Upload: return "upload";
    case Stage::Post: return "post";
    default: return "any moment";
    }
}

} // namespace

class TstKilledRun : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString folder;   // the program folder of this row

    QString inFolder(const QString &name) const { return folder + QLatin1Char('/') + name; }
    peers::HttpFixture source, target;
    QMutex postsLock;
    QStringList posts;   // the titles posted, in order
    // The road of the repeated kills.
    peers::FtpPeer ftp;
    QTemporaryDir ftproot;
    QList<QByteArray> images;           // article i's images at 2i and 2i + 1
    std::atomic<int> roadLists{0}, roadArticles{0}, roadImages{0};
    QStringList roadEvents;             // the titles posted and the kills, in order
    QList<QMap<QString, QString>> roadPosts; // the fields of every post, in order

    QMap<QString, Row> rows() const
    {
        QMap<QString, Row> out;
        const QVariantList v = testsupport::query_file(inFolder("data.sdb"),
                                                       "select title,actionflag,postflag,errflag from list", 4);
        for (qsizetype i = 0; i + 3 < v.size(); i += 4)
            out.insert(v[i].toString(), Row{v[i + 1].toInt(), v[i + 2].toInt(), v[i + 3].toInt()});
        return out;
    }
    int processed() const
    {
        int n = 0;
        for (const Row &r : rows())
            n += r.actionflag == 1;
        return n;
    }
    QStringList postedTitles()
    {
        QMutexLocker l(&postsLock);
        return posts;
    }

    void setupSites()
    {
        QString list = "<html><body><ul id=\"list\">\r\n";
        for (int i = 1; i <= kArticles; ++i)
            list += QString("<li><a href=\"/a/%1.html\">文章%1</a></li>\r\n").arg(i);
        list += "</ul></body></html>";
        source.setHandler("/list.html", [list](const peers::RecordedRequest &) {
            QThread::msleep(800);
            return page(list);
        });
        for (int i = 1; i <= kArticles; ++i)
            source.setHandler(QString("/a/%1.html").arg(i).toLatin1(), [i](const peers::RecordedRequest &) {
                // The third article is the one under way when the run ends: it takes long enough
                // for the end to come before it is done, whatever the load of the machine.
                QThread::msleep(i == 3 ? 2000 : 300);
                return page(QString("<html><body><h1>文章%1</h1><div class=\"p\">第%1篇的内容</div></body></html>").arg(i));
            });
        target.setHandler("/post", [this](const peers::RecordedRequest &r) {
            QString title;
            for (const QByteArray &part : r.body.split('&'))
                if (part.startsWith("title="))
                    title = QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(6).replace('+', ' ')));
            {
                QMutexLocker l(&postsLock);
                posts << title;
            }
            CannedPage p;
            p.contentType = "text/plain";
            p.body = "1";
            return p;
        });
    }

    void setupRoad()
    {
        QString list = "<html><body><ul id=\"list\">\r\n";
        for (int i = 1; i <= kRoadArticles; ++i)
            list += QString("<li><a href=\"/road/a/%1.html\">路文%1</a></li>\r\n").arg(i);
        list += "</ul></body></html>";
        source.setHandler("/road/list.html", [this, list](const peers::RecordedRequest &) {
            ++roadLists;
            QThread::msleep(150);
            return page(list);
        });
        for (int i = 1; i <= kRoadArticles; ++i) {
            source.setHandler(QString("/road/a/%1.html").arg(i).toLatin1(), [this, i](const peers::RecordedRequest &) {
                ++roadArticles;
                QThread::msleep(100);
                return page(QString("<html><body><h1>路文%1</h1><div class=\"p\">第%1篇<img src=\"/road/img/%1-1.png\" />"
                                    "和<img src=\"/road/img/%1-2.png\" /></div></body></html>")
                                .arg(i));
            });
            for (int n = 1; n <= 2; ++n) {
                // The second image of the articles taken first (the highest numbers), the first image
                // to go up, is larger than the server takes at once.
                const int side = n == 2 && i > kRoadArticles / 2 ? 320 : 60;
                images << noise_png(side, side, quint32(i * 10 + n));
                const QByteArray bytes = images.last();
                source.setHandler(QString("/road/img/%1-%2.png").arg(i).arg(n).toLatin1(),
                                  [this, bytes](const peers::RecordedRequest &) {
                                      ++roadImages;
                                      QThread::msleep(120);
                                      CannedPage p;
                                      p.contentType = "image/png";
                                      p.body = bytes;
                                      return p;
                                  });
            }
        }
        target.setHandler("/road/post", [this](const peers::RecordedRequest &r) {
            const QMap<QString, QString> fields = formFields(r.body);
            {
                QMutexLocker l(&postsLock);
                roadEvents << fields.value("title");
                roadPosts << fields;
            }
            CannedPage p;
            p.contentType = "text/plain";
            p.body = "1";
            return p;
        });
    }

    // The plan publishes first and then uploads, so a kill in an upload comes after the post.
    void setupRoadDatabases()
    {
        const QString conn = QStringLiteral("killedroad-setup");
        QString e;
        QVERIFY2(sql::open(conn, inFolder("qx.sdb"), &e), qPrintable(e));
        auto exec = [&](const QString &statement, const sql::Params &params) {
            return testsupport::exec_or_say(conn, statement, params);
        };
        const QString titleFlags = "0,0,0,,0,,0,-1,-1,0,\"\",0,0,0,0,";   // trimmed, not empty
        const QString contentFlags = "-1,-1,0,,0,,0,-1,-1,0,\"\",0,0,0,0,"; // files, trimmed, not empty
        const bool ok =
            exec("update base set delaytime=:d,trymax=1,readtimeout=20,recplansel=:sel,isauto=0,autoupdate=0",
                 {{":d", 1}, {":sel", ",1"}}) &&
            exec("insert into glist(g_id,g_name,g_type) values(:g,:n,'plan')", {{":g", 904}, {":n", "反复中断"}}) &&
            exec("insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,Urlfile,getall,pagesname,pagesitem,"
                 "userparaname,userpararule,userparaflag,down,filetype,filedownsign,urlattr,accessdelay,charset) "
                 "values(:id,:name,0,:urllist,:rllist,:rltitle,'',1,:pn,:pi,'',:ur,:uf,1,'png','src','src',0,0)",
                 {{":id", 1},
                  {":name", "反复中断采集"},
                  {":urllist", source.url("/road/list.html")},
                  {":rllist", "<ul id=\"list\"><%content%></ul>"},
                  {":rltitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
                  {":pn", "内容页"},
                  {":pi", "<@内容页@>标题\r\n正文<@/内容页@>"},
                  {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div class=\"p\"><%content%></div><@/正文@>"},
                  {":uf", "<@标题@>" + titleFlags + "<@/标题@><@正文@>" + contentFlags + "<@/正文@>"}}) &&
            exec("insert into rule_key(id,name,g_id) values(:id,:name,0)", {{":id", 1}, {":name", "反复中断中间"}}) &&
            exec("insert into rule_post(id,name,g_id,URLpost,Len_t_s,Len_t_l,Len_c_s,len_c_l,ptitle,pcontent,pfiles,"
                 "FTP,FTPserver,FTPport,FTPuser,FTPpsw,FTPpasv,codepage,pathfile,URLfile,transmod,configs) "
                 "values(:id,:name,0,:post,1,100,1,5000,'title','content','files',1,'127.0.0.1',:port,'tester',"
                 "'secret',1,65001,'/site/up',:uf,0,:cf)",
                 {{":id", 1},
                  {":name", "反复中断发布"},
                  {":post", target.url("/road/post")},
                  {":port", ftp.port()},
                  {":uf", kPublic.chopped(1)},
                  {":cf", "{\"filesubpath\":\"\",\"syncookies\":false,\"useftps\":false,\"usesftp\":false}"}}) &&
            exec("insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,prename,filepath,postsort,plandelay,"
                 "samefile,dayaction) values(1,'反复中断方案',:g,1,1,1,0,'k','',0,0,1,0)",
                 {{":g", 904}});
        sql::close(conn);
        QSqlDatabase::removeDatabase(conn);
        QVERIFY(ok);
    }

    // The size of every file below the FTP server's upload folder.
    QMap<QString, qint64> uploaded() const
    {
        QMap<QString, qint64> out;
        for (QDirIterator it(ftproot.filePath("site/up"), QDir::Files); it.hasNext();) {
            it.next();
            out.insert(it.fileName(), it.fileInfo().size());
        }
        return out;
    }

    void setupDatabases()
    {
        const QString conn = QStringLiteral("killedrun-setup");
        QString e;
        QVERIFY2(sql::open(conn, inFolder("qx.sdb"), &e), qPrintable(e));
        auto exec = [&](const QString &statement, const sql::Params &params) {
            return testsupport::exec_or_say(conn, statement, params);
        };
        const QString flags = "0,0,0,,0,,0,-1,-1,0,\"\",0,0,0,0,"; // trimmed, not empty
        const bool ok =
            exec("update base set delaytime=:d,trymax=1,readtimeout=20,recplansel=:sel,isauto=0,autoupdate=0",
                 {{":d", 1}, {":sel", ",1"}}) &&
            exec("insert into glist(g_id,g_name,g_type) values(:g,:n,'plan')", {{":g", 903}, {":n", "中断"}}) &&
            exec("insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,Urlfile,getall,pagesname,pagesitem,"
                 "userparaname,userpararule,userparaflag,down,accessdelay,charset) "
                 "values(:id,:name,0,:urllist,:rllist,:rltitle,'',1,:pn,:pi,'',:ur,:uf,0,0,0)",
                 {{":id", 1},
                  {":name", "中断采集"},
                  {":urllist", source.url("/list.html")},
                  {":rllist", "<ul id=\"list\"><%content%></ul>"},
                  {":rltitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
                  {":pn", "内容页"},
                  {":pi", "<@内容页@>标题\r\n正文<@/内容页@>"},
                  {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div class=\"p\"><%content%></div><@/正文@>"},
                  {":uf", "<@标题@>" + flags + "<@/标题@><@正文@>" + flags + "<@/正文@>"}}) &&
            exec("insert into rule_key(id,name,g_id) values(:id,:name,0)", {{":id", 1}, {":name", "中断中间"}}) &&
            exec("insert into rule_post(id,name,g_id,URLpost,Len_t_s,Len_t_l,Len_c_s,len_c_l,ptitle,pcontent,"
                 "codepage,transmod) values(:id,:name,0,:post,1,100,1,5000,'title','content',65001,0)",
                 {{":id", 1}, {":name", "中断发布"}, {":post", target.url("/post")}}) &&
            exec("insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,plandelay,dayaction) "
                 "values(1,'中断方案',:g,1,1,1,0,0,0)",
                 {{":g", 903}});
        sql::close(conn);
        QSqlDatabase::removeDatabase(conn);
        QVERIFY(ok);
    }

    // Starts the program in automatic mode; waits until until() holds or the time is up.
    bool runUntil(QProcess &program, const std::function<bool()> &until, int ms)
    {
        program.setProcessEnvironment(testsupport::program_environment());
        program.setWorkingDirectory(folder);
        program.start(inFolder("wordharvest"), {"/auto"});
        if (!program.waitForStarted())
            return false;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            if (until())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(source.start());
        QVERIFY(target.start());
        QVERIFY(ftproot.isValid());
        // The server takes the first 256 KiB of an upload at once and then holds the connection
        // back for about two seconds: a larger image lies half uploaded on the server for a while.
        QVERIFY2(ftp.start(ftproot.path(), QString(), QString(), 100000), qPrintable(ftp.error()));
        setupSites();
        setupRoad();
    }
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        folder = tmp->path();
        QVERIFY(testsupport::copy_program_folder(folder));
        source.clearRequests();
        QMutexLocker l(&postsLock);
        posts.clear();
    }

    void killedRunLosesNothing_data()
    {
        QTest::addColumn<int>("articlesDone");   // articles finished before the end
        QTest::addColumn<bool>("killed");        // else asked to end (SIGTERM), as at a shutdown
        QTest::newRow("killed fetching the list page") << 0 << true;
        QTest::newRow("killed fetching an article") << 2 << true;
        QTest::newRow("ended fetching the list page") << 0 << false;
        QTest::newRow("ended fetching an article") << 2 << false;
    }
    void killedRunLosesNothing()
    {
        QFETCH(int, articlesDone);
        QFETCH(bool, killed);
        setupDatabases();
        // First run: killed while the next page is on its way (the list page is the first).
        QProcess first;
        const bool midway = runUntil(
            first,
            [this, articlesDone] {
                return processed() == articlesDone && source.requests().size() == 1 + articlesDone;
            },
            60000);
        QTest::qWait(200);
        if (killed) {
            first.kill();
            first.waitForFinished();
        } else {
            // The page under way is given up; the program ends of itself, normally.
            first.terminate();
            QVERIFY2(first.waitForFinished(10000), "the program did not end when asked to");
            QCOMPARE(first.exitStatus(), QProcess::NormalExit);
            QCOMPARE(first.exitCode(), 0);
        }
        QVERIFY2(midway, qPrintable(QString::fromUtf8(first.readAllStandardError()).right(3000)));
        const QMap<QString, Row> before = rows();
        QCOMPARE(before.size(), articlesDone ? kArticles : 0);
        QStringList doneBefore;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it->actionflag == 1)
                doneBefore << it.key();
        QCOMPARE(doneBefore.size(), articlesDone);
        QCOMPARE(postedTitles().size(), articlesDone);

        // Both databases are whole.
        for (const char *file : {"data.sdb", "qx.sdb"})
            QCOMPARE(testsupport::query_file(inFolder(file), "pragma integrity_check", 1),
                     QVariantList({QVariant("ok")}));

        // Second run: goes on where the first stopped and finishes.
        QProcess second;
        const bool finished = runUntil(second, [this] { return processed() == kArticles; }, 60000);
        QTest::qWait(1500);
        second.terminate();
        if (!second.waitForFinished(15000)) {
            second.kill();
            second.waitForFinished();
        }
        const QString err = QString::fromUtf8(second.readAllStandardError()).right(3000);
        QVERIFY2(finished, qPrintable(err));
        QVERIFY2(!err.contains("程序不能重复执行"), qPrintable(err));
        const QMap<QString, Row> after = rows();
        QCOMPARE(after.size(), kArticles);
        const QStringList posted = postedTitles();
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            QCOMPARE(QList<int>({it->actionflag, it->postflag, it->errflag}), QList<int>({1, 1, 0}));
            QVERIFY2(posted.contains(it.key()), qPrintable(it.key() + ": " + posted.join(',')));
        }
        // What the first run had finished was not done again.
        for (const QString &t : doneBefore)
            QCOMPARE(posted.count(t), 1);
    }

    void killedOftenLosesNothing()
    {
        setupRoadDatabases();
        QVERIFY(QDir(ftproot.filePath("site")).removeRecursively());
        QVERIFY(QDir(ftproot.path()).mkpath("site/up"));
        {
            QMutexLocker l(&postsLock);
            roadEvents.clear();
            roadPosts.clear();
        }
        bool seeded = false;
        const quint32 seed = qEnvironmentVariableIsSet("WH_KILL_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("WH_KILL_SEED", &seeded))
                                 : QRandomGenerator::global()->generate();
        qInfo("kills drawn with WH_KILL_SEED=%u", seed);
        QRandomGenerator draw(seed);
        const auto done = [this] { return processed() == kRoadArticles; };
        const auto whole = [this](const char *file) {
            return testsupport::query_file(inFolder(file), "pragma integrity_check", 1) == QVariantList({QVariant("ok")});
        };

        // Each start is killed in its stage, a short random while after the stage began.
        const Stage stages[] = {Stage::List, Stage::Image, Stage::Upload, Stage::Post, Stage::Article, Stage::Anytime};
        QStringList kills;
        int halfUploaded = 0; // kills that left an image half uploaded
        for (const Stage stage : stages) {
            if (done())
                break;
            const int lists = roadLists, articles = roadArticles, imgs = roadImages;
            qsizetype postsBefore;
            {
                QMutexLocker l(&postsLock);
                postsBefore = roadPosts.size();
            }
            const QMap<QString, qint64> upBefore = uploaded();
            const auto reached = [&, stage]() -> bool {
                switch (stage) {
                case Stage::List: return roadLists > lists;
                case Stage::Article: return roadArticles > articles;
                case Stage::Image: return roadImages > imgs;
                case Stage::Upload: return uploaded() != upBefore;
                case Stage::Post: {
                    QMutexLocker l(&postsLock);
                    return roadPosts.size() > postsBefore;
                }
                default: return false;
                }
            };
            QProcess program;
            const bool hit = runUntil(program, reached, stage == Stage::Anytime ? draw.bounded(300, 4000) : 20000);
            QTest::qWait(draw.bounded(stage == Stage::Post ? 30 : 150));
            // The program works on until it is killed: it never ends by itself in automatic mode.
            const bool ended = program.state() != QProcess::Running;
            program.kill();
            program.waitForFinished();
            QVERIFY2(!ended, qPrintable(QString("the program ended by itself (%1) before the kill in the %2: %3")
                                            .arg(program.exitCode())
                                            .arg(QString::fromLatin1(stage_name(stage)),
                                                 QString::fromUtf8(program.readAllStandardError()).right(2000))));
            // A request the program had sent before its end is taken in before the kill is noted.
            QTest::qWait(300);
            {
                QMutexLocker l(&postsLock);
                roadEvents << kKill;
            }
            for (const qint64 size : uploaded())
                halfUploaded += std::none_of(images.cbegin(), images.cend(),
                                             [size](const QByteArray &i) { return i.size() == size; });
            kills << QString::fromLatin1(stage_name(stage)) + (hit || stage == Stage::Anytime ? "" : " (not reached)");
            for (const char *file : {"data.sdb", "qx.sdb"})
                QVERIFY2(whole(file), qPrintable(QString("%1 damaged by the kill in: %2").arg(file, kills.join(", "))));
        }

        // The last start finishes the work.
        QProcess last;
        const bool finished = runUntil(last, done, 60000);
        QTest::qWait(1000);
        last.terminate();
        if (!last.waitForFinished(15000)) {
            last.kill();
            last.waitForFinished();
        }
        const QString say = "kills in: " + kills.join(", ") + "\n" + QString::fromUtf8(last.readAllStandardError()).right(2000);
        QVERIFY2(finished, qPrintable(say));
        for (const char *file : {"data.sdb", "qx.sdb"})
            QVERIFY2(whole(file), qPrintable(say));
        const QMap<QString, Row> after = rows();
        QCOMPARE(after.size(), kRoadArticles);
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            QVERIFY2((QList<int>{it->actionflag, it->postflag, it->errflag}) == (QList<int>{1, 1, 0}),
                     qPrintable(it.key() + ": " + say));

        QStringList events;
        QList<QMap<QString, QString>> posted;
        {
            QMutexLocker l(&postsLock);
            events = roadEvents;
            posted = roadPosts;
        }
        const QString order = events.join(' ');
        qInfo("kills in: %s; images left half uploaded: %d; posts and kills: %s", qPrintable(kills.join(", ")),
              halfUploaded, qPrintable(order));
        const QMap<QString, qint64> onServer = uploaded();
        for (int i = 1; i <= kRoadArticles; ++i) {
            const QString title = QString("路文%1").arg(i);
            // Published once; again only when the program was killed right after a post, before it
            // could mark the row: every post but the last is followed by a kill, not by another post.
            QVERIFY2(events.contains(title), qPrintable(title + " never published: " + order));
            for (qsizetype at = events.indexOf(title), next; (next = events.indexOf(title, at + 1)) >= 0; at = next)
                QVERIFY2(events.value(at + 1) == kKill,
                         qPrintable(title + " published again without a kill after its post: " + order + "\n" + say));
            // The last post names two files, each on the server whole: one image each.
            QMap<QString, QString> fields;
            for (const auto &p : posted)
                if (p.value("title") == title)
                    fields = p;
            const QStringList files = fields.value("files").split(',', Qt::SkipEmptyParts);
            QCOMPARE(files.size(), 2);
            QSet<QByteArray> got;
            for (const QString &f : files) {
                QVERIFY2(f.startsWith(kPublic), qPrintable(f));
                QVERIFY2(fields.value("content").contains(f), qPrintable(fields.value("content")));
                const QString name = f.mid(kPublic.size());
                QVERIFY2(onServer.contains(name), qPrintable(name + " not on the server: " + QStringList(onServer.keys()).join(", ")));
                got.insert(testsupport::read_file(ftproot.filePath("site/up/" + name)));
            }
            QCOMPARE(got, QSet<QByteArray>({images[2 * (i - 1)], images[2 * (i - 1) + 1]}));
        }
        // No partial download is left beside the finished ones.
        QCOMPARE(QDir(inFolder("upload")).entryList({"*._tmp"}, QDir::Files), QStringList());
    }
};

QTEST_MAIN(TstKilledRun)
#include "tst_killedrun.moc"
