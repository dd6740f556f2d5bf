// The collection rule editor as a user meets it: a new rule ready to fill, the cleanup tab's
// test and help, the regex tool over the modal editor, the page name box, the order of the
// checks of a save and a refused move away from a rule, all on the real window.
#include "core/appdir.h"
#include "core/checks.h"
#include "core/records.h"
#include "core/dm.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "core/ui/qxcontrols.h"
#include "editors/cj_zhengli.h"
#include "editors/help.h"
#include "editors/pz_cj.h"
#include "editors/win_info.h"
#include "editors/win_regextool.h"
#include "editors/win_testin.h"
#include "support/testsupport.h"
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <QtTest>
#include <memory>

class TstCjWindow : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;

    QSqlDatabase db() { return DM->FConnbase(); }
    void run(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(db(), s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    QString cell(const QString &column, int id)
    {
        return sql::scalar(db(), QStringLiteral("select %1 from rule_c where id=:id").arg(column), {{":id", id}})
            .toString();
    }
    std::unique_ptr<TFrm_pz_cj> make(int rule)
    {
        rdatabase.reccj = rule;
        auto w = std::make_unique<TFrm_pz_cj>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }
    static QTreeWidgetItem *node(TFrm_pz_cj &w, const QString &caption)
    {
        for (QTreeWidgetItem *n : tree_nodes(w.T_cj))
            if (n->text(0) == caption)
                return n;
        return nullptr;
    }
    static QStringList rows(QListWidget *l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    static void type(QPlainTextEdit *m, const QString &text)
    {
        m->selectAll();
        m->insertPlainText(text);
    }
    // A click as the window system delivers it: refused while a modal window blocks w.
    static void systemclick(QWidget *button)
    {
        QWindow *win = button->window()->windowHandle();
        QVERIFY(win);
        const QPoint at = button->mapTo(button->window(), button->rect().center());
        QTest::mouseClick(win, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { new TDM(this); }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path()));
        rdatabase = TRDATABASE();
        curplanid.clear();
        run({"insert into glist(g_id,g_name,g_type) values (1,'新闻','cj')",
             "insert into rule_c(id,name,g_id,Urllist,RLlisttitle,urlattr,filetype,down,filedownsign,userparaname,"
             "pagesname,pagesitem,zhengliname,zhengliitem) values "
             "(10,'甲',1,'http://a.example/','<a href=\"<%fileid%>\">','href','',0,'',"
             "'标题\r\n正文\r\n缩略图\r\n文章网址','正文页','<@正文页@>标题\r\n正文<@/正文页@>',"
             "'去广告','<@去广告@><%~%>广告<%=%><%~%><@/去广告@>'),"
             "(11,'乙',1,'','','href','',0,'','','','','','')"});
    }
    void cleanup()
    {
        if (Frm_test)
            delete Frm_test;
        closehelpwin();
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    // 新建规则: the four fixed items and a first page that collects the article's items.
    void newRuleIsReadyToFill()
    {
        auto w = make(10);
        w->T_cj->setCurrentItem(node(*w, "新闻"));
        w->btn_addcj->click();
        QCOMPARE(w->DBname->text(), QString("新建项"));
        const int id = sql::scalar(db(), "select id from rule_c where name='新建项'").toInt();
        QCOMPARE(rows(w->userparalist), QStringList({"标题", "正文", "缩略图", "文章网址"}));
        QCOMPARE(cell("userparaflag", id).count("<@/"), 4);
        // Every fixed item has its default options: each loads without a message.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(testsupport::stderr_of([&] { w->userparalist->setCurrentRow(i); }), QString());
            QVERIFY(!w->itemglobal->isChecked() && !w->itemtrim->isChecked());
        }
        w->PageControl1->setCurrentIndex(3);
        QCOMPARE(rows(w->Lpages), QStringList({"新页面1"}));
        QCOMPARE(w->pagesname->text(), QString("新页面1"));
        QCOMPARE(rows(w->Lpageitems), QStringList({"标题", "正文", "缩略图"}));
        QCOMPARE(rows(w->Litems), QStringList());
        // The stored rule passes the page check of 确定.
        TRDataCj rec;
        cjrule_load(rec, QString::number(id));
        QVERIFY(rec.have);
        QVERIFY(cjpages_check(rec));
        // It names the link and picture attributes, so 确定 takes the new rule as it is.
        QCOMPARE(w->urlattr->toPlainText(), QString("href\nsrc"));
        w->show();
        QCOMPARE(testsupport::stderr_of([&] { w->Btn_ok->click(); }), QString());
        QVERIFY(!w->isVisible());
        QCOMPARE(cell("urlattr", id), QString("href\r\nsrc"));
    }

    // 数据整理: the group test runs the rows of the grid on pasted text; "?" explains the tab.
    void cleanupTabHasItsTestAndHelp()
    {
        auto w = make(10);
        QWidget *tab = w->PageControl1->widget(6);
        auto *test = tab->findChild<QToolButton *>("TB13_1");
        auto *help = tab->findChild<QToolButton *>("Image10");
        QVERIFY(test && help);
        QVERIFY(test->isEnabled());
        auto *groups = tab->findChild<QListWidget *>("Lzlnames");
        QCOMPARE(rows(groups), QStringList({"去广告"}));
        w->PageControl1->setCurrentIndex(6);
        groups->setCurrentRow(0);
        QTimer::singleShot(0, [] {
            auto *in = qobject_cast<Tfrm_TestIn *>(QApplication::activeModalWidget());
            QVERIFY(in);
            in->Mcontent->setPlainText("看广告了");
            in->btn_Indo->click();
        });
        test->click();
        QVERIFY(Frm_info);
        const QString log = Frm_info->minfo->toPlainText();
        QVERIFY2(log.contains("看了"), qPrintable(log));
        QVERIFY(log.contains(QString::fromUtf8(">>“去广告”整理结果：")));
        QVERIFY(!workflag);
        testinfo_close();

        help->click();
        QVERIFY(helpwindow());
        QCOMPARE(helpwindow()->Headp->text(), QString("帮助：数据整理"));
        QVERIFY(helpwindow()->info->toPlainText().contains("标记符号："));
    }

    // A cell's hint (the cleanup grid gives each cell its text) shows in the program's hint
    // window, like every other hint.
    void cellHintsUseTheHintWindow_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("hint");
        QTest::newRow("find text") << 1 << "广告";
        QTest::newRow("replacement") << 2 << "空白";
    }
    void cellHintsUseTheHintWindow()
    {
        QFETCH(int, column);
        QFETCH(QString, hint);
        install_hintwindow();
        run({"update rule_c set zhengliitem='<@去广告@><%~%>广告<%=%>空白<%~%><@/去广告@>' where id=10"});
        auto w = make(10);
        w->show();
        w->PageControl1->setCurrentIndex(6);
        auto *groups = w->findChild<QListWidget *>("Lzlnames");
        auto *grid = w->findChild<QTableWidget *>("zlitems");
        groups->setCurrentRow(0);
        QCOMPARE(grid->rowCount(), 1);
        const QPoint at = grid->visualItemRect(grid->item(0, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        QVERIFY(current_hintwindow());
        QVERIFY(current_hintwindow()->isVisible());
        QCOMPARE(current_hintwindow()->hint(), hint);
        QVERIFY(!QToolTip::isVisible());
        current_hintwindow()->hide();
    }

    // The regex tool opened over the modal editor answers the user, and outlives the editor.
    void regexToolAnswersOverTheModalEditor()
    {
        auto w = make(10);
        bool answered = false, kept = false;
        QTimer::singleShot(0, [&] {
            QCOMPARE(QApplication::activeModalWidget(), w.get());
            w->btn_testtool->click();
            QVERIFY(Frm_test);
            QTRY_VERIFY(Frm_test->isVisible() && Frm_test->windowHandle());
            // 关闭 pressed as the window system delivers it: a blocked tool would ignore it.
            QPointer<TFrm_test> tool = Frm_test;
            systemclick(tool->Btn_ok);
            answered = !tool || !tool->isVisible();
            // Opened again and left open, it stays when the editor closes.
            w->btn_testtool->click();
            w->Btn_cancel->click();
        });
        w->exec();
        kept = Frm_test && Frm_test->isVisible();
        QVERIFY(answered);
        QVERIFY(kept);
        QVERIFY(!Frm_test->parentWidget());
    }

    // The page name box takes what is typed; the limit counts characters and says so.
    void pageNameLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("21 characters") << QString(21, QChar(u'页')) << "页面名称不能超过20字节";
        QTest::newRow("30 characters") << QString(30, QChar(u'a')) << "页面名称不能超过20字节";
        QTest::newRow("20 characters") << QString(20, QChar(u'页')) << "";
        QTest::newRow("20 characters, one beyond the basic plane")
            << QString(19, QChar(u'页')) + QString::fromUtf8("😀") << "";
    }
    void pageNameLimit()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        auto w = make(10);
        w->show();
        w->PageControl1->setCurrentIndex(3);
        QCOMPARE(w->pagesname->text(), QString("正文页"));
        w->pagesname->selectAll();
        // Chinese arrives from the input method, committed as one text.
        QInputMethodEvent typed;
        typed.setCommitString(name);
        QApplication::sendEvent(w->pagesname, &typed);
        QCOMPARE(w->pagesname->text(), name);
        QCOMPARE(testsupport::stderr_of([&] { w->btn_pagessave->click(); }).trimmed(), message);
        QCOMPARE(cell("pagesname", 10), message.isEmpty() ? name : QString("正文页"));
    }

    // A save checks the fields in a fixed order, the page being edited fifth; the fields
    // before the failing one are tidied.
    void saveChecksInOrder_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("message");
        QTest::newRow("page name empty") << "" << false << "页面名称不能为空";
        QTest::newRow("page name empty and downloads without attribute")
            << "" << true << "启用下载时，HTMl文件标记属性名需要至少一个";
        QTest::newRow("all well") << "正文页" << false << "";
    }
    void saveChecksInOrder()
    {
        QFETCH(QString, page);
        QFETCH(bool, down);
        QFETCH(QString, message);
        auto w = make(10);
        w->show();
        w->PageControl1->setCurrentIndex(3);
        w->pagesname->setText(page);
        type(w->urlattr, "  href \n\n src");
        type(w->DBfiledownurl, " x \n\n y");
        w->DBdown->setChecked(down);
        QCOMPARE(testsupport::stderr_of([&] { w->Btn_do->click(); }).trimmed(), message);
        QCOMPARE(w->saveok(), message.isEmpty());
        QCOMPARE(w->urlattr->toPlainText(), QString("href\nsrc"));
        QCOMPARE(w->DBfiledownurl->toPlainText(), QString("x\ny"));
    }

    // A refused move leaves the tree, its highlight and the form on the rule being edited.
    void refusedMoveKeepsTheRule_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("click") << false;
        QTest::newRow("cursor key") << true;
    }
    void refusedMoveKeepsTheRule()
    {
        QFETCH(bool, keyboard);
        auto w = make(10);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTreeWidgetItem *from = node(*w, "甲");
        QTreeWidgetItem *to = node(*w, "乙");
        QCOMPARE(w->T_cj->currentItem(), from);
        const Qt::Key towards =
            w->T_cj->visualItemRect(to).top() < w->T_cj->visualItemRect(from).top() ? Qt::Key_Up : Qt::Key_Down;
        w->PageControl1->setCurrentIndex(3);
        w->pagesname->clear();
        const QString shown =
            testsupport::stderr_of([&] {
                if (keyboard) {
                    w->T_cj->setFocus();
                    QTest::keyClick(w->T_cj, towards);
                } else {
                    QTest::mouseClick(w->T_cj->viewport(), Qt::LeftButton, {},
                                      w->T_cj->visualItemRect(to).center());
                }
            }).trimmed();
        QCOMPARE(shown, QString("页面名称不能为空"));
        QCOMPARE(w->T_cj->currentItem(), from);
        QCOMPARE(w->T_cj->selectedItems(), QList<QTreeWidgetItem *>({from}));
        QCOMPARE(w->DBname->text(), QString("甲"));
        // Set right, the same move goes through.
        w->pagesname->setText("正文页");
        if (keyboard)
            QTest::keyClick(w->T_cj, towards);
        else
            QTest::mouseClick(w->T_cj->viewport(), Qt::LeftButton, {}, w->T_cj->visualItemRect(to).center());
        QCOMPARE(w->T_cj->currentItem(), to);
        QCOMPARE(w->DBname->text(), QString("乙"));
    }
};

QTEST_MAIN(TstCjWindow)
#include "tst_cj_window.moc"
