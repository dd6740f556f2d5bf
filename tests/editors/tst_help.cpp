// The editors' help window: docked beside its editor, both kept on the screen; one window reused.
#include "editors/help.h"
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
    // at the left edge and as wide as the work area but for 100 pixels) and what must follow.
    void docksBesideEditor_data()
    {
        QTest::addColumn<int>("ownerLeftFromRight");
        QTest::addColumn<int>("ownerWidth");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("room on the right") << 800 << 300 << false;
        QTest::newRow("near the right edge: both pushed left") << 400 << 300 << true;
        QTest::newRow("editor kept at 0, help overlaps it") << 0 << 0 << true;
    }
    void docksBesideEditor()
    {
        QFETCH(int, ownerLeftFromRight);
        QFETCH(int, ownerWidth);
        QFETCH(bool, pushed);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget editor;
        const bool wide = ownerWidth == 0;
        editor.resize(wide ? work.width() - 100 : ownerWidth, 300);
        editor.move(wide ? work.left() + 50 : work.right() + 1 - ownerLeftFromRight, work.top() + 20);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const QRect before = editor.frameGeometry();
        showhelpwin("标题", "说明文字", &editor);
        TFrm_help *h = helpwindow();
        QVERIFY(h && h->isVisible());
        QCOMPARE(h->Headp->text(), QString("标题"));
        QCOMPARE(h->info->toPlainText(), QString("说明文字"));
        const QRect help = h->frameGeometry();
        const QRect after = editor.frameGeometry();
        QCOMPARE(help.top(), after.top());
        QCOMPARE(h->height(), editor.height());
        if (!pushed) {
            QCOMPARE(after, before);
            QCOMPARE(help.left(), after.right() + 1);
        } else {
            QCOMPARE(help.right(), work.right());
            if (wide) {
                QCOMPARE(after.left(), 0);
                QVERIFY(help.left() <= after.right()); // overlaps
            } else {
                QCOMPARE(help.left(), after.right() + 1); // both moved by the same distance
                QVERIFY(after.left() < before.left());
            }
        }
    }

    void secondHelpReusesWindow()
    {
        QWidget editor;
        editor.setGeometry(10, 10, 300, 300);
        editor.show();
        showhelpwin("一", "甲", &editor);
        TFrm_help *h = helpwindow();
        h->move(h->x() + 5, h->y() + 7); // the user moved it
        const QPoint where = h->pos();
        showhelpwin("二", "乙", &editor);
        QCOMPARE(helpwindow(), h);
        QCOMPARE(h->pos(), where);
        QCOMPARE(h->Headp->text(), QString("二"));
        QCOMPARE(h->info->toPlainText(), QString("乙"));
        QVERIFY(h->info->isReadOnly());
    }
};

QTEST_MAIN(TstHelp)
#include "tst_help.moc"
