// The self-closing message box: countdown in the title, closing by itself, and the watch ending
// when the box goes early or never comes.
#include "engine/timerdlg.h"
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>

class TstTimerDlg : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { DisarmTimedDialog(); }

    void boxClosesItselfWhenTheTimeIsUp_data()
    {
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<QStringList>("titles");
        // Whole seconds left, rounded up; the own title comes back before the box goes.
        QTest::newRow("countdown") << true << QStringList{"T", "T  2", "T  1", "T"};
        QTest::newRow("no countdown") << false << QStringList{"T"};
    }
    void boxClosesItselfWhenTheTimeIsUp()
    {
        QFETCH(bool, countdown);
        QFETCH(QStringList, titles);
        // Armed first, as the box's caller does: a window made before arming is never the box.
        ArmTimedDialog(1200, countdown);
        QElapsedTimer clock;
        clock.start();
        QMessageBox box(QMessageBox::Information, "T", "text", QMessageBox::Ok);
        QStringList seen;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&] {
            if (seen.isEmpty() || seen.last() != box.windowTitle())
                seen << box.windowTitle();
        });
        watch.start();
        box.exec();
        const qint64 shown = clock.elapsed();
        if (seen.last() != box.windowTitle())
            seen << box.windowTitle();
        QCOMPARE(seen, titles);
        // The time counts from the tick that finds the box, about 100 ms after arming.
        QVERIFY2(shown >= 1200 && shown < 1900, qPrintable(QString::number(shown)));
        QVERIFY(!TimedDialogArmed());
    }

    void boxClosedByTheUserEndsTheWatch()
    {
        ArmTimedDialog(3000, true);
        QElapsedTimer clock;
        clock.start();
        QMessageBox box(QMessageBox::Information, "T", "text", QMessageBox::Ok);
        QTimer::singleShot(350, &box, [&] { box.button(QMessageBox::Ok)->click(); });
        box.exec();
        QVERIFY(clock.elapsed() < 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!TimedDialogArmed(), 300);
        QCOMPARE(box.windowTitle(), QString("T"));
    }

    // A window that was already open when the watch was armed is never taken for the box.
    void noNewBoxIsNotWatched()
    {
        QWidget old;
        old.setWindowTitle("old");
        old.show();
        old.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&old));
        ArmTimedDialog(300, true);
        QTRY_VERIFY_WITH_TIMEOUT(!TimedDialogArmed(), 400);
        QTest::qWait(400);
        QVERIFY(old.isVisible());
        QCOMPARE(old.windowTitle(), QString("old"));
    }
};

QTEST_MAIN(TstTimerDlg)
#include "tst_timerdlg.moc"
