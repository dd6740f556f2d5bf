// The configuration lock: setting and clearing the password, the prompt of the guarded commands,
// the lock command, the password alphabet, and the about box.
#include "core/appdir.h"
#include "core/msg.h"
#include "core/dm.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "engine/about.h"
#include "engine/lockwin.h"
#include "engine/msgbox_widgets.h"
#include "engine/timerdlg.h"
#include "engine/windows.h"
#include "engine/work.h"
#include "core/ui/inputdlg.h"
#include "support/testsupport.h"
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>
#include <functional>
#include <memory>

using testsupport::stderr_of;

namespace {
// Acts on the next modal window from inside its own loop, as a user would; the window is
// closed afterwards if it is still open.
class OnModal {
public:
    // The callback runs at most once. The object has to be declared before the call that opens the
    // window, because that call does not return until the window closes.
    explicit OnModal(std::function<void(QWidget *)> f)
    {
        m_timer.setInterval(10);
        // The timer still ticks while a modal window is open, as the window's own event loop
        // delivers the timeouts. Ticks that find no modal window do nothing, so the polling simply
        // waits for one.
        QObject::connect(&m_timer, &QTimer::timeout, [this, f] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                // Stopped before f runs: an event loop started inside f would otherwise deliver
                // another tick and call f a second time.
                m_timer.stop();
                // f usually closes the window, which may delete it as well. The guarded pointer
                // then turns null and the cast below yields null instead of touching a dead
                // object.
                QPointer<QWidget> guard(w);
                f(w);
                // A failed check inside f leaves the window open: close it so the test ends.
                if (auto *d = qobject_cast<QDialog *>(guard.data()); d && d->isVisible())
                    d->reject();
            }
        });
        m_timer.start();
    }

private:
    // Being a member, the timer dies with the object, so a window that never came leaves no
    // polling behind for the next test.
    QTimer m_timer;
};

