// The welcome view: the product server's page when it answers as the welcome page, the
// local "welcome.html" otherwise, and the update hook after the first document only.
#include "core/appdir.h"
#include "core/inifile.h"
#include "core/dm.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "engine/welcome.h"
#include "engine/work.h"
#include "httpfixture.h"
#include "support/testsupport.h"
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextBrowser>
#include <memory>
#ifdef WH_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif
#include <QtTest>

// Runs the welcome view against a local HTTP server and a temporary program folder whose settings
// name that server as the product site. The tests choose an engine, count calls of the update hook
// and follow documentComplete, which carries the address shown and whether the view fell back to
// the local page. Site setting, engine and hook outlive a single test, so each test sets what it
// needs and puts the site back if it changed it.
class TstWelcome : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Shared by all tests, so those that count requests clear the record first.
    peers::HttpFixture server;

private slots:
    // The server has to be running before its address is written into the settings.
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(testsupport::copy_program_folder(tmp.path(), {"welcome.html"}));
        set_app_dir(tmp.path());
        IniFile(tmp.filePath("Wordharvest.ini")).writeString("product", "site", server.url("/site"));
    }
    // The hook holds a reference to a counter local to the test, so it must not stay installed
    // once that test has ended.
    void cleanup() { TWelcome::firstdocument_hook = nullptr; }

    void firstDocument_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fellBack");
        QTest::newRow("browser: the server's welcome page")
            << int(TWelcome::Engine::Browser) << QByteArray("<html><body><h1>welcome to WORDHARVEST</h1></body></html>")
            << 200 << false;
        QTest::newRow("browser: an error page") << int(TWelcome::Engine::Browser)
                                                << QByteArray("<html><body>Not here</body></html>") << 404 << true;
        // The server offers a good page with status 200 here, yet the plain engine is expected to
        // show the local one.
        QTest::newRow("plain view: the local page")
            << int(TWelcome::Engine::Plain) << QByteArray("<html><body>Welcome to Wordharvest</body></html>") << 200
            << true;
    }
    void firstDocument()
    {
        QFETCH(int, engine);
        QFETCH(QByteArray, page);
        QFETCH(int, status);
        QFETCH(bool, fellBack);
        peers::CannedPage p;
        p.status = status;
        p.body = page;
        server.setPage("/site/update/mwelcome.html", p);
        server.clearRequests();
        TWelcome::engine = TWelcome::Engine(engine);
        rdatabase.autoupdate = true;
        int hooked = 0;
        TWelcome::firstdocument_hook = [&hooked] { ++hooked; };

        TWelcome view;
        view.resize(400, 300);
        view.show();
        // Connected before start(), so that the first document cannot slip by unseen.
        QSignalSpy done(&view, &TWelcome::documentComplete);
        view.start();
        view.start();   // once only
        QVERIFY(done.wait(30000));
        QCOMPARE(done.first().at(1).toBool(), fellBack);
        // The hook runs once for the first document, also when that was an error page and the
        // local page is still to come.
        QCOMPARE(hooked, 1);
        if (engine == int(TWelcome::Engine::Browser)) {
            const auto asked = server.requestsTo("/site/update/mwelcome.html");
            // The second start() must not have caused another request.
            QCOMPARE(asked.size(), 1);
            // Three random letters or digits keep caches out.
            QVERIFY(QRegularExpression("^/site/update/mwelcome\\.html\\?[A-Za-z0-9]{3}$")
                        .match(QString::fromLatin1(asked.first().target))
                        .hasMatch());
        }
        // After a fallback the signal for the first document can arrive before the local page has
        // loaded, so the address and the second signal are waited for, not read at once.
        if (fellBack) {
            // The local page is the second document; it changes nothing more.
            QTRY_COMPARE_WITH_TIMEOUT(view.url(), QUrl::fromLocalFile(app_dir() + "welcome.html"), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(done.size() >= 2, 30000);
            QVERIFY(view.bodytext().contains("Wordharvest"));
            QCOMPARE(hooked, 1);
        } else {
            QVERIFY(view.url().toString().startsWith(server.url("/site/update/mwelcome.html?")));
        }
    }

    // Without a product site in the settings the local page is the welcome page: nothing is
    // asked of any server and no update check runs.
    void noProductSite_data()
    {
        QTest::addColumn<int>("engine");
        QTest::newRow("browser") << int(TWelcome::Engine::Browser);
        QTest::newRow("plain view") << int(TWelcome::Engine::Plain);
    }
    void noProductSite()
    {
        QFETCH(int, engine);
        // An empty site stands for no product site; automatic updating stays switched on below, so
        // a silent hook is due to the missing site alone.
        IniFile(tmp.filePath("Wordharvest.ini")).writeString("product", "site", QString());
        server.clearRequests();
        TWelcome::engine = TWelcome::Engine(engine);
        rdatabase.autoupdate = true;
        int hooked = 0;
        TWelcome::firstdocument_hook = [&hooked] { ++hooked; };
        TWelcome view;
        view.resize(400, 300);
        view.show();
        QSignalSpy done(&view, &TWelcome::documentComplete);
        view.start();
        QVERIFY(done.wait(30000));
        // Put back before the comparisons, because a failing one leaves the function at once and
        // the later tests would find no site.
        IniFile(tmp.filePath("Wordharvest.ini")).writeString("product", "site", server.url("/site"));
        QCOMPARE(view.url(), QUrl::fromLocalFile(app_dir() + "welcome.html"));
        QCOMPARE(done.first().at(0).toUrl(), QUrl::fromLocalFile(app_dir() + "welcome.html"));
        QVERIFY(view.bodytext().contains("Wordharvest"));
        QCOMPARE(hooked, 0);
        // Leaves time for a late second document or request to show up before both are counted.
        QTest::qWait(200);
        QCOMPARE(done.size(), 1);
        QCOMPARE(server.requests().size(), 0);
    }

    // The local page shows whole, its last step included, in the welcome tab of the main
    // window at its first size (the view has no scroll bars).
    void localPageFitsTheFirstWindow_data()
    {
        QTest::addColumn<int>("engine");
        QTest::newRow("browser") << int(TWelcome::Engine::Browser);
        QTest::newRow("plain view") << int(TWelcome::Engine::Plain);
    }
    void localPageFitsTheFirstWindow()
    {
        QFETCH(int, engine);
        QTemporaryDir dir;
        QVERIFY(testsupport::use_fresh_program_folder(dir.path(), false));
        // Created by the first data row and kept for the second, since a static local is built
        // once.
        static TDM *dm = new TDM(this);
        Q_UNUSED(dm);
        // Runs on every way out of the test, failed checks included. Objects go in reverse order:
        // the window first, then this guard closes the database and restores the program folder,
        // and last the temporary folder is removed.
        const auto back = qScopeGuard([this] {
            sql::close(TDM::base_connection());
            set_app_dir(tmp.path());
        });
        TWelcome::engine = TWelcome::Engine(engine);
        std::unique_ptr<TFrm_work> w(new TFrm_work(nullptr, {"wordharvest"}));
        w->Timer_timeout->stop();
        QSignalSpy done(w->Webinfo, &TWelcome::documentComplete);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The page may have finished while the window was being shown; wait() looks only for new
        // signals and would then run into its timeout, so the count is checked first.
        QVERIFY(done.size() > 0 || done.wait(30000));
        QCOMPARE(done.first().at(0).toUrl(), QUrl::fromLocalFile(dir.path() + "/welcome.html"));
        QTest::qWait(300);
        if (engine == int(TWelcome::Engine::Browser)) {
#ifdef WH_HAVE_WEBENGINE
            auto *v = w->Webinfo->findChild<QWebEngineView *>();
            QVERIFY(v);
            // A value no real page gives, standing for no answer yet: the script runs
            // asynchronously and its callback fills in the result later.
            int over = 100000;
            v->page()->runJavaScript("document.documentElement.scrollHeight - window.innerHeight",
                                     [&over](const QVariant &r) { over = r.toInt(); });
            QTRY_VERIFY_WITH_TIMEOUT(over != 100000, 10000);
            // The part of the page that does not fit, in pixels: 620 of content in a view of 600
            // gives 20 and fails, while 0 or less means all is visible.
            QVERIFY2(over <= 0, qPrintable(QString::number(over)));
#endif
        } else {
            auto *t = w->Webinfo->findChild<QTextBrowser *>();
            QVERIFY(t);
            QVERIFY(t->toPlainText().contains("制订方案"));
            // The document height can be a fraction, so it is rounded up: 480.2 needs 481 pixels
            // to show whole.
            const int need = qCeil(t->document()->size().height());
            QVERIFY2(need <= t->viewport()->height(), qPrintable(QString("%1 > %2").arg(need).arg(t->viewport()->height())));
        }
    }
};

QTEST_MAIN(TstWelcome)
#include "tst_welcome.moc"
