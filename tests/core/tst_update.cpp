// The update text, the update check against the loopback server with the real restart
// program, the restart check and the restart program's command line.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/files.h"
#include "core/inifile.h"
#include "core/logsink.h"
#include "core/runstate.h"
#include "core/schema.h"
#include "core/sqldb.h"
#include "core/update.h"
#include "httpfixture.h"
#include "platform/cmdline.h"
#include "platform/fileversion.h"
#include "support/testsupport.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Line {
    QString text;
    TColor colour;
};

class Lines : public LogSink {
public:
    QList<Line> lines;
    void append(LogView view, const QString &text, TColor colour) override
    {
        if (view == LogView::Info)
            lines << Line{text, colour};
    }
    void blankline(LogView) override {}
    void clearviews() override {}
};

// What the restart program received (QXRS_RECORD): its arguments after its own process id.
QStringList recorded(const QString &path)
{
    QStringList lines = QString::fromUtf8(testsupport::read_file(path)).split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return {};
    lines.removeLast();  // after the last line break
    lines.removeFirst(); // the restart program's own process id
    return lines;
}

} // namespace

class TstUpdate : public QObject {
    Q_OBJECT
    peers::HttpFixture web;
    QTemporaryDir certdir;
    Lines log;
    QString qxrsVersion;
    qint64 qxrsSize = 0;

private slots:
    void initTestCase()
    {
        // The update server speaks https only.
        QString cert, key;
        QVERIFY(certdir.isValid());
        QVERIFY(peers::make_certificate(certdir.path(), &cert, &key));
        QVERIFY(web.start(cert, key));
        // The update check proves the server's identity; the fixture's own certificate is trusted.
        qputenv("CURL_CA_BUNDLE", cert.toLocal8Bit());
        set_logsink(&log);
        trycount = 0;
        const QString built = testsupport::program_dir() + "/" + kRestartProgram;
        qxrsVersion = file_version(built);
        qxrsSize = file_size(built);
        QVERIFY2(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(qxrsVersion).hasMatch(),
                 qPrintable(qxrsVersion));
    }
    void cleanupTestCase() { set_logsink(nullptr); }
    void init()
    {
        log.lines.clear();
        restartflag = false;
        restartextra.clear();
        automode = false;
        workflag = false;
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("fields"); // product_ver, updater_ver, updater_size, updater_url
        QTest::newRow("four fields amid other text, trimmed")
            << "<html>#product_ver= 30112 # x #updater_ver=1.0.0.2#\r\n#updater_size= 12,345 #"
               "#updater_url=http://h/qxrs.exe#</html>"
            << true << QStringList{"30112", "1.0.0.2", "12,345", "http://h/qxrs.exe"};
        QTest::newRow("any order") << "#updater_url=u##updater_size=1##updater_ver=2##product_ver=3#" << true
                                   << QStringList{"3", "2", "1", "u"};
        QTest::newRow("no updater_url") << "#product_ver=30112##updater_ver=1.0.0.2##updater_size=5#" << false
                                        << QStringList();
        QTest::newRow("last field not closed")
            << "#product_ver=30112##updater_ver=1.0.0.2##updater_size=5##updater_url=http://h/qx" << false
            << QStringList();
        QTest::newRow("empty text") << "" << false << QStringList();
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QStringList, fields);
        TUpdateInfo u;
        QCOMPARE(update_parse(text, u), ok);
        if (ok)
            QCOMPARE((QStringList{u.productver, u.updaterver, u.updatersize, u.updaterurl}), fields);
    }

    // The check against the server: %VER% and %SIZE% stand for the restart program in the
    // folder, %URL% for the download on the server.
    void check_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("served");   // the restart program the server hands out
        QTest::addColumn<int>("iniver");          // [product] ver of the settings file, 0 none
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("logline");     // empty: no line
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<QString>("versionafter"); // %VER%: unchanged
        QTest::addColumn<bool>("launched");
        const QByteArray fresh = QByteArray(3000, 'x') + file_version_mark("9.0.0.1") + QByteArray(500, 'y');
        QTest::newRow("no updater_url")
            << "#product_ver=30200##updater_ver=%VER%##updater_size=%SIZE%#" << QByteArray() << 0 << false
            << "\r\n未连接到QX升级中心" << false << "%VER%" << false;
        QTest::newRow("current restart program, size with separators, same product")
            << "#product_ver=30111##updater_ver=%VER%##updater_size=%COMMASIZE%##updater_url=%URL%#" << QByteArray()
            << 0 << true << "" << false << "%VER%" << false;
        QTest::newRow("newer product starts the restart program")
            << "#product_ver=30112##updater_ver=%VER%##updater_size=%SIZE%##updater_url=%URL%#" << QByteArray() << 0
            << true << "" << false << "%VER%" << true;
        QTest::newRow("settings file knows the newer product already")
            << "#product_ver=30112##updater_ver=%VER%##updater_size=%SIZE%##updater_url=%URL%#" << QByteArray()
            << 30112 << true << "" << false << "%VER%" << false;
        QTest::newRow("newer restart program downloaded")
            << "#product_ver=30111##updater_ver=9.0.0.1##updater_size=" + QString::number(fresh.size())
                   + "##updater_url=%URL%#"
            << fresh << 0 << true << "\r\n升级程序qxrs.exe已更新" << true << "9.0.0.1" << false;
        QTest::newRow("same version, other size: downloaded")
            << "#product_ver=30111##updater_ver=%VER%##updater_size=" + QString::number(fresh.size())
                   + "##updater_url=%URL%#"
            << fresh << 0 << true << "\r\n升级程序qxrs.exe已更新" << true << "9.0.0.1" << false;
        QTest::newRow("download of the wrong size keeps the old one")
            << "#product_ver=30200##updater_ver=9.0.0.1##updater_size=99##updater_url=%URL%#" << fresh << 0 << false
            << "\r\n升级程序qxrs.exe更新失败，升级未完成" << true << "%VER%" << false;
    }
    void check()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, served);
        QFETCH(int, iniver);
        QFETCH(bool, result);
        QFETCH(QString, logline);
        QFETCH(bool, downloaded);
        QFETCH(QString, versionafter);
        QFETCH(bool, launched);

        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(), {kRestartProgram}));
        set_app_dir(dir.path());
        IniFile ini(dir.filePath("Wordharvest.ini"));
        ini.writeString("product", "site", web.url("/site"));
        if (iniver)
            ini.writeInteger("product", "ver", iniver);
        productver = 30111;
        const QString db = dir.filePath("qx.sdb");
        QVERIFY(testsupport::sql_on_file(db, {"create table base (id integer primary key, productver integer)",
                                              "insert into base (productver) values (30111)"}));
        QVERIFY(sql::open(TDM::base_connection(), db));
        text.replace("%VER%", qxrsVersion)
            .replace("%SIZE%", QString::number(qxrsSize))
            .replace("%COMMASIZE%", QLocale(QLocale::English).toString(qxrsSize))
            .replace("%URL%", web.url("/dl/qxrs.bin"));
        peers::CannedPage page;
        page.body = text.toUtf8();
        web.setPage("/site/update/ze3voruupdate.inf", page);
        peers::CannedPage file;
        file.contentType = "application/octet-stream";
        file.body = served;
        web.setPage("/dl/qxrs.bin", file);
        web.clearRequests();
        const QString record = dir.filePath("record.txt");
        qputenv("QXRS_RECORD", record.toUtf8());
        workflag = true; // a job around the check keeps its flag

        QCOMPARE(update_check(2, QString(), kProductKey), result);
        QVERIFY(workflag);
        QCOMPARE(web.requestsTo("/site/update/ze3voruupdate.inf").size(), 1);
        QCOMPARE(web.requestsTo("/dl/qxrs.bin").isEmpty(), !downloaded);
        if (logline.isEmpty()) {
            QVERIFY(log.lines.isEmpty());
        } else {
            QCOMPARE(log.lines.size(), 1);
            QCOMPARE(log.lines.first().text, logline);
            QCOMPARE(log.lines.first().colour, result ? logcolor::blue : logcolor::green);
        }
        const QString updater = dir.filePath(kRestartProgram);
        QCOMPARE(file_version(updater), versionafter.replace("%VER%", qxrsVersion));
        if (versionafter != qxrsVersion)
            QVERIFY(QFileInfo(updater).isExecutable());
        QCOMPARE(productver, qMax(30111, iniver));
        QCOMPARE(sql::scalar(sql::db(TDM::base_connection()), "select productver from base").toInt(), productver);
        sql::close(TDM::base_connection());
        QVERIFY(!QFile::exists(updater + ".new"));

        if (launched) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
            const QStringList got = recorded(record);
            QCOMPARE(got.size(), 5);
            QCOMPARE(got.at(0), QString("2"));
            QCOMPARE(got.at(1), QString::number(QCoreApplication::applicationPid()));
            QStringList own = QCoreApplication::arguments();
            own[0] = QCoreApplication::applicationFilePath();
            QCOMPARE(cmdline_split(got.at(2)), own);
            QCOMPARE(got.at(3), QString("ze3voru"));
            QCOMPARE(got.at(4), QString());
        } else {
            QTest::qWait(300);
            QVERIFY(!QFile::exists(record));
        }
        qunsetenv("QXRS_RECORD");
    }

    // No product site: no request, no update; a site or a restart program address that is
    // not https on the site's own host is refused before anything is downloaded or started.
    void refused_data()
    {
        QTest::addColumn<QString>("site");    // %WEB% the https fixture's address
        QTest::addColumn<QString>("updater"); // the restart program's address in the update text
        QTest::addColumn<bool>("asked");      // the update text was fetched
        QTest::addColumn<QString>("logline");
        QTest::addColumn<int>("colour");
        QTest::addColumn<bool>("trusted");    // the server's certificate is trusted
        const QString refused = "\r\n升级程序地址不是升级服务器的https地址，拒绝下载：";
        QTest::newRow("no site") << "" << "%WEB%/dl/qxrs.bin" << false << kNoUpdateServer << int(logcolor::green) << true;
        QTest::newRow("site over plain http") << "http://127.0.0.1:1/site" << "%WEB%/dl/qxrs.bin" << false
                                              << "\r\n升级服务器地址不是https地址，不检查更新" << int(logcolor::red) << true;
        QTest::newRow("restart program over plain http")
            << "%WEB%/site" << "http://127.0.0.1:%PORT%/dl/qxrs.bin" << true << refused << int(logcolor::red) << true;
        QTest::newRow("restart program from another host")
            << "%WEB%/site" << "https://localhost:%PORT%/dl/qxrs.bin" << true << refused << int(logcolor::red) << true;
        // The site's host after a backslash reads as the host, but the request turns the
        // backslash into a slash and goes to the host before it.
        QTest::newRow("restart program from another host behind a backslash")
            << "%WEB%/site" << "https://localhost:%PORT%\\@127.0.0.1:%PORT%/dl/qxrs.bin" << true << refused
            << int(logcolor::red) << true;
        QTest::newRow("restart program from another port")
            << "%WEB%/site" << "https://127.0.0.1:1/dl/qxrs.bin" << true << refused << int(logcolor::red) << true;
        QTest::newRow("server certificate not trusted")
            << "%WEB%/site" << "%WEB%/dl/qxrs.bin" << false << "\r\n未连接到QX升级中心" << int(logcolor::green) << false;
    }
    void refused()
    {
        QFETCH(QString, site);
        QFETCH(QString, updater);
        QFETCH(bool, asked);
        QFETCH(QString, logline);
        QFETCH(int, colour);
        QFETCH(bool, trusted);
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(), {kRestartProgram}));
        set_app_dir(dir.path());
        site.replace("%WEB%", web.url());
        updater.replace("%WEB%", web.url()).replace("%PORT%", QString::number(web.port()));
        if (!site.isEmpty())
            IniFile(dir.filePath("Wordharvest.ini")).writeString("product", "site", site);
        QCOMPARE(product_site(), site.isEmpty() ? QString() : site + "/");
        peers::CannedPage page;
        page.body = ("#product_ver=99999##updater_ver=99.0.0.1##updater_size=10##updater_url=" + updater + "#").toUtf8();
        web.setPage("/site/update/ze3voruupdate.inf", page);
        web.clearRequests();
        const QString record = dir.filePath("record.txt");
        qputenv("QXRS_RECORD", record.toUtf8());
        const QByteArray before = testsupport::read_file(dir.filePath(kRestartProgram));

        const QByteArray bundle = qgetenv("CURL_CA_BUNDLE");
        if (!trusted)
            qputenv("CURL_CA_BUNDLE", dir.filePath("none.pem").toLocal8Bit());
        QVERIFY(!update_check(2, QString(), kProductKey));
        qputenv("CURL_CA_BUNDLE", bundle);
        QCOMPARE(web.requestsTo("/site/update/ze3voruupdate.inf").size(), asked ? 1 : 0);
        QCOMPARE(web.requestsTo("/dl/qxrs.bin").size(), 0);
        bool found = false;
        for (const Line &l : log.lines)
            found = found || (l.text.startsWith(logline) && l.colour == TColor(colour));
        QVERIFY(found);
        QCOMPARE(testsupport::read_file(dir.filePath(kRestartProgram)), before);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(record));
        qunsetenv("QXRS_RECORD");
    }

    // What a broken or hostile server leaves behind never reaches the restart program: a part of
    // an earlier download is not continued, and the server's address text in a log line stays
    // on that one line.
    void brokenServerLeavesNoTrace()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(), {kRestartProgram}));
        set_app_dir(dir.path());
        IniFile(dir.filePath("Wordharvest.ini")).writeString("product", "site", web.url("/site"));
        productver = 30111;
        const QString updater = dir.filePath(kRestartProgram);
        // An earlier attempt broke off after 3000 bytes of something else.
        const QString part = dir.filePath(kRestartProgram + ".new._tmp");
        QVERIFY(testsupport::write_file(part, QByteArray(3000, 'G')));
        peers::CannedPage page;
        page.body = ("#product_ver=30111##updater_ver=99.0.0.1##updater_size=8,000##updater_url="
                     + web.url("/file/qxrs.bin?size=8000") + "#").toUtf8();
        web.setPage("/site/update/ze3voruupdate.inf", page);
        QVERIFY(update_check(2, QString(), kProductKey));
        QCOMPARE(testsupport::read_file(updater), peers::file_payload(8000));
        QVERIFY(!QFile::exists(part));

        // A failed download leaves no part in the program folder either.
        page.body = ("#product_ver=30111##updater_ver=99.0.0.2##updater_size=1000##updater_url=" + web.url("/cut")
                     + "#").toUtf8();
        web.setPage("/site/update/ze3voruupdate.inf", page);
        log.lines.clear();
        QVERIFY(!update_check(2, QString(), kProductKey));
        QCOMPARE(testsupport::read_file(updater), peers::file_payload(8000));
        QVERIFY(!QFile::exists(part));
        QCOMPARE(QDir(dir.path()).entryList({"*._tmp"}, QDir::Files | QDir::Hidden), QStringList());

        // An address the check refuses is shown on one line, cut to a readable length.
        page.body = ("#product_ver=30111##updater_ver=99.0.0.3##updater_size=1##updater_url=http://evil/\r\n"
                     "升级程序qxrs.exe已更新 " + QString(100000, 'a') + "#").toUtf8();
        web.setPage("/site/update/ze3voruupdate.inf", page);
        log.lines.clear();
        QVERIFY(!update_check(2, QString(), kProductKey));
        QCOMPARE(log.lines.size(), 2);
        const QString refused = log.lines.first().text;
        QVERIFY2(refused.startsWith("\r\n升级程序地址不是升级服务器的https地址，拒绝下载：http://evil/ 升级程序qxrs.exe已更新 aaa"),
                 qPrintable(refused.left(100)));
        QVERIFY(refused.size() < 300);
        QVERIFY(!refused.mid(2).contains('\n'));
        QCOMPARE(log.lines.last().text, QString("\r\n升级程序qxrs.exe更新失败，升级未完成"));
    }

    // The update stays on the update server's host: a redirect elsewhere is not followed, for the
    // update text or for the restart program; a redirect on the same host still works.
    void redirectsStayOnTheHost_data()
    {
        QTest::addColumn<QString>("textat");     // where the update text redirects to; empty: no redirect
        QTest::addColumn<QString>("programat");  // where the restart program's address redirects to
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("logline");
        QTest::addColumn<QByteArray>("reached"); // the path the redirect names: asked or not
        QTest::addColumn<bool>("asked");
        QTest::newRow("update text redirected to another host")
            << "https://localhost:%PORT%/elsewhere/update.inf" << "" << false << "\r\n未连接到QX升级中心"
            << QByteArray("/elsewhere/update.inf") << false;
        QTest::newRow("restart program redirected to another host")
            << "" << "https://localhost:%PORT%/elsewhere/qxrs.bin" << false << "\r\n升级程序qxrs.exe更新失败，升级未完成"
            << QByteArray("/elsewhere/qxrs.bin") << false;
        QTest::newRow("restart program redirected on the same host")
            << "" << "%WEB%/elsewhere/qxrs.bin" << true << "\r\n升级程序qxrs.exe已更新"
            << QByteArray("/elsewhere/qxrs.bin") << true;
    }
    void redirectsStayOnTheHost()
    {
        QFETCH(QString, textat);
        QFETCH(QString, programat);
        QFETCH(bool, result);
        QFETCH(QString, logline);
        QFETCH(QByteArray, reached);
        QFETCH(bool, asked);
        auto fill = [this](QString s) {
            return s.replace("%WEB%", web.url()).replace("%PORT%", QString::number(web.port())).toUtf8();
        };
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(), {kRestartProgram}));
        set_app_dir(dir.path());
        IniFile(dir.filePath("Wordharvest.ini")).writeString("product", "site", web.url("/site"));
        productver = 30111;
        const QByteArray fresh = QByteArray(2000, 'x') + file_version_mark("9.0.0.1");
        const QByteArray text = "#product_ver=30111##updater_ver=9.0.0.1##updater_size=" + QByteArray::number(fresh.size())
                                + "##updater_url=" + web.url("/dl/qxrs.bin").toUtf8() + "#";
        peers::CannedPage textpage, programpage, target;
        textpage.body = text;
        if (!textat.isEmpty()) {
            textpage.status = 302;
            textpage.body.clear();
            textpage.headers << qMakePair(QByteArray("Location"), fill(textat));
        }
        programpage.contentType = "application/octet-stream";
        programpage.body = fresh;
        if (!programat.isEmpty()) {
            programpage.status = 302;
            programpage.body.clear();
            programpage.headers << qMakePair(QByteArray("Location"), fill(programat));
        }
        // What the other place would hand out: an update text and a program of its own.
        target.contentType = "application/octet-stream";
        target.body = textat.isEmpty() ? fresh : text;
        web.setPage("/site/update/ze3voruupdate.inf", textpage);
        web.setPage("/dl/qxrs.bin", programpage);
        web.setPage(reached, target);
        web.clearRequests();
        const QByteArray before = testsupport::read_file(dir.filePath(kRestartProgram));

        QCOMPARE(update_check(2, QString(), kProductKey), result);
        QCOMPARE(web.requestsTo(reached).size(), asked ? 1 : 0);
        bool found = false;
        for (const Line &l : log.lines)
            found = found || l.text == logline;
        QVERIFY(found);
        QCOMPARE(testsupport::read_file(dir.filePath(kRestartProgram)), result ? fresh : before);
    }

    // An update text may give the restart program's SHA-256: a download with another digest is
    // not put in place, whatever its size, and a program in the folder with another digest is
    // fetched again.  A text without it works as before.
    void digest_data()
    {
        QTest::addColumn<QString>("digest");     // %GOOD%: the served file's; %OLD%: the folder's
        QTest::addColumn<bool>("sameversion");   // the text names the folder's version and size
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("matching digest") << "%GOOD%" << false << true << true << true;
        QTest::newRow("matching digest in capitals") << "%GOODUPPER%" << false << true << true << true;
        QTest::newRow("other digest refused")
            << "0000000000000000000000000000000000000000000000000000000000000000" << false << false << true << false;
        QTest::newRow("current program with its own digest stays") << "%OLD%" << true << true << false << false;
        QTest::newRow("current program with another digest is fetched again") << "%GOOD%" << true << true << true << true;
    }
    void digest()
    {
        QFETCH(QString, digest);
        QFETCH(bool, sameversion);
        QFETCH(bool, result);
        QFETCH(bool, downloaded);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path(), {kRestartProgram}));
        set_app_dir(dir.path());
        IniFile(dir.filePath("Wordharvest.ini")).writeString("product", "site", web.url("/site"));
        productver = 30111;
        const QByteArray before = testsupport::read_file(dir.filePath(kRestartProgram));
        // The served file has the folder's version and size when the text names them.
        QByteArray fresh = QByteArray(2000, 'x') + file_version_mark(sameversion ? qxrsVersion : "9.0.0.1");
        if (sameversion)
            fresh = QByteArray(before).replace(0, 1, before.at(0) == 'z' ? "y" : "z");
        const auto hex = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); };
        digest.replace("%GOODUPPER%", QString::fromLatin1(hex(fresh).toUpper()))
            .replace("%GOOD%", QString::fromLatin1(hex(fresh)))
            .replace("%OLD%", QString::fromLatin1(hex(before)));
        peers::CannedPage page, file;
        page.body = ("#product_ver=30111##updater_ver=" + (sameversion ? qxrsVersion : QString("9.0.0.1"))
                     + "##updater_size=" + QString::number(fresh.size()) + "##updater_url=" + web.url("/dl/qxrs.bin")
                     + "##updater_sha256=" + digest + "#").toUtf8();
        file.contentType = "application/octet-stream";
        file.body = fresh;
        web.setPage("/site/update/ze3voruupdate.inf", page);
        web.setPage("/dl/qxrs.bin", file);
        web.clearRequests();

        QCOMPARE(update_check(2, QString(), kProductKey), result);
        QCOMPARE(web.requestsTo("/dl/qxrs.bin").size(), downloaded ? 1 : 0);
        QCOMPARE(testsupport::read_file(dir.filePath(kRestartProgram)), replaced ? fresh : before);
        if (!result)
            QCOMPARE(log.lines.last().text, QString("\r\n升级程序qxrs.exe更新失败，升级未完成"));
    }

    void restartCheck_data()
    {
        QTest::addColumn<QByteArray>("program"); // "built": the real one; else these bytes
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<QString>("extra");
        QTest::newRow("automatic mode") << QByteArray("built") << true << true << "/auto";
        QTest::newRow("manual mode") << QByteArray("built") << false << true << "";
        QTest::newRow("missing restart program") << QByteArray() << true << false << "";
        QTest::newRow("file without a version") << QByteArray(2000, 'z') << true << false << "";
    }
    void restartCheck()
    {
        QFETCH(QByteArray, program);
        QFETCH(bool, automatic);
        QFETCH(bool, armed);
        QFETCH(QString, extra);
        QTemporaryDir dir;
        set_app_dir(dir.path());
        if (program == "built")
            QVERIFY(testsupport::copy_program_folder(dir.path(), {kRestartProgram}));
        else if (!program.isEmpty())
            QVERIFY(testsupport::write_file(dir.filePath(kRestartProgram), program));
        restartflag = !armed; // a failed check disarms
        automode = automatic;
        QCOMPARE(restart_check(), armed);
        QCOMPARE(restartflag, armed);
        QCOMPARE(restartextra, extra);
        if (armed) {
            QVERIFY(log.lines.isEmpty());
        } else {
            QCOMPARE(log.lines.size(), 1);
            QCOMPARE(log.lines.first().text,
                     QString("\r\n警告：qxrs.exe文件无效，无法自动重启，请前往官网下载最新程序"));
            QCOMPARE(log.lines.first().colour, logcolor::purple);
        }
    }

    void commandline_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("line");
        QTest::newRow("restart in automatic mode")
            << 0 << QStringList{"/opt/word harvest/wordharvest", "/auto"} << "/auto"
            << R"(0 4711 """/opt/word harvest/wordharvest"" ""/auto""" ze3voru "/auto")";
        QTest::newRow("inner quotes doubled twice")
            << 2 << QStringList{"C:\\QX\\Wordharvest.exe", "say \"hi\""} << ""
            << R"(2 4711 """C:\QX\Wordharvest.exe"" ""say """"hi""""""" ze3voru "")";
        QTest::newRow("program alone") << 1 << QStringList{"/w"} << "/auto" << R"(1 4711 """/w""" ze3voru "/auto")";
    }
    void commandline()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, args);
        QFETCH(QString, extra);
        QFETCH(QString, line);
        const QString built = restart_commandline(mode, 4711, args, kProductKey, extra);
        QCOMPARE(built, line);
        // What the restart program reads back from it.
        const QStringList parts = cmdline_split(built);
        QCOMPARE(parts.size(), 5);
        QCOMPARE(cmdline_split(parts.at(2)), args);
        QCOMPARE(parts.at(4), extra);
    }
};

QTEST_MAIN(TstUpdate)
#include "tst_update.moc"
