// The login browser: a site's login cookies reach the rule; pop-ups stay in the one view.
#include "core/msg.h"
#include "editors/web_view.h"
#include "httpfixture.h"
#include "platform/browser.h"
#include "support/modalrejecter.h"
#include "support/testsupport.h"
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QtTest>

// Records the addresses the system would have been asked to open.
class ExternalOpens : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl &u) { urls << u.toString(); }
};

class TstWebView : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    peers::HttpFixture server;

    static bool loaded(TFrm_webview &w, const QString &path)
    {
        return w.web->url().path() == path && w.Btn_get->isEnabled();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // A site with a Chinese name, 登录.com, is the fixture, so that it can be visited (the
        // engine reads this once it starts, below).
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --host-resolver-rules=\"MAP xn--w2t382c.com 127.0.0.1\"");
        browser_setprofiledir(tmp.filePath("profile"));
        // The login answer sets a session cookie (HTTP-only) and a lasting one; later pages set none.
        peers::CannedPage login;
        login.body = "<html><body>logged in <a id='out' href='/next'>next</a></body></html>";
        login.headers = {{"Set-Cookie", "sid=s3cr3t; Path=/; HttpOnly"},
                         {"Set-Cookie", "remember=yes; Path=/; Max-Age=86400"}};
        server.setPage("/login", login);
        peers::CannedPage next;
        next.body = "<html><body>next page</body></html>";
        server.setPage("/next", next);
        peers::CannedPage opener;
        opener.body = "<html><body>opener</body></html>";
        server.setPage("/opener", opener);
    }

    // The browser starts without the session cookies of an earlier run, and so does what a rule
    // can take: a dead session (or one the user has since logged out of) is not handed over.
    // Runs before any browser window of this test exists.
    void sessionCookiesOfAnEarlierRunAreGone()
    {
        QVERIFY(browser_storecookie("127.0.0.1", "/", "oldsid", "dead", true, false, 0));
        QVERIFY(browser_storecookie("127.0.0.1", "/", "lasting", "kept", false, false,
                                    QDateTime::currentSecsSinceEpoch() + 86400));
        QString cookies;
        ie_cookie_ex(server.url("/login"), cookies);
        QCOMPARE(cookies, QString("oldsid=dead; lasting=kept"));
        QVERIFY(program_browserprofile());
        ie_cookie_ex(server.url("/login"), cookies);
        QCOMPARE(cookies, QString("lasting=kept"));
        QVERIFY(browser_storecookie("127.0.0.1", "/", "lasting", QString(), false, false, 0));
    }

    void refusesAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "";
        QTest::newRow("scheme only") << "http://";
    }
    void refusesAddress()
    {
        QFETCH(QString, url);
        QString cookies = "kept";
        bool opened = true;
        const QString err = testsupport::stderr_of([&] { opened = open_loginbrowser(nullptr, url, "cj", cookies); });
        QVERIFY(!opened);
        QVERIFY(err.contains("请填写正确登录网址"));
        QCOMPARE(cookies, QString("kept"));
    }

    // The user logs in, asks for the cookies and leaves with 确定 (or 取消).
    void capturesLoginCookies_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("确定 hands the cookies over") << true;
        QTest::newRow("取消 leaves the rule alone") << false;
    }
    void capturesLoginCookies()
    {
        QFETCH(bool, ok);
        QString cookies = "old=1";
        QString shown;
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<TFrm_webview *>(QApplication::activeModalWidget());
            for (QWidget *t : QApplication::topLevelWidgets())
                if (auto *v = qobject_cast<TFrm_webview *>(t))
                    w = v;
            QVERIFY(w);
            seen = true;
            // A failed check below must not leave the modal loop waiting.
            struct Closer {
                TFrm_webview *w;
                ~Closer() { if (w->isVisible()) w->reject(); }
            } closer{w};
            QCOMPARE(w->eurl->text(), server.url("/login"));
            QVERIFY(QTest::qWaitFor([&] { return loaded(*w, "/login"); }, 30000));
            // The store learns of the cookies as the browser takes them.
            QVERIFY(QTest::qWaitFor([&] {
                QString c;
                ie_cookie_ex(server.url("/login"), c);
                return c.contains("sid=") && c.contains("remember=");
            }, 10000));
            QVERIFY(w->cookiepanel->isHidden());
            w->Btn_get->click();
            QVERIFY(w->cookiepanel->isVisible());
            shown = w->Cookieview->toPlainText();
            (ok ? w->btn_ok : w->btn_cancel)->click();
        });
        const bool accepted = open_loginbrowser(nullptr, server.url("/login"), "cj", cookies);
        QVERIFY(seen);
        QCOMPARE(webviewmode, QString("cj"));
        QVERIFY2(shown.contains("sid=s3cr3t") && shown.contains("remember=yes"), qPrintable(shown));
        QCOMPARE(accepted, ok);
        QCOMPARE(cookies, ok ? shown : QString("old=1"));
    }

    // A site with a Chinese name hands over its cookies like any other: the browser keeps the
    // name in its ASCII form, the page's address shows it in Chinese.
    void chineseSiteNameHandsOverItsCookies()
    {
        const QString url = QString("http://登录.com:%1/login").arg(server.port());
        QString cookies;
        QString shown;
        QTimer::singleShot(0, this, [&] {
            TFrm_webview *w = nullptr;
            for (QWidget *t : QApplication::topLevelWidgets())
                if (auto *v = qobject_cast<TFrm_webview *>(t))
                    w = v;
            QVERIFY(w);
            struct Closer {
                TFrm_webview *w;
                ~Closer() { if (w->isVisible()) w->reject(); }
            } closer{w};
            QVERIFY(QTest::qWaitFor([&] { return loaded(*w, "/login"); }, 30000));
            QCOMPARE(w->web->url().host(), QString("登录.com"));
            // The store learns of the cookies as the browser takes them.
            QVERIFY(QTest::qWaitFor([] { return testsupport::read_file(browser_cookiefile()).count(".com\t") >= 2; },
                                    10000));
            w->Btn_get->click();
            shown = w->Cookieview->toPlainText();
            w->btn_ok->click();
        });
        QVERIFY(open_loginbrowser(nullptr, url, "post", cookies));
        QVERIFY2(cookies.contains("sid=s3cr3t") && cookies.contains("remember=yes"), qPrintable(shown));
    }

    // Without a compatibility mode to switch the IE buttons are off and say why; the window
    // opens centred on the window that opened it.
    void ieModesAndPlacement_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::newRow("owner at the corner") << QRect(0, 0, 700, 500);
        QTest::newRow("owner off centre") << QRect(300, 200, 500, 300);
    }
    void ieModesAndPlacement()
    {
        QFETCH(QRect, owner);
        QWidget opener;
        opener.setGeometry(owner);
        webviewurl.clear();
        TFrm_webview w(&opener);
        for (QPushButton *b : {w.btn_ie9, w.btn_ie10, w.btn_ie11}) {
            QVERIFY(!b->isEnabled());
            QCOMPARE(b->toolTip(), QString("本系统的浏览器没有IE兼容模式，无需切换"));
        }
        QVERIFY(!ie_emulation_available());
        QVERIFY(!ie_emulation(11001));
        QVERIFY(qAbs(w.geometry().center().x() - opener.frameGeometry().center().x()) <= 1);
        QVERIFY(qAbs(w.geometry().center().y() - opener.frameGeometry().center().y()) <= 1);
    }

    // Navigating empties the cookie view and keeps "获取cookies" off until the page is there.
    void navigationResetsCookies()
    {
        webviewurl = server.url("/login");
        TFrm_webview w;
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(w, "/login"), 30000);
        w.Btn_get->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.Cookieview->toPlainText().isEmpty(), 10000);
        QSignalSpy started(w.web, &QWebEngineView::loadStarted);
        w.eurl->setText(server.url("/next"));
        w.btn_go->click();
        QVERIFY(started.wait(10000));
        QVERIFY(w.Cookieview->toPlainText().isEmpty());
        QVERIFY(!w.Btn_get->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(w, "/next"), 30000);
    }

    // A page that opens a new window loads the address in the same view.
    void newWindowStaysInView()
    {
        webviewurl = server.url("/opener");
        TFrm_webview w;
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(w, "/opener"), 30000);
        w.web->page()->runJavaScript(QString("window.open('%1','_blank');").arg(server.url("/next")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(w, "/next"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.popup(), 10000); // the stand-in page is gone once the page is there
        const QWidgetList tops = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(tops.begin(), tops.end(),
                               [](QWidget *t) { return t->isVisible() && qobject_cast<QWebEngineView *>(t); }),
                 0);
    }

    // A page that asks without end (a box in a loop) never keeps the user from reaching 取消: after
    // a few boxes the page's further ones are answered as dismissed, and its boxes show their text
    // as text through the program's one message routine.
    void endlessBoxesEndSoon_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("alert") << "alert('<b>第'+i+'次</b>')";
        QTest::newRow("confirm") << "confirm('<b>第'+i+'次</b>')";
        QTest::newRow("prompt") << "prompt('<b>第'+i+'次</b>','')";
    }
    void endlessBoxesEndSoon()
    {
        QFETCH(QString, call);
        webviewurl = server.url("/opener");
        TFrm_webview w;
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(w, "/opener"), 30000);
        // Boxes a user would see: through the message routine, or the toolkit's own, which are
        // closed as a user would close them.
        QStringList asked;
        set_msg_attended(true);
        set_msgsink([&](const QString &text, const QString &, MsgKind) {
            asked << text;
            return false;
        });
        int ownboxes = 0;
        bool ended = false;
        {
            const testsupport::ModalRejecter closer(&w);
            w.web->page()->runJavaScript(
                QString("for(var i=0;i<40;i++){%1;} document.title='done';").arg(call));
            ended = QTest::qWaitFor([&] { return w.web->title() == "done"; }, 20000);
            ownboxes = closer.count();
        }
        set_msgsink(nullptr);
        set_msg_attended(false);
        QVERIFY(ended);
        QCOMPARE(ownboxes + asked.size(), 3);
        QVERIFY(asked.isEmpty() || asked.first() == "<b>第0次</b>");
    }

    // A page is the site's, not the user's: what it opens, in a new window or in its own, stays a
    // web address.  A local file or another program's address it names is never shown in the view
    // nor handed to the system.
    void hostilePageStaysOnTheWeb_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("new window on a local file") << "window.open('file://%1','_blank');";
        QTest::newRow("own window on a local file") << "location.href='file://%1';";
        QTest::newRow("new window on another program's scheme") << "window.open('whtest:%1','_blank');";
        QTest::newRow("own window on another program's scheme") << "location.href='whtest:%1';";
    }
    void hostilePageStaysOnTheWeb()
    {
        QFETCH(QString, script);
        QFile secret(tmp.filePath("secret.html"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("<html><body>secret</body></html>");
        secret.close();
        ExternalOpens opens;
        QDesktopServices::setUrlHandler("whtest", &opens, "open");
        webviewurl = server.url("/opener");
        TFrm_webview w;
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(w, "/opener"), 30000);
        // A click, so that a page asking the system for another program would be let through.
        w.web->page()->runJavaScript(
            QString("document.body.onclick=function(){%1};").arg(script.arg(secret.fileName())));
        QTest::qWait(300);
        QWidget *surface = w.web->focusProxy() ? w.web->focusProxy() : w.web;
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
        // The page was not left for the file, nor was the address given to another program.
        QTest::qWait(2500);
        QDesktopServices::unsetUrlHandler("whtest");
        QCOMPARE(w.web->url().path(), QString("/opener"));
        QCOMPARE(w.web->url().scheme(), QString("http"));
        QVERIFY2(opens.urls.isEmpty(), qPrintable(opens.urls.join(' ')));
        QVERIFY(w.Btn_get->isEnabled());
    }
};

QTEST_MAIN(TstWebView)
#include "tst_webview.moc"
