// The work log: caps, colours, the plan-log buffers and marks, escaped exceptions.
#include "core/logsink.h"
#include "core/ui/paintlater.h"
#include "engine/worklog.h"
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QtTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <stdexcept>

class TstWorkLog : public QObject {
    Q_OBJECT
    QWidget *owner = nullptr;
    TWorkLog *log = nullptr;

    static QStringList lines(QPlainTextEdit *v)
    {
        if (v->document()->isEmpty())
            return {};
        return v->toPlainText().split('\n');
    }

private slots:
    void init()
    {
        owner = new QWidget;
        log = new TWorkLog(owner);
        loginfo.clear();
        logpost.clear();
        logresult.clear();
        warnseen = errseen = false;
    }
    void cleanup()
    {
        delete owner;
        QVERIFY(logsink() == nullptr);
    }

    void capsPerView_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("cap");
        QTest::newRow("工作记录") << int(LogView::Info) << 1000;
        QTest::newRow("采集源码") << int(LogView::codeview) << 3000;
        QTest::newRow("分析数据") << int(LogView::codeview_fx) << 3000;
        QTest::newRow("发送代码") << int(LogView::codeview_post) << 1000;
        QTest::newRow("返回信息") << int(LogView::codeview_result) << 1200;
    }
    void capsPerView()
    {
        QFETCH(int, view);
        QFETCH(int, cap);
        const auto v = LogView(view);
        for (int i = 1; i <= cap; ++i)
            addlog(v, QString("line %1").arg(i));
        QPlainTextEdit *e = log->view(v);
        QCOMPARE(e->document()->blockCount(), cap);
        QCOMPARE(lines(e).first(), QString("line 1"));
        addlog(v, QString("line %1").arg(cap + 1));
        QCOMPARE(e->document()->blockCount(), cap);
        QCOMPARE(lines(e).first(), QString("line 2"));
        QCOMPARE(lines(e).last(), QString("line %1").arg(cap + 1));
    }

    void blankFirstLineGoesWithTheTrim()
    {
        addlog(LogView::Info, "first");
        addlog(LogView::Info, "\r\nsecond");   // a blank line, then "second"
        for (int i = 0; i < 997; ++i)
            addlog(LogView::Info, "x");
        QCOMPARE(log->Info->document()->blockCount(), 1000);
        addlog(LogView::Info, "last");
        // "first" went at the cap, and the blank line that then led went with it.
        QCOMPARE(lines(log->Info).first(), QString("second"));
        QCOMPARE(log->Info->document()->blockCount(), 999);
    }

    void marksAndBuffers_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<bool>("err");
        QTest::newRow("purple in Info") << int(LogView::Info) << logcolor::purple << true << false;
        QTest::newRow("red in Info") << int(LogView::Info) << logcolor::red << false << true;
        QTest::newRow("blue in Info") << int(LogView::Info) << logcolor::blue << false << false;
        QTest::newRow("purple in codeview") << int(LogView::codeview) << logcolor::purple << false << false;
        QTest::newRow("red in 返回信息") << int(LogView::codeview_result) << logcolor::red << false << false;
    }
    void marksAndBuffers()
    {
        QFETCH(int, view);
        QFETCH(quint32, colour);
        QFETCH(bool, warn);
        QFETCH(bool, err);
        addlog(LogView(view), "警告：x", colour);
        QCOMPARE(warnseen, warn);
        QCOMPARE(errseen, err);
        QCOMPARE(loginfo, view == int(LogView::Info) ? QString("警告：x\r\n") : QString());
        QCOMPARE(logresult, view == int(LogView::codeview_result) ? QString("警告：x\r\n") : QString());
        QCOMPARE(logpost, QString());
    }

    void coloursAreBlueFirst_data()
    {
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("blue") << logcolor::blue << QColor(0, 0, 255);
        QTest::newRow("red") << logcolor::red << QColor(255, 0, 0);
        QTest::newRow("green") << logcolor::green << QColor(0, 128, 0);
        QTest::newRow("purple") << logcolor::purple << QColor(128, 0, 128);
        QTest::newRow("teal") << logcolor::teal << QColor(0, 128, 128);
    }
    void coloursAreBlueFirst()
    {
        QFETCH(quint32, colour);
        QFETCH(QColor, shown);
        addlog(LogView::codeview_fx, "a");
        addlog(LogView::codeview_fx, "coloured", colour);
        const QTextBlock b = log->codeview_fx->document()->lastBlock();
        QCOMPARE(b.begin().fragment().charFormat().foreground().color(), shown);
    }

    void nulIsNotShownButBuffered()
    {
        const QString text = QString("a") + QChar(0) + "b";
        addlog(LogView::Info, text);
        QCOMPARE(log->Info->toPlainText(), QString("ab"));
        QCOMPARE(loginfo, text + "\r\n");
    }

    // The view's menu holds the one command "清除记录", which empties the view the user clicked and
    // leaves the others alone.
    void clearFromTheMenu()
    {
        owner->resize(600, 400);
        for (LogView v : {LogView::Info, LogView::codeview})
            addlog(v, "x");
        log->codeview->setGeometry(0, 0, 300, 200);
        log->Info->setGeometry(300, 0, 300, 200);
        owner->show();
        QVERIFY(QTest::qWaitForWindowActive(owner));
        QTimer::singleShot(200, this, [] {
            QMenu *m = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(m);
            QCOMPARE(m->actions().size(), 1);
            QCOMPARE(m->actions().first()->text(), QString("清除记录"));
            m->actions().first()->trigger();
            m->close();
        });
        // The right button gives the view the focus, then asks for its menu.
        QTest::mouseClick(log->codeview->viewport(), Qt::RightButton, {}, QPoint(10, 10));
        QContextMenuEvent ask(QContextMenuEvent::Mouse, QPoint(10, 10),
                              log->codeview->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(log->codeview->viewport(), &ask);
        QTest::qWait(100);
        QVERIFY(log->codeview->document()->isEmpty());
        QCOMPARE(log->Info->toPlainText(), QString("x"));
    }

    void clearingViews()
    {
        for (LogView v : {LogView::Info, LogView::codeview, LogView::codeview_fx, LogView::codeview_post,
                          LogView::codeview_result})
            addlog(v, "x");
        log->viewclearExecute();   // no view has the focus: nothing is cleared
        QVERIFY(!log->codeview->document()->isEmpty());
        clearview();
        QVERIFY(log->codeview->document()->isEmpty());
        QVERIFY(log->codeview_fx->document()->isEmpty());
        QVERIFY(log->codeview_post->document()->isEmpty());
        QCOMPARE(log->Info->toPlainText(), QString("x"));
        QCOMPARE(log->codeview_result->toPlainText(), QString("x"));
    }

    // A text of many lines (a page's source) ends as if its lines had come one by one: the view
    // keeps the last cap lines, and a blank line left at the top goes.
    void longTextKeepsItsLastLines_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("blankAt");   // line of the text made blank, 0 none
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("one short of the cap") << 5 << 999 << 0 << "old 5" << 1000;
        QTest::newRow("exactly the cap") << 5 << 1000 << 0 << "new 1" << 1000;
        QTest::newRow("over the cap") << 5 << 1500 << 0 << "new 501" << 1000;
        QTest::newRow("into an empty view") << 0 << 2500 << 0 << "new 1501" << 1000;
        QTest::newRow("blank line left at the top") << 5 << 1500 << 501 << "new 502" << 999;
    }
    void longTextKeepsItsLastLines()
    {
        QFETCH(int, before);
        QFETCH(int, added);
        QFETCH(int, blankAt);
        QFETCH(QString, first);
        QFETCH(int, count);
        for (int i = 1; i <= before; ++i)
            addlog(LogView::Info, QString("old %1").arg(i));
        QStringList text;
        for (int i = 1; i <= added; ++i)
            text << (i == blankAt ? QString() : QString("new %1").arg(i));
        addlog(LogView::Info, text.join("\r\n"), logcolor::blue);
        const QStringList shown = lines(log->Info);
        QCOMPARE(shown.size(), count);
        QCOMPARE(shown.first(), first);
        QCOMPARE(shown.last(), QString("new %1").arg(added));
        const QTextBlock b = log->Info->document()->lastBlock();
        QCOMPARE(b.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 255));
        QCOMPARE(loginfo.count("\r\n"), before + added);   // the buffer keeps the whole text
    }

    // One unbroken run of web text (an address, an encoded picture, a hostile title) in the
    // wrapping 工作记录 view: shown whole and wrapped at the view's width, while the window goes on
    // (a run of two million characters used to keep it busy for a quarter of an hour).  The
    // view, the buffer and the views that do not wrap keep the text exactly.
    void longUnbrokenRunWraps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("address of two million characters") << "http://h/" + QString(2000000, 'a');
        QString emoji;
        for (int i = 0; i < 3000; ++i)
            emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("characters beyond the basic plane") << emoji;
        QTest::newRow("runs between blanks") << QString(700, 'x') + " " + QString(600, 'y');
    }
    void longUnbrokenRunWraps()
    {
        QFETCH(QString, text);
        owner->resize(600, 400);
        auto *lay = new QVBoxLayout(owner);
        lay->addWidget(log->Info);
        lay->addWidget(log->codeview);
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner));
        addlog(LogView::Info, "before");
        addlog(LogView::Info, text);
        addlog(LogView::codeview, text);
        QTest::qWait(kPaintInterval + 50); // painted
        QCOMPARE(loginfo, "before\r\n" + text + "\r\n");
        QCOMPARE(log->codeview->toPlainText(), text);
        const QTextBlock b = log->Info->document()->lastBlock();
        QCOMPARE(b.text(), text);
        // What is copied from the view is what was logged: an address copied from the log works.
        log->Info->selectAll();
        log->Info->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), "before\n" + text);
        QVERIFY(b.layout()->lineCount() > 1);
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            QVERIFY(b.layout()->lineAt(i).naturalTextWidth() <= log->Info->viewport()->width());
    }

    // Web text may break its lines with the Unicode line and paragraph separators: they are lines
    // like any other, held to the view's cap (the buffer keeps the text exactly).
    void unicodeLineBreaksKeepTheCap_data()
    {
        QTest::addColumn<int>("separator");
        QTest::newRow("line separator") << 0x2028;
        QTest::newRow("paragraph separator") << 0x2029;
    }
    void unicodeLineBreaksKeepTheCap()
    {
        QFETCH(int, separator);
        QStringList lines;
        for (int i = 1; i <= 300000; ++i)
            lines << QString("ab%1").arg(i);
        const QString text = lines.join(QChar(separator));
        addlog(LogView::Info, "before");
        addlog(LogView::Info, text);
        QCOMPARE(log->Info->document()->blockCount(), 1000);
        QCOMPARE(log->Info->document()->firstBlock().text(), QString("ab299001"));
        QCOMPARE(log->Info->document()->lastBlock().text(), QString("ab300000"));
        QCOMPARE(loginfo, "before\r\n" + text + "\r\n");
    }

    // The views are painted once for a burst of lines; a widget whose owner switched its painting
    // off stays as the owner left it.
    void paintingHeldByItsOwnerIsLeftAlone()
    {
        QWidget w;
        w.setUpdatesEnabled(false);
        bool settled = false;
        paint_later(&w, [&settled] { settled = true; });
        QVERIFY(settled);
        QTest::qWait(kPaintInterval + 100);
        QVERIFY(!w.updatesEnabled());
    }

    void escapedExceptionIsOneRedLine()
    {
        bool after = false;
        QTimer::singleShot(0, [] { throw std::runtime_error("磁盘已满"); });
        QTimer::singleShot(20, [&after] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(lines(log->Info), QStringList({"错误：(std::runtime_error)磁盘已满"}));
        QVERIFY(errseen);
        const QTextBlock b = log->Info->document()->firstBlock();
        QCOMPARE(b.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TstWorkLog t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_worklog.moc"
