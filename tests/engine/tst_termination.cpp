// The built program asked to end (SIGTERM, as at a shutdown) while the image of an article it has
// just published is on its way to the FTP server: the upload under way is let end, so the site
// does not keep a cut image, and an article whose files did not reach the site has them sent by
// a later run, without being published a second time.
#include "core/sqldb.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include "support/testsupport.h"
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {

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

peers::CannedPage page(const QString &html)
{
    peers::CannedPage p;
    p.body = html.toUtf8();
    return p;
}

struct Row {
    int actionflag = -1, postflag = -1, errflag = -1;
    bool operator==(const Row &o) const
    {
        return actionflag == o.actionflag && postflag == o.postflag && errflag == o.errflag;
    }
};

} // namespace

class TstTermination : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString folder;
    peers::HttpFixture source, target;
    peers::FtpPeer ftp;
    QTemporaryDir ftproot;
    QByteArray image;
    QMutex postsLock;
    int posts = 0;
    std::atomic<int> postDelayMs{0}; // the target holds its answer to a post this long
    std::atomic<bool> posting{false};  // a post has reached the target

    QString inFolder(const QString &name) const { return folder + QLatin1Char('/') + name; }
    int postcount()
    {
        QMutexLocker l(&postsLock);
        return posts;
    }
    Row row() const
    {
        const QVariantList v = testsupport::query_file(inFolder("data.sdb"), "select actionflag,postflag,errflag from list", 3);
        return v.size() == 3 ? Row{v[0].toInt(), v[1].toInt(), v[2].toInt()} : Row{};
    }
    // The image on the server: its size, -1 when it is not there.
    qint64 uploaded() const
    {
        for (QDirIterator it(ftproot.filePath("site/up"), QDir::Files); it.hasNext();) {
            it.next();
            return it.fileInfo().size();
        }
        return -1;
    }
    QByteArray uploadedBytes() const
    {
        for (QDirIterator it(ftproot.filePath("site/up"), QDir::Files); it.hasNext();)
            return testsupport::read_file(it.next());
        return QByteArray();
    }

    void setupDatabases(int ftpport)
    {
        const QString conn = QStringLiteral("termination-setup");
        QString e;
        QVERIFY2(sql::open(conn, inFolder("qx.sdb"), &e), qPrintable(e));
        auto exec = [&](const QString &statement, const sql::Params &params) {
            return testsupport::exec_or_say(conn, statement, params);
        };
        const QString titleFlags = "0,0,0,,0,,0,-1,-1,0,\"\",0,0,0,0,";
        const QString contentFlags = "-1,-1,0,,0,,0,-1,-1,0,\"\",0,0,0,0,";
        const bool ok =
            exec("update base set delaytime=:d,trymax=0,readtimeout=20,recplansel=:sel,isauto=0,autoupdate=0",
                 {{":d", 1}, {":sel", ",1"}}) &&
            exec("insert into glist(g_id,g_name,g_type) values(:g,:n,'plan')", {{":g", 905}, {":n", "停止"}}) &&
            exec("insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,Urlfile,getall,pagesname,pagesitem,"
                 "userparaname,userpararule,userparaflag,down,filetype,filedownsign,urlattr,accessdelay,charset) "
                 "values(:id,:name,0,:urllist,:rllist,:rltitle,'',1,:pn,:pi,'',:ur,:uf,1,'png','src','src',0,0)",
                 {{":id", 1},
                  {":name", "停止采集"},
                  {":urllist", source.url("/t/list.html")},
                  {":rllist", "<ul id=\"list\"><%content%></ul>"},
                  {":rltitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
                  {":pn", "内容页"},
                  {":pi", "<@内容页@>标题\r\n正文<@/内容页@>"},
                  {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div class=\"p\"><%content%></div><@/正文@>"},
                  {":uf", "<@标题@>" + titleFlags + "<@/标题@><@正文@>" + contentFlags + "<@/正文@>"}}) &&
            exec("insert into rule_key(id,name,g_id) values(:id,:name,0)", {{":id", 1}, {":name", "停止中间"}}) &&
            exec("insert into rule_post(id,name,g_id,URLpost,Len_t_s,Len_t_l,Len_c_s,len_c_l,ptitle,pcontent,pfiles,"
                 "FTP,FTPserver,FTPport,FTPuser,FTPpsw,FTPpasv,codepage,pathfile,URLfile,transmod,configs) "
                 "values(:id,:name,0,:post,1,100,1,5000,'title','content','files',1,'127.0.0.1',:port,'tester',"
                 "'secret',1,65001,'/site/up','http://img.example.com/up',0,:cf)",
                 {{":id", 1},
                  {":name", "停止发布"},
                  {":post", target.url("/t/post")},
                  {":port", ftpport},
                  {":cf", "{\"filesubpath\":\"\",\"syncookies\":false,\"useftps\":false,\"usesftp\":false}"}}) &&
            exec("insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,prename,filepath,postsort,plandelay,"
                 "samefile,dayaction) values(1,'停止方案',:g,1,1,1,0,'k','',0,0,1,0)",
                 {{":g", 905}});
        sql::close(conn);
        QSqlDatabase::removeDatabase(conn);
        QVERIFY(ok);
    }
    void setFtpPort(int port)
    {
        QVERIFY(testsupport::sql_on_file(inFolder("qx.sdb"), {QString("update rule_post set FTPport=%1").arg(port)}));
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
            QTest::qWait(20);
        }
        return false;
    }
    // Asks the program to end, as a shutdown does; it must end of itself, normally.
    void endNormally(QProcess &program, int ms)
    {
        program.terminate();
        const bool ended = program.waitForFinished(ms);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(ended, qPrintable(QString::fromUtf8(program.readAllStandardError()).right(2000)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(source.start());
        QVERIFY(target.start());
        QVERIFY(ftproot.isValid());
        // The server takes the first 256 KiB of an upload at once and then holds the connection
        // back for about two seconds: the image lies half uploaded on the server for a while.
        QVERIFY2(ftp.start(ftproot.path(), QString(), QString(), 100000), qPrintable(ftp.error()));
        image = noise_png(320, 320, 77);
        QVERIFY(image.size() > 280000);
        source.setPage("/t/list.html",
                       page("<html><body><ul id=\"list\"><li><a href=\"/t/a/1.html\">停文1</a></li></ul></body></html>"));
        source.setPage("/t/a/1.html",
                       page("<html><body><h1>停文1</h1><div class=\"p\">内容<img src=\"/t/img/1.png\" /></div></body></html>"));
        peers::CannedPage png;
        png.contentType = "image/png";
        png.body = image;
        source.setPage("/t/img/1.png", png);
        target.setHandler("/t/post", [this](const peers::RecordedRequest &) {
            {
                QMutexLocker l(&postsLock);
                ++posts;
            }
            posting = true;
            if (postDelayMs > 0)
                QThread::msleep(ulong(postDelayMs.load()));
            peers::CannedPage p;
            p.contentType = "text/plain";
            p.body = "1";
            return p;
        });
    }
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        folder = tmp->path();
        QVERIFY(testsupport::copy_program_folder(folder));
        QVERIFY(QDir(ftproot.filePath("site")).removeRecursively());
        QVERIFY(QDir(ftproot.path()).mkpath("site/up"));
        QMutexLocker l(&postsLock);
        posts = 0;
        posting = false;
        postDelayMs = 0;
    }

    // Asked to end while the image of the published article is half on the server: the upload
    // ends, the image is whole, the article is recorded as published, and the program ends.
    void endRequestLetsTheUploadEnd()
    {
        setupDatabases(ftp.port());
        QProcess program;
        const bool halfway = runUntil(
            program, [this] { return uploaded() > 0 && uploaded() < image.size(); }, 60000);
        QVERIFY2(halfway, qPrintable(QString::fromUtf8(program.readAllStandardError()).right(2000)));
        QCOMPARE(postcount(), 1);
        QElapsedTimer took;
        took.start();
        endNormally(program, 30000);
        QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(uploaded(), qint64(image.size()));
        QCOMPARE(uploadedBytes(), image);
        QCOMPARE(row(), (Row{1, 1, 0}));
        QCOMPARE(postcount(), 1);
    }

    // Asked to end while the site is still answering the post: the post is let end, the site has
    // the article, so its row says published (its image, not sent, waits for a later run) and
    // the next run sends the image without publishing the article again.
    void endRequestDuringThePostKeepsItPublished()
    {
        setupDatabases(ftp.port());
        postDelayMs = 1500;
        {
            QProcess program;
            const bool sent = runUntil(program, [this] { return posting.load(); }, 60000);
            QVERIFY2(sent, qPrintable(QString::fromUtf8(program.readAllStandardError()).right(2000)));
            endNormally(program, 30000);
        }
        QCOMPARE(postcount(), 1);
        QCOMPARE(row().postflag, 1);
        postDelayMs = 0;
        {
            QProcess program;
            const bool done = runUntil(program, [this] { return row().actionflag == 1; }, 60000);
            QVERIFY2(done, qPrintable(QString::fromUtf8(program.readAllStandardError()).right(2000)));
            endNormally(program, 30000);
        }
        QCOMPARE(row(), (Row{1, 1, 0}));
        QCOMPARE(postcount(), 1);
        QCOMPARE(uploadedBytes(), image);
    }

    // The upload fails after the post (the FTP server cannot be reached): the article stays
    // published with status 8, and the next run sends its image without publishing it again.
    void laterRunSendsTheFilesOfAPublishedArticle()
    {
        int closed = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closed = probe.serverPort();
        }
        setupDatabases(closed);
        {
            QProcess program;
            const bool failed = runUntil(program, [this] { return row().errflag == 8; }, 60000);
            QVERIFY2(failed, qPrintable(QString::fromUtf8(program.readAllStandardError()).right(2000)));
            endNormally(program, 30000);
        }
        QCOMPARE(postcount(), 1);
        QCOMPARE(uploaded(), qint64(-1));
        QCOMPARE(row().postflag, 1);
        QCOMPARE(row().errflag, 8);

        setFtpPort(ftp.port());
        {
            QProcess program;
            const bool done = runUntil(program, [this] { return row().actionflag == 1; }, 60000);
            QVERIFY2(done, qPrintable(QString::fromUtf8(program.readAllStandardError()).right(2000)));
            endNormally(program, 30000);
        }
        QCOMPARE(row(), (Row{1, 1, 0}));
        QCOMPARE(postcount(), 1);
        QCOMPARE(uploadedBytes(), image);
    }
};

QTEST_MAIN(TstTermination)
#include "tst_termination.moc"