// Types text key by key, each key carrying its character.
void type(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        // Qt's key codes for ASCII letters are those of the capitals: "a" becomes 0x41, which is
        // Qt::Key_A, while the event's text stays "a". "%" has no case and keeps 0x25. Characters
        // from 0x80 up are sent as an unknown key and are known by their text alone.
        const char16_t u = c.toUpper().unicode();
        QTest::sendKeyEvent(QTest::Click, w, u < 0x80 ? Qt::Key(u) : Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
} // namespace

class TstLock : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    TDM *dm = nullptr;

    // Reads the database itself, so a test can tell a saved password from one changed only in
    // rdatabase.
    QString stored() const
    {
        return sql::scalar(sql::db(TDM::base_connection()), "select lockpwd from base").toString();
    }
    // Puts an already encoded password into the table and into the copy in memory, so that both
    // agree before the code under test runs.
    void store(const QString &pwd)
    {
        QVERIFY(sql::exec(sql::db(TDM::base_connection()), "update base set lockpwd=:p", {{":p", pwd}}));
        rdatabase.lockpwd = pwd;
    }

private slots:
    void initTestCase()
    {
        dm = new TDM(this);
        engine_windows_init();
    }
    // Runs before every data row: each starts from a new program folder, with no lock, no work
    // running and no editor open.
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path(), false));
        // The record in memory outlives the folder, so without this a password from the previous
        // row would still count as set.
        rdatabase = TRDATABASE();
        rdataconfig.islock = false;
        workflag = editoropen = false;
    }
    // The last program folder goes too: each run would leave one behind.
    void cleanupTestCase()
    {
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
        delete tmp;
        tmp = nullptr;
    }
    void cleanup()
    {
        // A countdown armed by one row must not carry over to the first dialog of the next.
        DisarmTimedDialog();
        // Repeated here because a failed check returns from a test before the test's own reset is
        // reached.
        workflag = false;
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    void settingThePassword_data()
    {
        QTest::addColumn<QString>("p1");
        QTest::addColumn<QString>("p2");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("closes");
        // The result column holds the stored form, not the typed text: abc123 is kept as YWJjMTIz.
        QTest::newRow("new password") << "abc123" << "abc123" << QString() << "YWJjMTIz" << true;
        // Spaces around an entry are dropped before the two are compared, so these two count as
        // equal.
        QTest::newRow("trimmed") << " ab%'9 " << "ab%'9" << QString() << "YWIlJzk=" << true;
        // On a mismatch the window stays open and the password stored beforehand remains.
        QTest::newRow("entries differ") << "abc" << "abd" << "两次输入密码不一致" << "eHl6" << false;
        QTest::newRow("both empty removes it") << "" << "" << QString() << "" << true;
    }
    void settingThePassword()
    {
        QFETCH(QString, p1);
        QFETCH(QString, p2);
        QFETCH(QString, message);
        QFETCH(QString, result);
        QFETCH(bool, closes);
        // Starting from an existing password lets the rows tell "left alone" from "replaced" and
        // "removed".
        store("eHl6");
        bool closed = false;
        OnModal act([&](QWidget *w) {
            auto *win = qobject_cast<Tfrm_lockreg *>(w);
            QVERIFY(win && win == frm_lockreg);
            QVERIFY(win->hpset->isVisible());
            win->Epwd1->setText(p1);
            win->Epwd2->setText(p2);
            win->btn_reg->click();
            // Must be noted inside the callback: OnModal closes a window that is still open, so
            // afterwards it would look closed in every row.
            closed = !win->isVisible();
        });
        // Messages are read from the error stream here, as no widget message box is installed for
        // this test.
        const QString err = stderr_of([] { N15Click(); });
        QCOMPARE(closed, closes);
        QVERIFY(!frm_lockreg);
        QCOMPARE(rdatabase.lockpwd, result);
        QCOMPARE(stored(), result);
        QVERIFY(!rdataconfig.islock);   // setting a password does not lock by itself
        if (message.isEmpty())
            QVERIFY2(err.trimmed().isEmpty(), qPrintable(err));
        else
            QVERIFY2(err.contains(message), qPrintable(err));
    }

    // The prompt of the guarded commands compares the typed text, untrimmed, with the stored one.
    void thePromptUnlocksWithTheRightPasswordOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("unlocks");
        QTest::addColumn<QString>("message");
        QTest::newRow("right") << "abc123" << true << true << QString();
        // Unlike the setting window, the prompt does not trim, so one extra space makes the
        // password wrong.
        QTest::newRow("leading space") << " abc123" << true << false << "您输入的密码错误";
        QTest::newRow("wrong") << "abc124" << true << false << "您输入的密码错误";
        // The right text is typed but not confirmed: the lock stays and no error is shown.
        QTest::newRow("cancelled") << "abc123" << false << false << QString();
    }
    void thePromptUnlocksWithTheRightPasswordOnly()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(bool, unlocks);
        QFETCH(QString, message);
        store("YWJjMTIz");
        rdataconfig.islock = true;
        QString prompt;
        OnModal act([&](QWidget *w) {
            auto *dlg = qobject_cast<TInputDlg *>(w);
            QVERIFY(dlg);
            // Copied while the dialog is open. If no dialog came, the text stays empty and the
            // comparison below fails.
            prompt = dlg->ltip->text();
            dlg->msg->setText(typed);
            (ok ? dlg->Btn_ok : dlg->Btn_cancel)->click();
        });
        bool answer = false;
        const QString err = stderr_of([&] { answer = chklockpwd(); });
        QCOMPARE(prompt, QString("请输入锁定密码："));
        QCOMPARE(answer, unlocks);
        QCOMPARE(rdataconfig.islock, !unlocks);
        if (message.isEmpty())
            QVERIFY2(err.trimmed().isEmpty(), qPrintable(err));
        else
            QVERIFY2(err.contains(message), qPrintable(err));
    }

    // "锁定" from the main menu: with a password it locks at once; without one it first offers
    // the lock settings.
    void lockCommand_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("working");
        QTest::addColumn<QString>("inwindow");   // what the user does in the lock settings
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        const QString locked = "软件配置窗口已经锁定";
        QTest::newRow("password stored") << "YWJjMTIz" << false << QString() << true << locked << "YWJjMTIz";
        // Running work does not stop the lock command when a password exists; only the detour
        // through the settings is refused, as the last row shows.
        QTest::newRow("stored, while working") << "YWJjMTIz" << true << QString() << true << locked << "YWJjMTIz";
        // One trigger does both steps: the password is saved in the settings window, then the lock
        // is set.
        QTest::newRow("none, set one") << "" << false << "9%Zz" << true << locked << "OSVaeg==";
        QTest::newRow("none, cancelled") << "" << false << "cancel" << false << QString() << "";
        QTest::newRow("none, while working") << "" << true << QString() << false << kWorkingRefusal << "";
    }
    void lockCommand()
    {
        QFETCH(QString, before);
        QFETCH(bool, working);
        QFETCH(QString, inwindow);
        QFETCH(bool, locked);
        QFETCH(QString, message);
        QFETCH(QString, after);
        store(before);
        std::unique_ptr<TFrm_work> w(new TFrm_work(nullptr, {"wordharvest"}));
        QAction *item = w->findChild<QAction *>("N16");
        QVERIFY(item && item->isEnabled() && item->text() == "锁定");
        QString shown;
        OnModal act([&](QWidget *m) {
            auto *win = qobject_cast<Tfrm_lockreg *>(m);
            // Some other modal window gets no input and is left for OnModal to close.
            if (!win)
                return;
            shown = inwindow;
            if (inwindow == "cancel") {
                win->btn_close->click();
                return;
            }
            win->Epwd1->setText(inwindow);
            win->Epwd2->setText(inwindow);
            win->btn_reg->click();
        });
        // Raised only around the trigger, after the main window has been built, and lowered before
        // the checks, which may return early.
        workflag = working;
        const QString err = stderr_of([&] { item->trigger(); });
        workflag = false;
        QCOMPARE(shown, inwindow);
        QCOMPARE(rdataconfig.islock, locked);
        QCOMPARE(stored(), after);
        QVERIFY(!editoropen);
        if (message.isEmpty())
            QVERIFY2(err.trimmed().isEmpty(), qPrintable(err));
        else
            QVERIFY2(err.contains(message), qPrintable(err));
    }

    // The box that says the configuration is locked counts its three seconds down in its title
    // and closes by itself.
    void lockBoxClosesItself()
    {
        // Without a password the command would open the lock settings instead of the box.
        store("YWJjMTIz");
        install_widget_msgbox();
        set_msg_attended(true);
        // Runs on an early return too; otherwise later tests would get real boxes in place of the
        // error stream they read.
        auto restore = qScopeGuard([] {
            set_msgsink(nullptr);
            set_msg_attended(false);
        });
        QStringList titles;
        QString text;
        QTimer watch;
        // Each countdown title stands for about a second, so looking every 20 ms catches them all.
        // Only changes are recorded.
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            if (titles.isEmpty() || titles.last() != box->windowTitle())
                titles << box->windowTitle();
        });
        watch.start();
        QElapsedTimer clock;
        clock.start();
        N16Click();
        const qint64 shown = clock.elapsed();
        QCOMPARE(text, QString("软件配置窗口已经锁定"));
        QVERIFY(rdataconfig.islock);
        // The box's own title, then the seconds left after two spaces.
        QVERIFY2(titles.size() >= 4, qPrintable(titles.join('|')));
        const QString own = titles.first();
        // For a box titled T the list reads T, "T  3", "T  2", "T  1"; the first entry is skipped
        // here.
        QCOMPARE(titles.mid(1, 3), QStringList({own + "  3", own + "  2", own + "  1"}));
        // The lower bound proves the box waited its three seconds; the wide upper one allows for a
        // slow machine.
        QVERIFY2(shown >= 3000 && shown < 8000, qPrintable(QString::number(shown)));
        QVERIFY(!TimedDialogArmed());
    }

    void lockedWindowHidesThePasswordPanel_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("unlocked") << false;
        QTest::newRow("locked") << true;
    }
    void lockedWindowHidesThePasswordPanel()
    {
        QFETCH(bool, locked);
        // Set before the window is built, so it holds whether the lock is read on construction or
        // on showing.
        rdataconfig.islock = locked;
        std::unique_ptr<Tfrm_lockreg> win(new Tfrm_lockreg);
        // A child of a hidden window never reports itself visible, so the checks below need the
        // window shown.
        win->show();
        QCOMPARE(win->windowTitle(), QString("锁定设置"));
        QCOMPARE(win->hpset->isVisible(), !locked);
        QCOMPARE(win->btn_reg->isVisible(), !locked);
        QCOMPARE(win->Llocked->isVisible(), locked);
    }

    // The password fields take digits, ASCII letters, "%" and "'" only.
    void passwordFieldsTakeTheirAlphabetOnly_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("letters and digits") << "aZ09" << "aZ09";
        QTest::newRow("percent and quote") << "%'" << "%'";
        QTest::newRow("dash and underscore") << "a-_b" << "ab";
        QTest::newRow("space") << "a b" << "ab";
        // "é" is a letter, yet it is dropped as well: only ASCII letters pass.
        QTest::newRow("chinese and latin-1") << "中é1" << "1";
    }
    void passwordFieldsTakeTheirAlphabetOnly()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        std::unique_ptr<Tfrm_lockreg> win(new Tfrm_lockreg);
        win->show();
        for (QLineEdit *e : {win->Epwd1, win->Epwd2}) {
            // Sent as key events, since setText bypasses a line edit's validator and any key
            // handling.
            type(e, keys);
            QCOMPARE(e->text(), text);
        }
    }

    // What is typed into the password fields shows as "*", one per character.
    void passwordFieldsShowStars()
    {
        std::unique_ptr<Tfrm_lockreg> win(new Tfrm_lockreg);
        win->show();
        for (QLineEdit *e : {win->Epwd1, win->Epwd2}) {
            type(e, "ab%1");
            // The field keeps the real characters; only their display is masked.
            QCOMPARE(e->text(), QString("ab%1"));
            QCOMPARE(e->displayText(), QString("****"));
        }
    }

    // Enter in a password field is 确定.
    void enterSetsThePassword()
    {
        OnModal act([&](QWidget *m) {
            auto *win = qobject_cast<Tfrm_lockreg *>(m);
            QVERIFY(win);
            type(win->Epwd1, "abc123");
            type(win->Epwd2, "abc123");
            // If Enter did nothing, OnModal would dismiss the window, nothing would be saved and
            // the check below would fail.
            QTest::keyClick(win->Epwd2, Qt::Key_Return);
        });
        N15Click();
        QCOMPARE(stored(), QString("YWJjMTIz"));
    }

    void aboutBoxShowsProductAndVersion()
    {
        QStringList texts;
        OnModal act([&](QWidget *m) {
            auto *box = qobject_cast<TAboutBox *>(m);
            QVERIFY(box && box == AboutBox);
            // Collected while the box is open, because AboutBox is null once the call returns.
            texts << box->windowTitle() << box->ProductName->text() << box->Version->text()
                  << box->OKButton->text();
            QVERIFY(box->OKButton->isDefault());
            box->OKButton->click();
        });
        QX2Click();
        QCOMPARE(texts, (QStringList{"关于 Wordharvest", "Wordharvest3 基础版", "3.1.11", "确定"}));
        QVERIFY(!AboutBox);
    }
};

QTEST_MAIN(TstLock)
#include "tst_lock.moc"
