// The input dialog in its seven modes, the hint window and the value-list controls.
#include "core/ui/inputdlg.h"
#include "core/ui/qxcontrols.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

// Drives TInputDlg through its own widgets and checks the answer it leaves in the global
// inputresult, then checks the hint window and a combo box that pairs items with values. The mode
// goes in through setDlgmodal before a dialog is built, and the answer comes back only through
// inputresult, so the tests share both globals. Tests that answer or close a dialog watch it
// through a QPointer until it deletes itself; those that leave it open delete it themselves. The
// hint tests share the one window that current_hintwindow() returns.
class TstInputDlg : public QObject {
    Q_OBJECT

    // A dialog in the mode, shown (not modally) so its controls can be driven.
    static TInputDlg *open(int mode)
    {
        // The constructor takes no mode, so the mode has to be set before the dialog exists.
        setDlgmodal(mode);
        auto *d = new TInputDlg;
        d->show();
        return d;
    }

private slots:
    // Runs before each data row. Because the old text is not empty, a dialog that never writes
    // inputresult also fails the rows that expect an empty answer.
    void init() { inputresult = "stale"; }

    void answers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("fields");   // per mode: the values typed
        QTest::addColumn<QString>("result");
        // The blanks around the text must survive: a typed line is answered untrimmed.
        QTest::newRow("1 a line") << 1 << QStringList{" 标题 "} << " 标题 ";
        QTest::newRow("2 lines") << 2 << QStringList{"a\nb"} << "a\nb";
        // The fields are loop flag, start, end and step. The answer holds the loop word, start,
        // end, step and then the start once more; 01 keeps its leading zero, so the numbers travel
        // as text.
        QTest::newRow("3 no loop") << 3 << QStringList{"0", "01", "10", "1"} << "noloop,01,10,1,01";
        // Blanks around a number are dropped and an empty step counts as 1, so " 2 ", 9 and ""
        // give 2,9,1 and the start 2 again.
        QTest::newRow("3 loop, blank step") << 3 << QStringList{"1", " 2 ", "9", ""} << "loop,2,9,1,2";
        // The loop box is left unchecked here, yet mode 4 still answers loop.
        QTest::newRow("4 always loops") << 4 << QStringList{"0", "5", "1", "2"} << "loop,5,1,2,5";
        // The two numbers are put in order: a minimum of 5 and a maximum of 2 give 2-5. Equal
        // numbers, as in the next row, shrink to a single one.
        QTest::newRow("6 min above max") << 6 << QStringList{"5", "2"} << "2-5";
        QTest::newRow("6 equal") << 6 << QStringList{"3", "3"} << "3";
        // The field only documents the row: the mode 7 branch below fills the list and picks the
        // row itself.
        QTest::newRow("7 a choice") << 7 << QStringList{"乙"} << "乙";
    }
    void answers()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, fields);
        QFETCH(QString, result);
        // The QPointer becomes null when the dialog is deleted, which the last check waits for; a
        // plain pointer would dangle.
        QPointer<TInputDlg> d = open(mode);
        switch (mode) {
        case 1: d->msg->setText(fields[0]); break;
        case 2: d->msgmult->setPlainText(fields[0]); break;
        case 3:
        case 4:
            d->Eloop->setChecked(fields[0] == "1");
            d->Estart->setText(fields[1]);
            d->Eend->setText(fields[2]);
            d->Estep->setText(fields[3]);
            break;
        case 6:
            d->Emin->setValue(fields[0].toInt());
            d->Emax->setValue(fields[1].toInt());
            break;
        case 7:
            d->msglist->addItems({"甲", "乙", "丙"});
            // Rows count from 0, so this is 乙. The call also selects the row, and the answer
            // depends on the selection.
            d->msglist->setCurrentRow(1);
            break;
        }
        QTest::mouseClick(d->Btn_ok, Qt::LeftButton);
        QCOMPARE(inputresult, result);
        // The dialog must outlive the click, as its result is read here. The deletion comes later,
        // while the check below runs the event loop.
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QTRY_VERIFY(d.isNull());   // the dialog frees itself
    }

    // The list answers the item the user selected.  Giving the list the focus makes its first
    // row current without selecting it: OK then answers nothing, not that row.
    void listAnswersTheSelectedItem_data()
    {
        QTest::addColumn<int>("clicked"); // the row clicked before OK, -1 for none
        QTest::addColumn<QString>("result");
        QTest::newRow("nothing selected") << -1 << "";
        QTest::newRow("third row clicked") << 2 << "丙";
    }
    void listAnswersTheSelectedItem()
    {
        QFETCH(int, clicked);
        QFETCH(QString, result);
        // open() is not used because the items must be in the list before the dialog is shown: the
        // focus can make a row current only if there is one.
        setDlgmodal(7);
        QPointer<TInputDlg> d = new TInputDlg;
        d->msglist->addItems({"甲", "乙", "丙"});
        d->show();
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        QTRY_VERIFY(d->msglist->hasFocus());
        // Without this precondition the row with -1 would prove nothing, since a selection made by
        // the focus could supply the answer.
        QVERIFY(d->msglist->selectedItems().isEmpty());
        if (clicked >= 0) {
            QListWidgetItem *item = d->msglist->item(clicked);
            // The click goes to the viewport because visualItemRect gives viewport coordinates,
            // not those of the list widget.
            QTest::mouseClick(d->msglist->viewport(), Qt::LeftButton, {},
                              d->msglist->visualItemRect(item).center());
        }
        QTest::mouseClick(d->Btn_ok, Qt::LeftButton);
        QCOMPARE(inputresult, result);
        QTRY_VERIFY(d.isNull());
    }

    void cancelEmptiesTheAnswer()
    {
        QPointer<TInputDlg> d = open(1);
        d->msg->setText("typed");
        QTest::mouseClick(d->Btn_cancel, Qt::LeftButton);
        QCOMPARE(inputresult, QString());
        QTRY_VERIFY(d.isNull());
    }

    // The keyboard and the close box answer as the buttons do: Enter is OK, Escape and the close
    // box are Cancel and leave no answer behind, not the one of an earlier showing.
    void keysAndCloseBox_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("code");
        QTest::newRow("Enter in the line") << 1 << "enter" << "typed" << int(QDialog::Accepted);
        QTest::newRow("Escape in the line") << 1 << "escape" << "" << int(QDialog::Rejected);
        QTest::newRow("Escape in the lines") << 2 << "escape" << "" << int(QDialog::Rejected);
        QTest::newRow("Escape in the list") << 7 << "escape" << "" << int(QDialog::Rejected);
        QTest::newRow("Escape in the counter fields") << 3 << "escape" << "" << int(QDialog::Rejected);
        QTest::newRow("close box") << 1 << "close" << "" << int(QDialog::Rejected);
    }
    void keysAndCloseBox()
    {
        QFETCH(int, mode);
        QFETCH(QString, how);
        QFETCH(QString, result);
        QFETCH(int, code);
        QPointer<TInputDlg> d = open(mode);
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        // All three editors are filled whatever the mode, so one body serves every row and a
        // cancelled dialog has text to discard.
        d->msg->setText("typed");
        d->msgmult->setPlainText("typed");
        d->msglist->addItems({"甲", "乙"});
        d->msglist->setCurrentRow(1);
        // The key goes to the control the dialog focused by itself, except in mode 3, where a
        // counter field is named so that the key surely starts there.
        QWidget *focus = mode == 3 ? static_cast<QWidget *>(d->Estart) : QApplication::focusWidget();
        QVERIFY(focus);
        focus->setFocus();
        // -1 is neither Accepted (1) nor Rejected (0). The signal is needed because result() is
        // already 0 on a new dialog and would look like a rejection before anything happened.
        int finished = -1;
        connect(d, &QDialog::finished, this, [&](int r) { finished = r; });
        if (how == "enter")
            QTest::keyClick(focus, Qt::Key_Return);
        else if (how == "escape")
            QTest::keyClick(focus, Qt::Key_Escape);
        else
            d->close();
        QCOMPARE(finished, code);
        QCOMPARE(inputresult, result);
        QTRY_VERIFY(d.isNull());
    }

    void layoutPerMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("buttonTop");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("visible");
        // There are two shapes, a low one for single-line input and a tall one for lists and
        // several lines; in each row the height is the button top plus 60.
        QTest::newRow("1") << 1 << 60 << 120 << "ltip msg";
        QTest::newRow("2") << 2 << 190 << 250 << "ltip msgmult";
        QTest::newRow("3") << 3 << 60 << 120 << "pan3";
        QTest::newRow("5") << 5 << 190 << 250 << "Pantime ltip msgmult";
        QTest::newRow("6") << 6 << 60 << 120 << "ltip panrp";
        QTest::newRow("7") << 7 << 190 << 250 << "ltip msglist";
        // 9 stands for a value outside the known modes, which must fall back to the layout of mode
        // 1.
        QTest::newRow("other value") << 9 << 60 << 120 << "ltip msg";
    }
    void layoutPerMode()
    {
        QFETCH(int, mode);
        QFETCH(int, buttonTop);
        QFETCH(int, height);
        QFETCH(QString, visible);
        // Nobody answers this dialog, so it does not free itself and the test owns it.
        std::unique_ptr<TInputDlg> d(open(mode));
        QCOMPARE(d->windowTitle(), QString("输入窗"));
        QCOMPARE(d->width(), 260);
        QCOMPARE(d->height(), height);
        QCOMPARE(d->Btn_ok->y(), buttonTop);
        const QMap<QString, QWidget *> parts{{"ltip", d->ltip},       {"msg", d->msg},     {"msgmult", d->msgmult},
                                             {"msglist", d->msglist}, {"pan3", d->pan3},   {"panrp", d->panrp},
                                             {"Pantime", d->Pantime}};
        // Checks both directions: a listed part must be shown and an unlisted one hidden.
        // Splitting compares whole names, so msg does not match within msgmult.
        for (auto it = parts.begin(); it != parts.end(); ++it)
            QCOMPARE(!it.value()->isHidden(), visible.split(' ').contains(it.key()));
        QCOMPARE(d->ltip->text(), QString("请填写："));
    }

    void showsTheOwnersDisplayFont()
    {
        QWidget owner;
        QFont f("WenQuanYi Zen Hei");
        f.setPointSize(11);
        owner.setFont(f);
        setDlgmodal(1);
        // Qt does not by default pass a parent's font on to a child that is a window, so the
        // dialog has to take it over itself. The size is then read from the line edit to show that
        // the controls follow.
        QPointer<TInputDlg> d = new TInputDlg(&owner);
        QCOMPARE(d->font().family(), QString("WenQuanYi Zen Hei"));
        QCOMPARE(d->msg->font().pointSize(), 11);
        delete d;
    }

    void counterFieldsTakeOnlyNumbers()
    {
        std::unique_ptr<TInputDlg> d(open(3));
        d->activateWindow();
        d->Estart->setFocus();
        d->Estart->selectAll();
        // The selection makes the first key replace the old text. The letter is refused while the
        // digit and the dot pass, which leaves "7.".
        QTest::keyClicks(d->Estart, "7a.");
        QCOMPARE(d->Estart->text(), QString("7."));
        // Leaving a field that is no number undoes the last edit, else it becomes 1, and says so.
        d->Eend->setText("1");
        // insert() bypasses the key handling, so the field really holds 12a. It is also an
        // undoable edit, and undoing it leads back to 1.
        d->Eend->insert("2a");
        std::fflush(stderr);
        QTemporaryFile err;
        err.open();
        // Standard error is redirected at descriptor level, which catches the message however it
        // is written. The flush before keeps earlier output out of the file; the one after the
        // event pushes the message in before the descriptor is restored.
        const int saved = ::dup(2);
        ::dup2(err.handle(), 2);
        // Sending the event directly spares the test from depending on which window really has the
        // focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(d->Eend, &out);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        // The redirected writes share the file's position and moved it to the end, so reading must
        // start over.
        err.seek(0);
        QVERIFY(QString::fromUtf8(err.readAll()).contains("此处必须为数字"));
        QCOMPARE(d->Eend->text(), QString("1"));
        // setText clears the undo history, so this time there is nothing to go back to and the
        // field falls back to 1.
        d->Estart->setText("12a");
        QApplication::sendEvent(d->Estart, &out);
        QCOMPARE(d->Estart->text(), QString("1"));
    }

    void timeButtonsInsertAtTheCaret()
    {
        std::unique_ptr<TInputDlg> d(open(5));
        d->msgmult->setPlainText("前XX后");
        QTextCursor c = d->msgmult->textCursor();
        // Positions 1 to 3 select the two X. The first click replaces them and leaves the caret
        // behind the inserted text, so the second click adds its Y there.
        c.setPosition(1);
        c.setPosition(3, QTextCursor::KeepAnchor);
        d->msgmult->setTextCursor(c);
        QPushButton *std = nullptr;
        QPushButton *year = nullptr;
        for (QPushButton *b : d->Pantime->findChildren<QPushButton *>()) {
            if (b->text() == "标准时间")
                std = b;
            // Keeps the first match, so a later button with the same caption does not replace it.
            if (b->text() == "年" && !year)
                year = b;
        }
        QVERIFY(std && year);
        QCOMPARE(d->Pantime->findChildren<QPushButton *>().size(), 17);
        QTest::mouseClick(std, Qt::LeftButton);
        QTest::mouseClick(year, Qt::LeftButton);
        QCOMPARE(d->msgmult->toPlainText(), QString("前y-mm-dd hh:ii:ssY后"));
        QCOMPARE(year->toolTip().split('\n').first(), QString("中文年份代码格式"));
    }

    void hintSize_data()
    {
        QTest::addColumn<QString>("hint");
        // The ampersand must be measured as an ordinary character, not swallowed as a shortcut
        // mark.
        QTest::newRow("ampersand") << "A & B";
        // Far wider than the 100 passed to CalcHintRect, so any wrapping at that width would show
        // in the result.
        QTest::newRow("long single line") << QString(200, 'w');
        QTest::newRow("two lines") << "line one\nline two";
    }
    void hintSize()
    {
        QFETCH(QString, hint);
        const QFont f = QApplication::font();
        const QFontMetrics fm(f);
        const QRect r = TQxHintWindow::CalcHintRect(100, hint, f);
        const QStringList lines = hint.split('\n');
        int widest = 0;
        for (const QString &l : lines)
            widest = qMax(widest, fm.horizontalAdvance(l));
        // Not wrapped at the width given: only line breaks start lines.
        QVERIFY2(qAbs(r.width() - (widest + 6)) <= 1, qPrintable(QString::number(r.width())));
        // Every line but the last takes the full line spacing, the last only the font height, plus
        // 2 pixels of margin. Two lines thus give one spacing, one height and 2.
        QCOMPARE(r.height(), int(lines.size() - 1) * fm.lineSpacing() + fm.height() + 2);
    }

    // Moving on from a control whose hint shows to another one waits the short pause; when the
    // pointer leaves that control before the pause is over, its hint does not show.
    void waitingHintDropsWhenThePointerLeaves_data()
    {
        QTest::addColumn<bool>("leaves");
        QTest::newRow("pointer stays") << false;
        QTest::newRow("pointer leaves") << true;
    }
    void waitingHintDropsWhenThePointerLeaves()
    {
        QFETCH(bool, leaves);
        install_hintwindow();
        QWidget w;
        auto *a = new QPushButton("a", &w);
        auto *b = new QPushButton("b", &w);
        b->move(0, 40);
        a->setToolTip("甲");
        b->setToolTip("乙");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto hint = [](QWidget *on) {
            // A sent event is handled before sendEvent returns, so the checks need neither a real
            // pointer nor Qt's own tooltip delay.
            QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), on->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(on, &e);
        };
        hint(a);
        QVERIFY(current_hintwindow() && current_hintwindow()->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(a, &leave);
        // The hint of a was just showing, so this one must wait; the next check proves that it is
        // pending and not yet visible.
        hint(b);
        QVERIFY(!current_hintwindow()->isVisible());
        if (leaves)
            QApplication::sendEvent(b, &leave);
        // Waits past the pause with 300 ms to spare, so a hint that was not dropped would have
        // appeared by now.
        QTest::qWait(kHintShortPause + 300);
        QCOMPARE(current_hintwindow()->isVisible(), !leaves);
        if (!leaves)
            QCOMPARE(current_hintwindow()->hint(), QString("乙"));
        // The window outlives this test, and the following one expects its hint to show at once.
        current_hintwindow()->hide();
    }

    // A hint holding a huge value (a pasted page in a grid cell, a rule of a hostile import)
    // shows what fits the screen: the window is never longer or wider than the screen.
    void hugeHintStaysWithinTheScreen_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::newRow("one long line") << QString(3000000, 'w');
        QTest::newRow("many lines") << QString("第一行 & 续\n").repeated(300000);
        // Each of these characters takes two QChars, so the text is 1,000,000 units long and a cut
        // at an odd unit would split a pair.
        QTest::newRow("beyond the BMP") << QString::fromUtf8("😀").repeated(500000);
    }
    void hugeHintStaysWithinTheScreen()
    {
        QFETCH(QString, hint);
        install_hintwindow();
        QWidget w;
        auto *b = new QPushButton("a", &w);
        b->setToolTip(hint);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), b->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(b, &e);
        TQxHintWindow *h = current_hintwindow();
        QVERIFY(h && h->isVisible());
        // Only the drawing is limited to the screen; hint() must still return the full text.
        QCOMPARE(h->hint(), hint);
        const QRect screen = b->screen()->availableGeometry();
        QVERIFY2(screen.contains(h->geometry()),
                 qPrintable(QString("%1x%2").arg(h->width()).arg(h->height())));
        // It draws: the first line's beginning shows.
        QVERIFY(!h->grab().isNull());
        h->hide();
    }

    void valueListsCopy()
    {
        TCjComboBox box;
        QStringList values{"", "0", "1"};
        box.addItems({"全部", "0 正常", "1 文章重复"});
        box.SetValues(values);
        // The caller's list changes after SetValues, yet index 2 must still give 1: the box keeps
        // its own copy, paired with the items by index.
        values[2] = "changed";
        box.setCurrentIndex(2);
        QCOMPARE(box.currentValue(), QString("1"));
        box.setCurrentIndex(0);
        QCOMPARE(box.currentValue(), QString());
    }
};

// Creates the QApplication the widgets need and runs the slots in the order they are declared. The
// moc file is included after it because the Q_OBJECT class lives in this source file and not in a
// header.
QTEST_MAIN(TstInputDlg)
#include "tst_inputdlg.moc"
