// An article's downloads against the loopback fixture site: finders by extension, by download
// sign and by URL item, one download per address, references rewritten longest first, folders,
// failures under forcepost and watermarks on the saved images.
#include "core/appdir.h"
#include "core/logsink.h"
#include "core/net/netstate.h"
#include "core/random.h"
#include "core/runstate.h"
#include "engine/work/download.h"
#include "httpfixture.h"
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class LogRecorder : public LogSink {
public:
    QStringList info;
    void append(LogView view, const QString &text, TColor colour) override
    {
        if (view == LogView::Info)
            info << QString::number(colour) + QLatin1Char(' ') + text;
    }
    void blankline(LogView) override {}
    void clearviews() override {}
};

QByteArray png(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray data;
    QBuffer b(&data);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return data;
}

QByteArray readFile(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstDownload : public QObject {
    Q_OBJECT
    peers::HttpFixture site;
    QTemporaryDir tmp;
    LogRecorder log;
    WhFixedClock clock{QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9))};

    void serve(const QByteArray &path, const QByteArray &body, const QByteArray &type = "image/png")
    {
        peers::CannedPage page;
        page.body = body;
        page.contentType = type;
        site.setPage(path, page);
    }
    TRParaItem item(const QString &title, const QString &value, bool isdown, bool isurl = false)
    {
        TRParaItem i;
        i.title = title;
        i.value = value;
        i.isdown = isdown;
        i.isurl = isurl;
        i.pageindex = 1;
        return i;
    }
    TRDataFile article(TRDataPlan &plan, const QString &folder)
    {
        TRDataFile f;
        f.id = 7;
        f.posttime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); // stamp "02030405"
        f.HtmlsLink = {site.url("/list"), site.url("/article")};
        f.datacj.down = true;
        f.datacj.filetype = "jpg\r\nPNG\r\n";
        f.datacj.filedownsign = "src|href";
        f.datacj.filedownurl = "getfile.php?id=";
        f.datapost.Urlfile = "http://pub.example/files";
        f.datapost.filesubpath = "/<[time=yyyy]>";
        plan.prename = "p";
        plan.filepath = folder;
        return f;
    }
    QString stampname(int k, const QString &ext) const { return "p702030405" + QString::number(k) + ext; }

