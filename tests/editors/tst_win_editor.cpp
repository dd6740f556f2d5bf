// The tag editor and the publishing field editor: what their buttons insert, what OK
// accepts and refuses, and what the opener gets back.
#include "core/ui/inputdlg.h"
#include "editors/win_editor.h"
#include "editors/win_posteditor.h"
#include "support/testsupport.h"
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QCheckBox>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

// Drives the tag editor and the publishing field editor the way a user would and compares the
// text, the captured messages, the selection and the shared editresult. A modal window blocks the
// code that opens it, so a test that needs one first queues a zero-delay timer; the timer fires
// inside that window's event loop, finds it through activeModalWidget and answers it. The order
// therefore matters: queue the answer, then click. Windows that are not modal are created
// directly, given a mode through btn_init and then filled. A _data slot supplies the rows for the
// test slot of the same name, and the select and answer helpers are shared between both editors.
class TstWinEditor : public QObject {
    Q_OBJECT

    // Answers the input dialog that the next action opens (OK with the answer), or notes
    // that none opened.
    static void answerInput(const QString &answer, bool *asked)
    {
        *asked = false;
        // The timer cannot fire before control returns to an event loop: the dialog's own if the
        // action opens one, otherwise the caller's next processEvents(). The answer is copied into
        // the lambda but asked is only a pointer, so the caller's flag has to live until then.
        QTimer::singleShot(0, [answer, asked] {
            // The cast gives null both when no modal window is up and when another kind of window
            // is, and in either case asked stays false.
            auto *d = qobject_cast<TInputDlg *>(QApplication::activeModalWidget());
            if (!d)
                return;
            *asked = true;
            // Cases that take free text use the whole answer, so "a,b" arrives unsplit there. The
            // others read parts with value(), which returns an empty string for a part that is not
            // given instead of running past the end.
            const QStringList f = answer.split(',');
            switch (d->mode()) {
            case 1: d->msg->setText(answer); break;
            case 3:
            case 4: // loop flag, start, end, step
                d->Eloop->setChecked(f.value(0) == "1");
                d->Estart->setText(f.value(1));
                d->Eend->setText(f.value(2));
                d->Estep->setText(f.value(3));
                break;
            case 6: // minimum, maximum
                // The answer "1,3" sets 1 and 3, which the 随机定位 row of actions_data() expects as
                // <%p=1-3%>. A part that is no number would become 0.
                d->Emin->setValue(f.value(0).toInt());
                d->Emax->setValue(f.value(1).toInt());
                break;
            default: d->msgmult->setPlainText(answer); break;
            }
            // Confirms by calling the handler itself, so no key press or focus change takes part;
            // counterNumbersAreCheckedOnEnter() covers the keyboard way.
            d->Btn_okClick();
        });
    }
    static QStringList shownButtons(Tfrm_editor &w)
    {
        QStringList out;
        // Walks the actions in toolbar order, so the expected lists check the order of the buttons
        // as well as which are shown.
        for (QAction *a : w.bar_editor->actions())
            if (a->isVisible())
                out << w.bar_editor->widgetForAction(a)->objectName();
        return out;
    }
    // selectedText() gives U+2029 where the text has a line break, so an expected selection over
    // two lines must hold that character and not "\n".
    static QString selected(QPlainTextEdit *e) { return e->textCursor().selectedText(); }
    static void select(QPlainTextEdit *e, int from, int to)
    {
        // textCursor() returns a copy, so the change takes effect only with setTextCursor(). The
        // first setPosition() moves anchor and position together, the second leaves the anchor
        // behind: 1 and 3 in "abcd" select "bc".
        QTextCursor c = e->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    }

private slots:
    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("header");
        QTest::newRow("1 find text") << 1
                                     << QStringList{"TB2", "TB1", "TBnoeq", "TBnull", "TB3", "TB4", "TB7", "TB6",
                                                    "TBtime", "TBlist", "TBrndpos"}
                                     << "请在下栏输入将被替换的内容，点击工具栏按钮可以插入对应功能标记";
        QTest::newRow("2 replacement") << 2 << QStringList{"TB5", "TB7", "TBtime", "TBlist"}
                                       << "请在下栏输入用于替换的新内容，点击工具栏按钮可以插入对应功能标记";
        QTest::newRow("3 list address") << 3 << QStringList{"TBtime", "TB8", "TB9"}
                                        << "请在下栏输入列表网址，选中网址的增减变量后点“步进”按钮设置自动步进参数";
        // A mode without buttons of its own: the bar is empty and the header hidden, which modes()
        // reads as an empty string.
        QTest::newRow("other flag") << 7 << QStringList{} << "";
    }
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, buttons);
        QFETCH(QString, header);
        Tfrm_editor w;
        w.btn_init(mode);
        // isVisible() is false for a child of a window that is not shown, so without this the
        // header and panel checks would fail whatever the mode.
        w.show();
        QCOMPARE(shownButtons(w), buttons);
        QCOMPARE(w.header->isVisible() ? w.header->text() : QString(), header);
        QCOMPARE(w.prepanel->isVisible(), mode == 3);
        QCOMPARE(selected(w.content), mode == 3 ? QString("http://") : QString());
    }

    // The inserted column is the lowest number from 1 to 9 that the text does not use yet; an
    // empty one means that the button refuses with a message and leaves the text as it was.
    void param_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("none yet") << "a" << "<%itemdata1%>";
        QTest::newRow("the bare tag counts as the first") << "<%itemdata%>" << "<%itemdata2%>";
        // 1, 2 and 4 are taken, the first of them in capitals, so the gap at 3 is filled before 5
        // is used.
        QTest::newRow("case ignored, first gap") << "<%ITEMDATA1%><%itemdata2%><%itemdata4%>" << "<%itemdata3%>";
        QTest::newRow("all nine") << "<%itemdata1%><%itemdata2%><%itemdata3%><%itemdata4%><%itemdata5%><%itemdata6%>"
                                     "<%itemdata7%><%itemdata8%><%itemdata9%>"
                                  << "";
    }
    void param()
    {
        QFETCH(QString, text);
        QFETCH(QString, inserted);
        Tfrm_editor w;
        w.btn_init(1);
        w.content->setPlainText(text);
        // setPlainText() leaves the cursor at the start; at the end, the expected text is simply
        // the old text followed by the tag.
        w.content->moveCursor(QTextCursor::End);
        const QString out = testsupport::stderr_of([&] { w.TB2->click(); });
        QCOMPARE(w.content->toPlainText(), text + inserted);
        QCOMPARE(out.trimmed(), inserted.isEmpty() ? QString("不能插入更多参数标记") : QString());
    }

    // Text "abcd" with "bc" selected; each action, its dialog answer and the outcome.
    void actions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("变量") << 1 << "TB1" << "" << "abcd" << false << "a<%var%>d" << "";
        QTest::newRow("换行") << 1 << "TB3" << "" << "abcd" << false << "a<%crlf%>d" << "";
        QTest::newRow("空格") << 1 << "TB4" << "" << "abcd" << false << "a<%blank%>d" << "";
        QTest::newRow("分隔") << 1 << "TB6" << "" << "abcd" << false << "a#-0-#d" << "";
        QTest::newRow("参数1") << 2 << "TB5" << "" << "abcd" << false << "a<%itemdata1%>d" << "";
        // The answer is trimmed before it goes into the tag: " 1-9 " gives <%r=1-9%>.
        QTest::newRow("随机值") << 1 << "TB7" << " 1-9 " << "abcd" << true << "a<%r=1-9%>d" << "";
        // A blank answer inserts no tag, yet the selected "bc" still goes, which leaves "ad".
        QTest::newRow("随机值, blank answer: selection removed") << 1 << "TB7" << " " << "abcd" << true << "ad" << "";
        QTest::newRow("时间") << 1 << "TBtime" << "yyyy" << "abcd" << true << "a<[time=yyyy]>d" << "";
        QTest::newRow("随机定位") << 1 << "TBrndpos" << "1,3" << "abcd" << true << "a<%p=1-3%>d" << "";
        // The existing tag is in capitals and still counts as the same one. Here the dialog comes
        // first and the refusal after it, while the sub-loop row below is refused without a
        // dialog.
        QTest::newRow("second 随机定位: refused after the answer")
            << 1 << "TBrndpos" << "2,2" << "a<%P=1%>" << true << "a<%P=1%>" << "此标记已存在，不能重复插入";
        QTest::newRow("second 子循环: refused before any dialog")
            << 3 << "TB9" << "x" << "a<%l=loop,1,2,1,1%>" << false << "a<%l=loop,1,2,1,1%>" << "此标记已存在，不能重复插入";
        // Flag 0 gives "noloop", then come start, end and step, and the last part repeats the
        // start. The numbers go in as text, so the leading zero of 01 stays in both places.
        QTest::newRow("步进") << 3 << "TB8" << "0,01,10,1" << "abcd" << true << "a<%s=noloop,01,10,1,01%>d" << "";
        QTest::newRow("子循环") << 3 << "TB9" << "1,1,5,2" << "abcd" << true << "a<%l=loop,1,5,2,1%>d" << "";
        QTest::newRow("非等式 replaces the whole text") << 1 << "TBnoeq" << "a,b" << "abcd" << true << "<%eq!=a,b%>" << "";
        QTest::newRow("非等式, blank answer empties it") << 1 << "TBnoeq" << "" << "abcd" << true << "" << "";
        QTest::newRow("空值 replaces the whole text") << 1 << "TBnull" << "" << "abcd" << false << "<%null%>" << "";
        // The menu caption and the tag can differ: 文章标题 inserts <[标题]>, while 附加信息3 keeps its
        // caption.
        QTest::newRow("列表数据 文章标题") << 1 << "文章标题" << "" << "abcd" << false << "a<[标题]>d" << "";
        QTest::newRow("列表数据 附加信息3") << 1 << "附加信息3" << "" << "abcd" << false << "a<[附加信息3]>d" << "";
        // Comes from the menu of TB5, a button that mode 1 does not show; its menu entries can be
        // triggered all the same.
        QTest::newRow("参数 menu entry 参数9") << 1 << "参数9" << "" << "abcd" << false << "a<%itemdata9%>d" << "";
    }
    void actions()
    {
        QFETCH(int, mode);
        QFETCH(QString, action);
        QFETCH(QString, answer);
        QFETCH(QString, start);
        QFETCH(bool, asks);
        QFETCH(QString, result);
        QFETCH(QString, message);
        QPointer<Tfrm_editor> w = new Tfrm_editor;
        w->btn_init(mode);
        w->show();
        w->content->setPlainText(start);
        // Selects "bc" in "abcd". In the rows that start with a tag it covers "<%", so a refused
        // action must also leave the selected characters in place.
        select(w->content, 1, 3);
        bool asked = false;
        answerInput(answer, &asked);
        const QString out = testsupport::stderr_of([&] {
            // The action column holds either a button's object name or a menu caption. A caption
            // matches no button, so the search goes on to the two menus.
            if (auto *b = w->findChild<QToolButton *>(action)) {
                b->click();
                return;
            }
            for (QToolButton *b : {w->TBlist, w->TB5})
                for (QAction *a : b->menu()->actions())
                    if (a->text() == action)
                        a->trigger();
        });
        // If no dialog opened, the queued answer is still waiting. It has to run now, while asked
        // exists and before another test opens a dialog that it would answer.
        QCoreApplication::processEvents();
        QCOMPARE(asked, asks);
        QCOMPARE(w->content->toPlainText(), result);
        QCOMPARE(out.trimmed(), message);
        delete w;
    }

    // Enter in a counter's number field takes the dialog's OK without leaving the field: the
    // numbers are checked there too, the dialog stays with the message, and no counter with a
    // missing number reaches the text.
    void counterNumbersAreCheckedOnEnter_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");   // replaces the field's text, key by key
        QTest::addColumn<QString>("kept");    // the field after the refusal
        QTest::addColumn<QString>("result");
        // Only the named field is touched, so the tag shows the numbers the dialog starts with:
        // start 5, end 1, step 1, and the start again as the last part.
        QTest::newRow("步进, start emptied") << "TB8" << "start" << "" << "5" << "a<%s=noloop,5,1,1,5%>d";
        QTest::newRow("步进, end emptied") << "TB8" << "end" << "" << "1" << "a<%s=noloop,5,1,1,5%>d";
        QTest::newRow("子循环, start emptied") << "TB9" << "start" << "" << "5" << "a<%l=loop,5,1,1,5%>d";
    }
    void counterNumbersAreCheckedOnEnter()
    {
        QFETCH(QString, action);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, result);
        QPointer<Tfrm_editor> w = new Tfrm_editor;
        w->btn_init(3);
        w->show();
        w->content->setPlainText("abcd");
        select(w->content, 1, 3);
        bool stayed = false;
        QString shown, said;
        // Capturing by reference holds because the click below does not return until the dialog
        // closes, and processEvents() after it runs the timer if none opened; the locals outlive
        // both.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TInputDlg *>(QApplication::activeModalWidget());
            if (!d)
                return;
            QLineEdit *e = field == "start" ? d->Estart : d->Eend;
            e->setFocus();
            // Selecting all and pressing Backspace empties the field by keys. An empty typed value
            // then adds nothing, so Return is pressed on an empty field.
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Backspace);
            QTest::keyClicks(e, typed);
            said = testsupport::stderr_of([&] { QTest::keyClick(e, Qt::Key_Return); });
            // Both values must be read before the second OK, which closes the dialog.
            stayed = d->isVisible();
            shown = e->text();
            // The refusal put a number back into the field, so this OK goes through without
            // anything being typed.
            d->Btn_okClick();
        });
        w->findChild<QToolButton *>(action)->click();
        QCoreApplication::processEvents();
        // Also fails when the dialog never opened, since stayed then keeps its starting value.
        QVERIFY(stayed);
        QCOMPARE(said.trimmed(), QString("此处必须为数字"));
        QCOMPARE(shown, kept);
        QCOMPARE(w->content->toPlainText(), result);
        delete w;
    }

    void ok_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("selection");
        QTest::newRow("1 good") << 1 << "<%var%>\nx" << true << "" << "";
        // The selection after the refusal spans both adjoining tags, not just the second, and
        // begins on the second line of the text.
        QTest::newRow("1 two variables side by side") << 1 << "a\nb<%var%><%var%>c" << false << "标记使用错误，请修改"
                                                      << "<%var%><%var%>";
        QTest::newRow("2 is not checked") << 2 << "<%var%><%var%>" << true << "" << "";
        // Both sub-loop tags read the same, so the check shows that one of them is selected but
        // not which.
        QTest::newRow("3 two sub-loops") << 3 << "http://a/<%l=loop,1,2,1,1%>/<%l=loop,1,2,1,1%>" << false
                                         << "标记使用错误，不能重复使用子循环" << "<%l=loop,1,2,1,1%>";
    }
    void ok()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(QString, selection);
        // An accepted window may delete itself; the QPointer then turns null and the checks below
        // can tell.
        QPointer<Tfrm_editor> w = new Tfrm_editor;
        w->btn_init(mode);
        w->content->setPlainText(text);
        w->show();
        const QString out = testsupport::stderr_of([&] { w->btn_ok->click(); });
        // replace() changes the string it is called on, hence the copy. The editor hands its text
        // on with CR LF, while the box works with "\n".
        QString crlf = text;
        QCOMPARE(editresult, crlf.replace("\n", "\r\n")); // kept also when refused
        QCOMPARE(out.trimmed(), message);
        QCoreApplication::processEvents();
        // Accepted means gone or merely hidden, as the deletion may still be pending. isNull()
        // comes first so that a deleted window is not asked for its visibility.
        QCOMPARE(w.isNull() || !w->isVisible(), accepted);
        if (!accepted) {
            QCOMPARE(selected(w->content), selection);
            delete w;
        }
    }

    void preview()
    {
        Tfrm_editor w;
        w.btn_init(3);
        QTest::keyClicks(w.content, "a.cn/<%s=noloop,1,80,1,1%>");
        // Empty parts are skipped so that a closing line break does not count as an address.
        const QStringList lines = w.precontent->toPlainText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 50);
        QCOMPARE(lines.first(), QString("a.cn/1"));
        QCOMPARE(lines.last(), QString("a.cn/50"));
    }

    // A pasted address with thousands of counters: the preview, made anew on every change,
    // took each counter's tag out of the whole address one after another (half a minute for
    // this one, the window not answering); it now comes in well under a second.
    void previewOfThousandsOfCounters()
    {
        Tfrm_editor w;
        w.btn_init(3);
        const int count = 20000;
        QElapsedTimer t;
        t.start();
        // All the counters step together and do not multiply: 9 lines come out, the first with
        // "1-" and the last with "9-" repeated 20000 times.
        w.content->setPlainText("a.cn/" + QString("<%s=loop,1,9,1,1%>-").repeated(count));
        // The limit of ten seconds leaves room for a slow machine and is still well under the half
        // minute.
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        const QStringList lines = w.precontent->toPlainText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.first(), "a.cn/" + QString("1-").repeated(count));
        QCOMPARE(lines.last(), "a.cn/" + QString("9-").repeated(count));
    }

    void opener_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("result");
        // "x\ny" is typed in and TB5 adds the first parameter tag at the end; the opener receives
        // it with CR LF.
        QTest::newRow("OK") << true << "x\r\ny<%itemdata1%>";
        QTest::newRow("取消") << false << "old\r\nvalue";
    }
    void opener()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, result);
        QString text = "old\r\nvalue";
        // A leftover value here shows that the opener clears editresult before its window appears,
        // which the lambda checks.
        editresult = "stale";
        QTimer::singleShot(0, [confirm] {
            auto *w = qobject_cast<Tfrm_editor *>(QApplication::activeModalWidget());
            QVERIFY(w);
            QCOMPARE(w->content->toPlainText(), QString("old\nvalue"));
            QCOMPARE(editresult, QString());
            w->content->setPlainText("x\ny");
            w->content->moveCursor(QTextCursor::End);
            w->TB5->click();
            (confirm ? w->btn_ok : w->btn_cancel)->click();
        });
        // The return value tells OK from cancel; after a cancel the caller's string must be
        // untouched.
        QCOMPARE(open_tageditor(nullptr, 2, text), confirm);
        QCOMPARE(text, result);
    }

    void fieldEditor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("selection");
        // Text gets a closing CR LF if it has any content; the empty box in the next row stays
        // empty and gains none.
        QTest::newRow("one line gets its line break") << "abc" << "" << "" << true << "abc\r\n" << "";
        QTest::newRow("empty box") << "" << "" << "" << true << "" << "";
        QTest::newRow("data tag, answer trimmed") << "a" << "btn_data" << " 标题 " << true << "a<[标题]>\r\n" << "";
        QTest::newRow("random tag") << "" << "btn_random" << "1-99" << true << "<%r=1-99%>\r\n" << "";
        QTest::newRow("time tag") << "" << "btn_time" << "yyyy-mm-dd" << true << "<[time=yyyy-mm-dd]>\r\n" << "";
        QTest::newRow("blank answer inserts nothing") << "a" << "btn_data" << "  " << true << "a\r\n" << "";
        // QPlainTextEdit::toPlainText() turns a no-break space into a blank and a line separator
        // into a line break, so this row fails if the editor reads its box that way.
        QTest::newRow("no-break space and line separator kept")
            << QString("a") + QChar(0xA0) + "b" + QChar(0x2028) + "c" << "" << "" << true
            << QString("a") + QChar(0xA0) + "b" + QChar(0x2028) + "c\r\n" << "";
        // The first "<[" meets another "<[" before any "]>". The selection runs from the open tag
        // up to and including that next mark, with U+2029 for the line break between them.
        QTest::newRow("unclosed data tag") << "x\n<[标题 \n<[正文]>" << "" << "" << false
                                           << "x\r\n<[标题 \r\n<[正文]>\r\n"
                                           << QString("<[标题 ") + QChar(0x2029) + "<[";
    }
    void fieldEditor()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        QFETCH(QString, result);
        QFETCH(QString, selection);
        QString text = typed;
        QString message, sel;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<Tfrm_posteditor *>(QApplication::activeModalWidget());
            QVERIFY(w);
            w->content->moveCursor(QTextCursor::End);
            if (!button.isEmpty()) {
                // The tag dialog opens on top of the editor, so this timer fires in the inner
                // event loop, and click() returns only once the dialog is answered.
                bool asked = false;
                answerInput(answer, &asked);
                w->findChild<QToolButton *>(button)->click();
                QVERIFY(asked);
            }
            message = testsupport::stderr_of([w] { w->btn_ok->click(); });
            // A refused window stays open. The selection is read first, then cancel closes it,
            // without which open_posteditor() would not return.
            if (!accepted) {
                sel = selected(w->content);
                w->btn_cancel->click();
            }
        });
        QCOMPARE(open_posteditor(nullptr, text), accepted);
        QCOMPARE(text, accepted ? result : typed);
        // editresult holds the new text with its line breaks even after a refusal, while the
        // caller's text is changed only on acceptance.
        QCOMPARE(editresult, result);
        QCOMPARE(message.trimmed(), accepted ? QString() : QString("标记使用错误，请修改"));
        QCOMPARE(sel, selection);
    }
};

// Supplies main() with the application object that widgets need. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstWinEditor)
#include "tst_win_editor.moc"
