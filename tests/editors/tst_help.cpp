// The editors' help window: docked beside its editor, both kept on the screen; one window reused.
#include "core/ui/wingeom.h"
#include "editors/help.h"
#include "editors/win_info.h"
#include "editors/win_regextool.h"
#include <QPointer>
#include <QWindow>
#include <memory>
#include <QLabel>
#include <QScreen>
#include <QTextEdit>
#include <QtTest>

class TstHelp : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        closehelpwin();
        QTRY_VERIFY(!helpwindow());
    }

    // Where the editor stands (its left edge counted from the work area's right edge; width 0:
    // at the left edge and as wide as the work area but for 100 pixels) and where the help
    // window goes.  The editor never moves: the control the user aimed at stays under the pointer.
    void docksBesideEditor_data()
    {
        QTest::addColumn<int>("ownerLeftFromRight");
        QTest::addColumn<int>("ownerWidth");
        QTest::addColumn<QString>("side");
        QTest::newRow("room on the right") << 800 << 300 << "right";
        QTest::newRow("near the right edge: on its left") << 400 << 300 << "left";
        QTest::newRow("200 pixels on the right, none on the left: narrower on the right") << 200 << 0 << "narrow";
        QTest::newRow("as wide as the screen: over it at the right edge") << 0 << 0 << "over";
    }
    void docksBesideEditor()
    {
        QFETCH(int, ownerLeftFromRight);
        QFETCH(int, ownerWidth);
        QFETCH(QString, side);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget editor;
        // Width 0: from the left edge of the work area (or 50 pixels in) to ownerLeftFromRight (or
        // 50 pixels) short of its right edge.
        const bool wide = ownerWidth == 0;
        const int inset = ownerLeftFromRight ? 0 : 50;
        const int room = ownerLeftFromRight ? ownerLeftFromRight : 50;
        editor.resize(wide ? work.width() - inset - room : ownerWidth, 300);
        editor.move(wide ? work.left() + inset : work.right() + 1 - ownerLeftFromRight, work.top() + 20);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const QRect before = editor.frameGeometry();
        showhelpwin("标题", "说明文字", &editor);
        TFrm_help *h = helpwindow(&editor);
        QVERIFY(h && h->isVisible());
        QCOMPARE(h->windowTitle(), QString("帮助"));
        QCOMPARE(h->Headp->text(), QString("标题"));
        QCOMPARE(h->info->toPlainText(), QString("说明文字"));
        QVERIFY(QTest::qWaitForWindowExposed(h));
        QTest::qWait(50);
        const QRect help = h->frameGeometry();
        QCOMPARE(editor.frameGeometry(), before);
        QCOMPARE(help.top(), before.top());
        QCOMPARE(h->height(), editor.height());
        QVERIFY(work.contains(help));
        if (side == "right")
            QCOMPARE(help.left(), before.right() + 1);
        else if (side == "narrow")
            QVERIFY(help.left() == before.right() + 1 && help.width() < 260 && help.right() <= work.right());
        else if (side == "left")
            QCOMPARE(help.right(), before.left() - 1);
        else
            QCOMPARE(help.right(), work.right());
    }

    // Each editor window has its own help window, which closes with it and leaves the help of
    // any other editor alone.
    void eachEditorHasItsOwn()
    {
        QWidget first, second;
        first.setGeometry(10, 10, 300, 300);
        second.setGeometry(40, 40, 300, 300);
        first.show();
        second.show();
        showhelpwin("一", "甲", &first);
        showhelpwin("二", "乙", &second);
        QPointer<TFrm_help> a = helpwindow(&first), b = helpwindow(&second);
        QVERIFY(a && b && a != b);
        QCOMPARE(a->Headp->text(), QString("一"));
        QCOMPARE(b->Headp->text(), QString("二"));
        closehelpwin(&second);
        QTRY_VERIFY(!b);
        QVERIFY(a && a->isVisible());
        QCOMPARE(helpwindow(&second), nullptr);
        showhelpwin("三", "丙", &second);
        QVERIFY(helpwindow(&second) && helpwindow(&second) != a);
        QCOMPARE(a->Headp->text(), QString("一"));
    }

    // The one placement routine of the tool windows: edges within 50 pixels of the work
    // area's edges are pulled onto them.
    void snapsToScreenEdges_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("placed");
        const QRect area(0, 0, 1000, 800);
        QTest::newRow("far from every edge") << QRect(300, 300, 200, 100) << QPoint(300, 300);
        QTest::newRow("49 from the left") << QRect(49, 300, 200, 100) << QPoint(0, 300);
        QTest::newRow("50 from the left stays") << QRect(50, 300, 200, 100) << QPoint(50, 300);
        QTest::newRow("beyond the left edge") << QRect(-30, 300, 200, 100) << QPoint(0, 300);
        QTest::newRow("near the right edge") << QRect(770, 300, 200, 100) << QPoint(800, 300);
        QTest::newRow("near the top") << QRect(300, 20, 200, 100) << QPoint(300, 0);
        QTest::newRow("near the bottom") << QRect(300, 680, 200, 100) << QPoint(300, 700);
        QTest::newRow("into a corner") << QRect(810, 690, 200, 100) << QPoint(800, 700);
    }
    void snapsToScreenEdges()
    {
        QFETCH(QRect, frame);
        QFETCH(QPoint, placed);
        QCOMPARE(snap_to_edges(frame, QRect(0, 0, 1000, 800)), placed);
    }

    // Dragged near the screen's left edge (a move the window system reports), the help window
    // lands on it; a test log window and the regex tool do the same.
    void toolWindowsSnapWhenDragged_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("help") << "help";
        QTest::newRow("regex tool") << "regex";
        QTest::newRow("test log") << "log";
    }
    void toolWindowsSnapWhenDragged()
    {
        QFETCH(QString, window);
        QWidget *w = nullptr;
        QWidget editor;
        editor.setGeometry(100, 100, 300, 300);
        std::unique_ptr<QWidget> own;
        if (window == "help") {
            showhelpwin("一", "甲", &editor);
            w = helpwindow();
        } else if (window == "regex") {
            own.reset(new TFrm_test(nullptr));
            w = own.get();
        } else {
            own.reset(new TFrm_info(nullptr));
            w = own.get();
        }
        if (own)
            own->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect work = w->screen()->availableGeometry();
        w->windowHandle()->setFramePosition(QPoint(work.left() + 30, work.top() + 120));
        QTRY_COMPARE(w->frameGeometry().topLeft(), QPoint(work.left(), work.top() + 120));
        w->windowHandle()->setFramePosition(QPoint(work.left() + 60, work.top() + 120));
        QTRY_COMPARE(w->frameGeometry().topLeft(), QPoint(work.left() + 60, work.top() + 120));
        if (window == "help")
            closehelpwin();
    }

    void secondHelpReusesWindow()
    {
        QWidget editor;
        editor.setGeometry(10, 10, 300, 300);
        editor.show();
        showhelpwin("一", "甲", &editor);
        TFrm_help *h = helpwindow(&editor);
        h->move(h->x() + 5, h->y() + 7); // the user moved it
        const QPoint where = h->pos();
        showhelpwin("二", "乙", &editor);
        QCOMPARE(helpwindow(&editor), h);
        QCOMPARE(h->pos(), where);
        QCOMPARE(h->Headp->text(), QString("二"));
        QCOMPARE(h->info->toPlainText(), QString("乙"));
        QVERIFY(h->info->isReadOnly());
    }
};

QTEST_MAIN(TstHelp)
#include "tst_help.moc"