private slots:
    void initTestCase()
    {
        QVERIFY(site.start());
        net_init();
        set_logsink(&log);
        clock_set(&clock);
        serve("/img/a.png", png(20, 20, Qt::red));
        serve("/img/a.png.png", png(21, 21, Qt::green));
        serve("/getfile.php", "PK\x03\x04zipdata", "application/zip");
        serve("/big.png", png(300, 300, Qt::white));
        serve("/small.png", png(199, 300, Qt::white));
    }
    void cleanupTestCase()
    {
        set_logsink(nullptr);
        clock_set(nullptr);
        random_set(nullptr);
    }
    void init()
    {
        site.clearRequests();
        log.info.clear();
        stopflag = false;
        trycount = 2;
        nettimeout = 10;
    }

    // A folder that takes no file is named once, in red, and the download is not tried again: it
    // is no fault of the site.
    void unwritableFolderIsNamed()
    {
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/ro");
        // Something in the partial file's place that no file can replace.
        QVERIFY(QDir().mkpath(tmp.path() + "/ro/" + stampname(1, ".png") + "._tmp/x"));
        f.userparas = {item("正文", "<img src=\"" + site.url("/img/a.png") + "\">", true)};
        QVERIFY(!downfiles(f, plan));
        const QString line = "错误：下载文件夹[ " + tmp.path() + "/ro/ ]无法写入文件";
        QCOMPARE(log.info.filter(line).size(), 1);
        QVERIFY2(log.info.contains(QString::number(logcolor::red) + ' ' + line), qPrintable(log.info.join('\n')));
        QVERIFY(log.info.filter("尝试重新下载").isEmpty());
        QCOMPARE(site.requestsTo("/img/a.png").size(), 0);
    }

    // The same image three times in two items: fetched once, every reference rewritten; an
    // address that is the start of another gets its own file; a sign finds a link without
    // extension.
    void onceAndLongestFirst()
    {
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/a");
        const QString a = site.url("/img/a.png"), aa = site.url("/img/a.png.png");
        const QString g = site.url("/getfile.php?id=3");
        f.userparas = {item("正文", "<img src=\"" + a + "\"><img src='" + aa + "'/><a href=" + g + ">zip</a>", true),
                       item("缩略图", "<IMG SRC=\"" + a + "\" >", true)};
        QVERIFY(downfiles(f, plan));
        QCOMPARE(site.requestsTo("/img/a.png").size(), 1);
        QCOMPARE(site.requestsTo("/img/a.png.png").size(), 1);
        QCOMPARE(site.requestsTo("/getfile.php").size(), 1);
        const QString base = "http://pub.example/files/2026/";
        QCOMPARE(f.subuppath, QString("2026/"));
        QCOMPARE(f.userparas[0].value, "<img src=\"" + base + stampname(1, ".png") + "\"><img src='" + base
                                           + stampname(2, ".png") + "'/><a href=" + base + stampname(3, ".php")
                                           + ">zip</a>");
        QCOMPARE(f.userparas[1].value, "<IMG SRC=\"" + base + stampname(1, ".png") + "\" >");
        QCOMPARE(f.upfiles, base + stampname(1, ".png") + "," + base + stampname(2, ".png") + "," + base
                                + stampname(3, ".php"));
        QCOMPARE(f.savepath, tmp.path() + "/a/");
        QCOMPARE(readFile(f.savepath + stampname(1, ".png")), png(20, 20, Qt::red));
        QVERIFY(site.requestsTo("/img/a.png")[0].header("Referer").endsWith("/article"));
    }

    // A URL item of three addresses, the third without extension and matching no sign: two
    // downloads, the third left as it is.
    void urlItem()
    {
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/u");
        f.datapost.filesubpath.clear();
        const QString a = site.url("/img/a.png"), aa = site.url("/img/a.png.png"), other = site.url("/page");
        f.userparas = {item("图片", a + "#-0-#" + aa + "#-0-#" + other, false, true)};
        f.userparas[0].extname = " jpg ";
        f.userparas[0].noreferer = true;
        QVERIFY(downfiles(f, plan));
        const QString base = "http://pub.example/files/";
        QCOMPARE(f.userparas[0].value,
                 base + stampname(1, ".jpg") + "#-0-#" + base + stampname(2, ".jpg") + "#-0-#" + other);
        QVERIFY(site.requestsTo("/page").isEmpty());
        QVERIFY(!site.requestsTo("/img/a.png")[0].hasHeader("Referer"));
    }

    // One address written in two spellings is one download, and both references get its file;
    // with delerrfile a failed address goes from a URL item as a whole entry, never as a piece
    // of a longer saved address.
    void urlItemSpellingsAndFailedEntries_data()
    {
        QTest::addColumn<QString>("entries");  // "@" the site, "^" the site with its scheme in capitals
        QTest::addColumn<QString>("expected"); // "$n" the public address of saved file n
        QTest::addColumn<int>("fetches");      // requests to /img/a.png
        QTest::newRow("two spellings")
            << "@/img/a.png#-0-#^/img/a.png" << "$1#-0-#$1" << 1;
        QTest::newRow("failed address is the start of a saved one")
            << "@/gone/b.png#-0-#@/gone/b.png.png" << "#-0-#$1" << 0;
        QTest::newRow("failed address on its own line") << "@/img/a.png\r\n@/gone/b.png\r\n" << "$1\r\n\r\n" << 1;
    }
    void urlItemSpellingsAndFailedEntries()
    {
        QFETCH(QString, entries);
        QFETCH(QString, expected);
        QFETCH(int, fetches);
        serve("/gone/b.png.png", png(5, 5, Qt::blue));
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/s/" + QTest::currentDataTag());
        f.datapost.filesubpath.clear();
        plan.forcepost = true;
        plan.delerrfile = true;
        const QString host = site.url("/x").chopped(2);
        entries.replace("@", host).replace("^", "HTTP" + host.mid(4));
        f.userparas = {item("图片", entries, false, true)};
        QVERIFY(downfiles(f, plan));
        QCOMPARE(site.requestsTo("/img/a.png").size(), fetches);
        QCOMPARE(f.userparas[0].value, expected.replace("$1", "http://pub.example/files/" + stampname(1, ".png")));
    }

    // Folders: the program's "upload" folder by default, one separator between the parts.
    // The same sub-folder template for the download folder and the published folder; a data
    // item's value (from the page) may add folders but never climb out of the folder.
    void folders_data()
    {
        QTest::addColumn<QString>("filepath");
        QTest::addColumn<QString>("subpath");
        QTest::addColumn<QString>("category"); // the value of the item 分类
        QTest::addColumn<QString>("expected"); // below the temporary folder
        QTest::addColumn<QString>("published");
        QTest::newRow("default") << "" << "/x/<[time=mm]>" << "" << "/prog/upload/x/05/" << "x/05/";
        QTest::newRow("backslashes") << "@/d\\" << "\\y\\" << "" << "/d/y/" << "y/";
        QTest::newRow("no sub folder") << "@/e" << "" << "" << "/e/" << "";
        QTest::newRow("category from the page") << "@/g" << "<[分类]>/<[time=yyyy]>" << "新闻" << "/g/新闻/2026/"
                                                << "新闻/2026/";
        QTest::newRow("category climbing out") << "@/h" << "<[分类]>" << "../../../escape" << "/h/escape/"
                                               << "escape/";
        QTest::newRow("category of dot folders") << "@/i" << "a/<[分类]>/b" << "..\\.\\ ..\\x/.." << "/i/a/x/b/"
                                                 << "a/x/b/";
    }
    void folders()
    {
        QFETCH(QString, filepath);
        QFETCH(QString, subpath);
        QFETCH(QString, category);
        QFETCH(QString, expected);
        QFETCH(QString, published);
        set_app_dir(tmp.path() + "/prog");
        TRDataPlan plan;
        TRDataFile f = article(plan, filepath.replace("@", tmp.path()));
        plan.filesubpath = subpath;
        f.datapost.filesubpath = subpath;
        f.userparas = {item("正文", "<img src=\"" + site.url("/img/a.png") + "\">", true),
                       item("分类", category, false)};
        QVERIFY(downfiles(f, plan));
        QCOMPARE(f.savepath, tmp.path() + expected);
        QCOMPARE(f.subuppath, published);
        QVERIFY(QFile::exists(f.savepath + stampname(1, ".png")));
    }

    // A failed download fails the article unless forcepost; with delerrfile its tag goes.
    void failures_data()
    {
        QTest::addColumn<bool>("forcepost");
        QTest::addColumn<bool>("delerrfile");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("value"); // "@" the missing address, "#" the saved one
        QTest::newRow("fails") << false << false << false << "";
        QTest::newRow("forcepost keeps the tag") << true << false << true << "<img src=\"@\"><img src=\"#\">";
        QTest::newRow("forcepost, tag removed") << true << true << true << "<img src=\"#\">";
    }
    void failures()
    {
        QFETCH(bool, forcepost);
        QFETCH(bool, delerrfile);
        QFETCH(bool, ok);
        QFETCH(QString, value);
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/f/" + QTest::currentDataTag());
        f.datapost.filesubpath.clear();
        plan.forcepost = forcepost;
        plan.delerrfile = delerrfile;
        const QString missing = site.url("/none/gone.jpg");
        f.userparas = {item("正文", "<img src=\"" + missing + "\"><img src=\"" + site.url("/img/a.png") + "\">", true)};
        QCOMPARE(downfiles(f, plan), ok);
        QCOMPARE(site.requestsTo("/none/gone.jpg").size(), 2); // trycount attempts
        QVERIFY(log.info.contains(QString::number(logcolor::green) + " 状态：下载失败，尝试重新下载"));
        if (ok) {
            value.replace("@", missing).replace("#", "http://pub.example/files/" + stampname(1, ".png"));
            QCOMPARE(f.userparas[0].value, value);
            QCOMPARE(f.upfiles, "http://pub.example/files/" + stampname(1, ".png"));
        }
    }

    // Under forcepost a failed address is tried once for the whole article, whatever its
    // spelling and in whichever item it stands again; with delerrfile its tags and entries go.
    void failuresAcrossItems()
    {
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/across");
        f.datapost.filesubpath.clear();
        plan.forcepost = true;
        plan.delerrfile = true;
        const QString gone1 = site.url("/none/g1.jpg"), gone2 = site.url("/none/g2.jpg"), a = site.url("/img/a.png");
        const QString upper = "HTTP" + gone1.mid(4).toUpper().replace("/NONE/G1.JPG", "/none/g1.jpg");
        f.userparas = {item("正文", "1<img src=\"" + gone1 + "\">2<img src=\"" + a + "\">3<IMG SRC=\"" + upper
                                        + "\">4<embed src='" + gone2 + "'>5",
                            true),
                       item("图片", gone2 + "#-0-#" + a + "#-0-#" + upper, false, true)};
        QVERIFY(downfiles(f, plan));
        QCOMPARE(site.requestsTo("/none/g1.jpg").size(), 2); // trycount attempts, once
        QCOMPARE(site.requestsTo("/none/g2.jpg").size(), 2);
        QCOMPARE(site.requestsTo("/img/a.png").size(), 1);
        const QString pub = "http://pub.example/files/" + stampname(1, ".png");
        QCOMPARE(f.userparas[0].value, "12<img src=\"" + pub + "\">345");
        QCOMPARE(f.userparas[1].value, "#-0-#" + pub + "#-0-#");
        QCOMPARE(f.upfiles, pub);
    }

    // Addresses of local files in a page fetched from the web are never read.
    void localFilesFromWebPage()
    {
        const QString secret = tmp.path() + "/secret.jpg";
        QFile s(secret);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("secret");
        s.close();
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/l");
        const QString value = "<img src=\"file://" + secret + "\"><img src=\"C:/Windows/a.jpg\">";
        f.userparas = {item("正文", value, true), item("图片", "file://" + secret, false, true)};
        f.userparas[1].extname = "jpg";
        QVERIFY(downfiles(f, plan));
        QCOMPARE(f.userparas[0].value, value);
        QVERIFY(f.upfiles.isEmpty());
        QCOMPARE(QDir(f.savepath).entryList(QDir::Files).size(), 0);
    }

    // A page with fifty thousand images, the first of them missing: the images are taken up in
    // moments (no search of every address already taken for each new one), and the article
    // fails at the first download.
    void manyImages()
    {
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/many");
        QString value;
        value.reserve(50000 * 60);
        for (int i = 0; i < 50000; ++i)
            value += "<img src=\"" + site.url("/many/" + QString::number(i) + ".jpg") + "\">";
        f.userparas = {item("正文", value, true)};
        QElapsedTimer t;
        t.start();
        QVERIFY(!downfiles(f, plan));
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed()) + " ms"));
        QCOMPARE(site.requestsTo("/many/0.jpg").size(), 2); // trycount attempts
        QVERIFY(site.requestsTo("/many/1.jpg").isEmpty());
    }

    // A download manager's link in a page from the web that hides a file of this machine: the
    // link fails as one that decodes to no address, and the file is neither copied nor listed
    // for the upload.
    void specialLinksHidingLocalFiles_data()
    {
        QTest::addColumn<QString>("form"); // "%" the hidden path
        QTest::addColumn<bool>("urlitem");
        QTest::addColumn<QString>("sign");
        QTest::newRow("flashget in an image tag") << "flashget://[FLASHGET]%[FLASHGET]" << false << "";
        QTest::newRow("thunder in a URL item") << "thunder://AA%ZZ" << true << "thunder://";
        QTest::newRow("qqdl in a URL item") << "qqdl://%" << true << "qqdl://";
        QTest::newRow("thunder hiding a file address") << "thunder://AAfile://%ZZ" << true << "thunder://";
        QTest::newRow("thunder hiding a drive path") << "thunder://AAC:/Windows/win.iniZZ" << true << "thunder://";
    }
    void specialLinksHidingLocalFiles()
    {
        QFETCH(QString, form);
        QFETCH(bool, urlitem);
        QFETCH(QString, sign);
        const QString secret = tmp.path() + "/hidden.jpg";
        QFile s(secret);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("secret");
        s.close();
        const qsizetype cut = form.indexOf("://") + 3;
        // In an image tag the Base64 is followed by ".jpg": a length that needs no padding lets
        // those letters decode as trailing bytes ("./" in the path names the same file).
        QString framed, dots;
        do {
            framed = form.mid(cut).replace("%", tmp.path() + "/" + dots + "hidden.jpg");
            dots += "./";
        } while (!urlitem && framed.toUtf8().size() % 3);
        QString link = form.left(cut) + QString::fromLatin1(framed.toUtf8().toBase64());
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/k/" + QTest::currentDataTag());
        f.datacj.filedownurl = sign;
        if (urlitem) {
            f.userparas = {item("图片", link, false, true)};
        } else {
            link += ".jpg"; // the extension the image finder looks for, decoded as trailing bytes
            f.userparas = {item("正文", "<img src=\"" + link + "\">", true)};
        }
        const QString before = f.userparas[0].value;
        QVERIFY(!downfiles(f, plan));
        QVERIFY2(log.info.join('\n').contains("状态：文件网址解码失败"), qPrintable(log.info.join('\n')));
        QCOMPARE(f.userparas[0].value, before);
        QVERIFY(f.upfiles.isEmpty());
        QCOMPARE(QDir(f.savepath).entryList(QDir::Files).size(), 0);
    }

    // The middle rule's logo on saved images, only when the image is big enough for it.
    void watermark_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("marked");
        QTest::newRow("300 x 300") << QByteArray("/big.png") << true;
        QTest::newRow("199 x 300 with logow 2") << QByteArray("/small.png") << false;
    }
    void watermark()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, marked);
        const QString logo = tmp.path() + "/logo.png";
        {
            QFile lf(logo);
            QVERIFY(lf.open(QIODevice::WriteOnly));
            lf.write(png(100, 50, Qt::black));
        }
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/w/" + QTest::currentDataTag());
        f.datapost.filesubpath.clear();
        f.datakey.imgmark = true;
        f.datakey.imgmarkfilename = logo;
        f.datakey.imgwz = 5;
        f.datakey.imgalpha = 255;
        f.datakey.logow = 2;
        f.datakey.logoh = 2;
        f.userparas = {item("正文", "<img src=\"" + site.url(path) + "\">", true)};
        QVERIFY(downfiles(f, plan));
        QImage saved(f.savepath + stampname(1, ".png"));
        QVERIFY(!saved.isNull());
        QCOMPARE(saved.pixelColor(saved.width() / 2, saved.height() / 2) == QColor(Qt::black), marked);
        QCOMPARE(saved.pixelColor(0, 0), QColor(Qt::white));
    }

    // An animated GIF is saved as it came, every frame kept and unmarked, and the purple warning
    // says the mark was not made; the article goes on.
    void animatedGifSavedWhole()
    {
        // Two frames of one pixel, red and blue, looping.
        const QByteArray gif = QByteArray::fromHex(
            "47494638396101000100800000ff00000000ff21ff0b4e45545343415045322e30030100000021f904000a0000002c0000"
            "00000100010000020244010021f904000a0000002c00000000010001000002024c01003b");
        serve("/anim.gif", gif, "image/gif");
        const QString logo = tmp.path() + "/dot.png";
        {
            QFile lf(logo);
            QVERIFY(lf.open(QIODevice::WriteOnly));
            lf.write(png(1, 1, Qt::black));
        }
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/gif");
        f.datacj.filetype = "gif";
        f.datakey.imgmark = true;
        f.datakey.imgmarkfilename = logo;
        f.datakey.imgalpha = 255;
        f.datakey.logow = 1;
        f.datakey.logoh = 1;
        f.userparas = {item("正文", "<img src=\"" + site.url("/anim.gif") + "\">", true)};
        QVERIFY(downfiles(f, plan));
        const QString saved = f.savepath + stampname(1, ".gif");
        QCOMPARE(readFile(saved), gif);
        QImageReader reader(saved);
        QCOMPARE(reader.imageCount(), 2);
        QVERIFY2(log.info.contains(QString::number(logcolor::purple) + " 警告：水印处理失败"), qPrintable(log.info.join('\n')));
    }

    // Same-name mode "skip": a file already in the folder counts as saved and is referenced.
    void sameFileSkipped()
    {
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/s");
        f.datapost.filesubpath.clear();
        plan.samefile = 1;
        QVERIFY(QDir().mkpath(tmp.path() + "/s"));
        {
            QFile old(tmp.path() + "/s/" + stampname(1, ".png"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        f.userparas = {item("正文", "<img src=\"" + site.url("/img/a.png") + "\">", true)};
        QVERIFY(downfiles(f, plan));
        QCOMPARE(readFile(f.savepath + stampname(1, ".png")), QByteArray("old"));
        QCOMPARE(f.userparas[0].value, "<img src=\"http://pub.example/files/" + stampname(1, ".png") + "\">");
    }

    // The references of an item once its files are handled: each source address, in any case,
    // becomes its public address, a longer source before one that begins or holds another.
    void referencesRewritten_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("pairs"); // source, public, source, public ...
        QTest::addColumn<QString>("expected");
        QTest::newRow("one address the start of another")
            << "<img src=\"http://s/a.png\"><img src=\"http://s/a.png.png\">"
            << QStringList({"http://s/a.png", "P1", "http://s/a.png.png", "P2"}) << "<img src=\"P1\"><img src=\"P2\">";
        QTest::newRow("any case, every occurrence")
            << "<IMG SRC=\"HTTP://S/A.PNG\"> http://s/a.png text http://S/a.Png" << QStringList({"http://s/a.png", "P1"})
            << "<IMG SRC=\"P1\"> P1 text P1";
        QTest::newRow("an address inside another")
            << "<a href=\"http://s/r?u=http://t/b.png\">x</a><img src=\"http://t/b.png\">"
            << QStringList({"http://t/b.png", "P1", "http://s/r?u=http://t/b.png", "P2"})
            << "<a href=\"P2\">x</a><img src=\"P1\">";
        QTest::newRow("letters beyond ASCII") << "<img src=\"http://s/ÄPFEL.png\">"
                                              << QStringList({"http://s/äpfel.png", "P1"}) << "<img src=\"P1\">";
        QTest::newRow("the same source twice: the first file")
            << "x http://s/a.jpg y" << QStringList({"http://s/a.jpg", "P1", "http://s/a.jpg", "P2"}) << "x P1 y";
        QTest::newRow("side by side") << "http://s/a.jpghttp://s/b.jpg"
                                      << QStringList({"http://s/a.jpg", "P1", "http://s/b.jpg", "P22"}) << "P1P22";
        // An inserted public address is never searched again, even when it holds another source.
        QTest::newRow("a public address holding another source")
            << "http://s/long/a.jpg http://t/b.jpg"
            << QStringList({"http://s/long/a.jpg", "http://t/b.jpg?x", "http://t/b.jpg", "P2"}) << "http://t/b.jpg?x P2";
        QTest::newRow("no file") << "<img src=\"http://s/a.png\">" << QStringList() << "<img src=\"http://s/a.png\">";
        QTest::newRow("empty value") << "" << QStringList({"http://s/a.png", "P1"}) << "";
    }
    void referencesRewritten()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, pairs);
        QFETCH(QString, expected);
        QList<QPair<QString, QString>> list;
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            list << qMakePair(pairs[i], pairs[i + 1]);
        QCOMPARE(refs_rewrite(value, list), expected);
    }

    // With delerrfile the img and embed tags that name a failed address in one of the download
    // attributes go; the address elsewhere, and tags that name it otherwise, stay.
    void failedTagsDropped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QString>("expected");
        const QStringList b12 = {"http://s/b1.jpg", "http://s/b2.jpg"};
        QTest::newRow("one of two images") << "<p>a</p><img src=\"http://s/b1.jpg\"><img src=\"http://s/ok.jpg\">" << b12
                                           << "<p>a</p><img src=\"http://s/ok.jpg\">";
        QTest::newRow("embed, capitals, blanks and lines")
            << "<EMBED SRC='HTTP://S/B2.JPG' width=2>x<Img\r\nclass=\"c\"\r\nsrc = http://s/b1.jpg\r\n/>y" << b12 << "xy";
        QTest::newRow("failures in another order than the page")
            << "1<img src=\"http://s/b2.jpg\">2<img href=\"http://s/b1.jpg\">3<img src=\"http://s/b2.jpg\">4" << b12
            << "1234";
        QTest::newRow("outside a tag or in another tag")
            << "see http://s/b1.jpg <a href=\"http://s/b1.jpg\">here</a><img alt=\"http://s/b1.jpg\">" << b12
            << "see http://s/b1.jpg <a href=\"http://s/b1.jpg\">here</a><img alt=\"http://s/b1.jpg\">";
        QTest::newRow("the attribute after the address")
            << "<img alt=\"http://s/b1.jpg\" src=\"http://s/ok.jpg\">" << b12
            << "<img alt=\"http://s/b1.jpg\" src=\"http://s/ok.jpg\">";
        QTest::newRow("a failed address that begins a longer one") << "<img src=\"http://s/b1.jpg.jpg\">z" << b12 << "z";
        QTest::newRow("up to the first > after the address")
            << "<img src=\"http://s/b1.jpg\" alt=\"a>b\">" << b12 << "b\">";
        QTest::newRow("another tag between") << "<img src=<b>http://s/b1.jpg</b>>" << b12
                                             << "<img src=<b>http://s/b1.jpg</b>>";
        QTest::newRow("no failure") << "<img src=\"http://s/b1.jpg\">" << QStringList()
                                    << "<img src=\"http://s/b1.jpg\">";
        QTest::newRow("address with pattern characters")
            << "<img src=\"http://s/a.php?x=(1)+[2]\"><img src=\"http://s/aXphp\">"
            << QStringList({"http://s/a.php?x=(1)+[2]", "http://s/a.php"}) << "<img src=\"http://s/aXphp\">";
    }
    void failedTagsDropped()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, failed);
        QFETCH(QString, expected);
        QCOMPARE(failedtags_drop(value, failed, "src|href"), expected);
    }

    // Nothing happens when the rule does not download.
    void downOff()
    {
        TRDataPlan plan;
        TRDataFile f = article(plan, tmp.path() + "/n");
        f.datacj.down = false;
        f.userparas = {item("正文", "<img src=\"" + site.url("/img/a.png") + "\">", true)};
        QVERIFY(downfiles(f, plan));
        QVERIFY(site.requests().isEmpty());
        QVERIFY(f.savepath.isEmpty());
    }
};

QTEST_MAIN(TstDownload)
#include "tst_download.moc"
