// The host's say over a browser view: scroll bars, flat scroll bars, the sunken border and the
// browser's context menu, as the welcome view and a view left at its defaults show them.
#include "core/msg.h"
#include "engine/webbrowserui.h"
#include <QApplication>
#include <QTimer>
#include "httpfixture.h"
#include "support/modalrejecter.h"
#include <QLayout>
#include <QMenu>
#include <QWebEnginePage>
#include <QtTest>

class TstBrowserUi : public QObject {
    Q_OBJECT
    peers::HttpFixture server;

    static int scrollbarWidth(TWebBrowserWithUI &v)
    {
        int width = -1;
        v.page()->runJavaScript("window.innerWidth - document.documentElement.clientWidth",
                                [&](const QVariant &r) { width = r.toInt(); });
        if (!QTest::qWaitFor([&] { return width >= 0; }, 10000))
            return -1;
        return width;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        peers::CannedPage tall;
        tall.body = "<html><body style='margin:0'><div style='height:3000px'>long page</div></body></html>";
        server.setPage("/tall", tall);
    }

    void hostDecides_data()
    {
        QTest::addColumn<bool>("scroll");
        QTest::addColumn<bool>("flat");
        QTest::addColumn<bool>("border");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<int>("barWidth"); // -2: any normal width above the flat one
        QTest::newRow("defaults") << true << false << true << true << -2;
        QTest::newRow("welcome view") << false << false << false << false << 0;
        QTest::newRow("flat bars") << true << true << false << true << 8;
    }
    void hostDecides()
    {
        QFETCH(bool, scroll);
        QFETCH(bool, flat);
        QFETCH(bool, border);
        QFETCH(bool, menu);
        QFETCH(int, barWidth);
        TWebBrowserWithUI v;
        QCOMPARE(v.UISettings.EnableScrollBars, true); // defaults on creation
        QCOMPARE(v.UISettings.EnableFlatScrollBars, false);
        QCOMPARE(v.UISettings.Enable3DBorder, true);
        QCOMPARE(v.UISettings.EnableContextMenu, true);
        v.UISettings = {scroll, flat, border, menu};
        v.resize(400, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QSignalSpy done(&v, &QWebEngineView::loadFinished);
        v.load(QUrl(server.url("/tall")));
        QVERIFY(done.wait(30000));

        const int w = scrollbarWidth(v);
        if (barWidth == -2)
            QVERIFY2(w > 8, qPrintable(QString::number(w)));
        else
            QCOMPARE(w, barWidth);

        // The page sits inside the border, or fills the view without one.
        QWidget *content = v.focusProxy();
        QVERIFY(content);
        QTRY_COMPARE(content->geometry().topLeft(), border ? QPoint(2, 2) : QPoint(0, 0));

        // A right click on the page brings the browser's menu only when the host allows it.
        QTest::mouseClick(content, Qt::RightButton, {}, QPoint(50, 50));
        auto menuShown = [&] {
            for (QMenu *m : v.findChildren<QMenu *>())
                if (m->isVisible())
                    return true;
            return false;
        };
        if (menu) {
            QTRY_VERIFY_WITH_TIMEOUT(menuShown(), 10000);
        } else {
            QTest::qWait(1000);
            QVERIFY(!menuShown());
        }
    }

    // A page that asks without end (a box in a loop) never holds the view's window: after a few
    // boxes its further ones are answered as dismissed; the boxes show their text as text through
    // the program's message routine.
    void endlessBoxesEndSoon_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("alert") << "alert('<b>第'+i+'次</b>')";
        QTest::newRow("confirm") << "confirm('<b>第'+i+'次</b>')";
    }
    void endlessBoxesEndSoon()
    {
        QFETCH(QString, call);
        TWebBrowserWithUI v;
        v.resize(400, 300);
        v.show();
        QSignalSpy done(&v, &QWebEngineView::loadFinished);
        v.load(QUrl(server.url("/tall")));
        QVERIFY(done.wait(30000));
        QStringList asked;
        set_msg_attended(true);
        set_msgsink([&](const QString &text, const QString &, MsgKind) {
            asked << text;
            return false;
        });
        // The toolkit's own boxes, closed as a user would close them.
        int ownboxes = 0;
        bool ended = false;
        {
            const testsupport::ModalRejecter closer;
            v.page()->runJavaScript(QString("for(var i=0;i<40;i++){%1;} document.title='done';").arg(call));
            ended = QTest::qWaitFor([&] { return v.title() == "done"; }, 20000);
            ownboxes = closer.count();
        }
        set_msgsink(nullptr);
        set_msg_attended(false);
        QVERIFY(ended);
        QCOMPARE(ownboxes, 0);
        QCOMPARE(asked, QStringList({"<b>第0次</b>", "<b>第1次</b>", "<b>第2次</b>"}));
    }
};

QTEST_MAIN(TstBrowserUi)
#include "tst_browserui.moc"
