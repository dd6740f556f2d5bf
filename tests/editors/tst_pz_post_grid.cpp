// The parameter grid of the publishing rule editor in its window: the "..." button of every
// value cell and the field editor it opens.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "editors/pz_post.h"
#include "editors/pz_post_grid.h"
#include "editors/win_posteditor.h"
#include "support/testsupport.h"
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

class TstPzPostGrid : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;

    QSqlDatabase db() { return DM->FConnbase(); }
    QString column(int id, const QString &col)
    {
        // The column name comes from the test's own fixed texts.
        return sql::scalar(db(), QStringLiteral("select %1 from rule_post where id=%2").arg(col).arg(id)).toString();
    }
    // The page of the grid to the front, as the user clicks its tab, in the active window.
    static QTableWidget *frontgrid(TFrm_pz_post *w)
    {
        for (QWidget *p = w->Grid; p && p != w; p = p->parentWidget())
            if (QWidget *stack = p->parentWidget())
                if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                    tabs->setCurrentWidget(p);
        if (!QTest::qWaitForWindowActive(w))
            return nullptr;
        return w->Grid->G_para;
    }
    std::unique_ptr<TFrm_pz_post> open(int rec)
    {
        rdatabase.recpost = rec;
        auto w = std::make_unique<TFrm_pz_post>();
        Frm_pz_post = w.get();
        w->show();
        return w;
    }

private slots:
    void initTestCase() { new TDM(this); }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"qx.sdb", "data.sdb", "qxmain.sql"}));
        set_app_dir(tmp->path());
        QVERIFY(db_openbase());
        rdatabase = TRDATABASE();
        QString e;
        for (const QString &s : {QStringLiteral("insert into glist(g_id,g_name,g_type) values (1,'甲','post')"),
                                 QStringLiteral("insert into rule_post(id,name,g_id,ptitle,pcontent,puser,ppsw,psurl,"
                                                "pfiles,paralistvalue) values (10,'r1',1,'title','body','user','pwd',"
                                                "'src','files','<@title@><[标题]><@/title@>'||char(13,10)||"
                                                "'<@x@> v <@/x@>'||char(13,10))")})
            QVERIFY2(sql::exec(db(), s, {}, &e), qPrintable(e));
    }
    void cleanup()
    {
        Frm_pz_post = nullptr;
        sql::close(TDM::base_connection());
    }

    // Every value cell carries its "..." button without being edited first; the button opens
    // the field editor on the cell (with what was just typed into it), OK puts the result in,
    // 取消 leaves it, and either way the grid is to be saved.
    void valueButtonOpensTheFieldEditor_data()
    {
        QTest::addColumn<bool>("typefirst");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("cell");
        QTest::newRow("OK") << false << true << " v " << "<[标题]>-x\r\n";
        QTest::newRow("取消") << false << false << " v " << " v ";
        QTest::newRow("typed text goes along") << true << true << "typed" << "<[标题]>-x\r\n";
    }
    void valueButtonOpensTheFieldEditor()
    {
        QFETCH(bool, typefirst);
        QFETCH(bool, accept);
        QFETCH(QString, given);
        QFETCH(QString, cell);
        auto w = open(10);
        QTableWidget *g = w->Grid->G_para;
        // The page of the grid to the front, as the user clicks its tab.
        for (QWidget *p = w->Grid; p && p != w.get(); p = p->parentWidget())
            if (QWidget *stack = p->parentWidget())
                if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                    tabs->setCurrentWidget(p);
        QVERIFY(w->Grid->isVisible());
        QTRY_VERIFY(w->Grid->valuebutton(1) && w->Grid->valuebutton(1)->isVisible());
        QVERIFY(!g->viewport()->findChild<QLineEdit *>()); // no cell is being edited
        for (int r = 0; r < g->rowCount(); ++r) {
            QToolButton *b = w->Grid->valuebutton(r);
            QCOMPARE(b->text(), QString("..."));
            const QRect onscreen(b->mapTo(g->viewport(), QPoint(0, 0)), b->size());
            QVERIFY2(g->visualItemRect(g->item(r, 2)).contains(onscreen), qPrintable(QString::number(r)));
        }
        QVERIFY(!w->Grid->valuebutton(2));
        if (typefirst) {
            g->setCurrentCell(1, 2);
            g->editItem(g->item(1, 2));
            auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(edit);
            edit->selectAll();
            QTest::keyClicks(edit, "typed");
            // The editor leaves the button uncovered.
            QVERIFY(edit->geometry().right() < w->Grid->valuebutton(1)->geometry().left());
        }
        w->Grid->Btn_save->setEnabled(false);
        QString shown;
        bool owned = false;
        QTimer::singleShot(0, this, [&] {
            auto *f = qobject_cast<Tfrm_posteditor *>(QApplication::activeModalWidget());
            QVERIFY(f);
            owned = f->parentWidget() == w.get();
            shown = f->content->toPlainText();
            if (!accept) {
                f->btn_cancel->click();
                return;
            }
            f->content->setPlainText("<[标题]>-x");
            f->btn_ok->click();
        });
        QTest::mouseClick(w->Grid->valuebutton(1), Qt::LeftButton);
        QVERIFY(owned);
        QCOMPARE(shown, given);
        QCOMPARE(g->item(1, 2)->text(), typefirst && !accept ? QString("typed") : cell);
        QCOMPARE(g->item(1, 2)->toolTip(), g->item(1, 2)->text());
        // The one-line cell shows the value without its closing line break.
        auto *valuecells = qobject_cast<QStyledItemDelegate *>(g->itemDelegateForColumn(2));
        QVERIFY(valuecells);
        QCOMPARE(valuecells->displayText(g->item(1, 2)->text(), QLocale()), QString(cell).remove("\r\n"));
        QVERIFY(w->Grid->Btn_save->isEnabled());
        w->Grid->Btn_save->click();
        QCOMPARE(column(10, "paralistvalue"),
                 "<@title@><[标题]><@/title@>\r\n<@x@>" + g->item(1, 2)->text() + "<@/x@>\r\n");

        // Rows added later get their button, and a row scrolled out of sight hides its own.
        for (int i = 0; i < 40; ++i)
            w->Grid->Btn_add->click();
        g->scrollToBottom();
        QTRY_VERIFY(w->Grid->valuebutton(41) && w->Grid->valuebutton(41)->isVisible());
        QVERIFY(!w->Grid->valuebutton(0)->isVisible());
    }

    // Opening a value cell and leaving it with Enter gives back the value it showed, however long
    // it is and whatever line breaks the field editor put into it.
    void valueCellEditorKeepsTheWholeValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("longer than a one-line box takes") << QString(40000, 'x') + "尾";
        QTest::newRow("lines from the field editor") << QString("a\r\n 中 \r\n");
    }
    void valueCellEditorKeepsTheWholeValue()
    {
        QFETCH(QString, value);
        QString e;
        QVERIFY2(sql::exec(db(), "update rule_post set paralistvalue=:v where id=10",
                           {{":v", "<@x@>" + value + "<@/x@>\r\n"}}, &e),
                 qPrintable(e));
        auto w = open(10);
        QTableWidget *g = frontgrid(w.get());
        QCOMPARE(g->item(0, 2)->text(), value);
        g->setCurrentCell(0, 2);
        g->editItem(g->item(0, 2));
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(edit);
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!g->viewport()->findChild<QLineEdit *>());
        QCOMPARE(g->item(0, 2)->text(), value);
        w->Grid->Btn_save->click();
        QCOMPARE(column(10, "paralistvalue"), "<@x@>" + value + "<@/x@>\r\n");
    }

    // 上移 and 下移 take the row with what is being typed into one of its cells: the typing was
    // dropped by the move, the row arriving without it.
    void rowButtonsTakeTheTypedText_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("stored");
        QTest::newRow("value, down") << 0 << 2 << true
                                     << "<@x@> v <@/x@>\r\n<@title@>typed<@/title@>\r\n";
        QTest::newRow("value, up") << 1 << 2 << false
                                   << "<@x@>typed<@/x@>\r\n<@title@><[标题]><@/title@>\r\n";
        QTest::newRow("name, down") << 0 << 1 << true
                                    << "<@x@> v <@/x@>\r\n<@typed@><[标题]><@/typed@>\r\n";
    }
    void rowButtonsTakeTheTypedText()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(bool, down);
        QFETCH(QString, stored);
        auto w = open(10);
        QTableWidget *g = frontgrid(w.get());
        QVERIFY(g);
        g->setCurrentCell(row, col);
        g->editItem(g->item(row, col));
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "typed");
        QTest::mouseClick(down ? w->Grid->Btn_down : w->Grid->Btn_up, Qt::LeftButton);
        QTRY_VERIFY(!g->viewport()->findChild<QLineEdit *>());
        QCOMPARE(g->currentRow(), down ? row + 1 : row - 1);
        w->Grid->Btn_save->click();
        QCOMPARE(column(10, "paralistvalue"), stored);
    }

    // A name pasted into its cell with line breaks arrives on one line: the name list holds one
    // name a line, and a form field's name holds no line break.
    void pastedNameKeepsToOneLine()
    {
        auto w = open(10);
        QTableWidget *g = frontgrid(w.get());
        QVERIFY(g);
        g->setCurrentCell(1, 1);
        g->editItem(g->item(1, 1));
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(edit);
        edit->selectAll();
        QGuiApplication::clipboard()->setText("作\r\n者\nname");
        QTest::keySequence(edit, QKeySequence::Paste);
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!g->viewport()->findChild<QLineEdit *>());
        QCOMPARE(g->item(1, 1)->text(), QString("作者name"));
        w->Grid->Btn_save->click();
        QCOMPARE(column(10, "paralist"), QString("title\r\n作者name\r\n"));
        QCOMPARE(column(10, "paralistvalue"), QString("<@title@><[标题]><@/title@>\r\n<@作者name@> v <@/作者name@>\r\n"));
    }
};

QTEST_MAIN(TstPzPostGrid)
#include "tst_pz_post_grid.moc"
