// The collection rule editor: showing a rule on every tab, editing and saving it (应用,
// 确定, 取消), the configs column, the deletion of unpublished articles after a change of
// what the lists collect, the field checks, the tree commands and the editor interface.
#include "core/appdir.h"
#include "core/article.h"
#include "core/dm.h"
#include "core/hashtext.h"
#include "core/json.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/tags.h"
#include "core/ui/grouptree_ui.h"
#include "core/ui/inputdlg.h"
#include "editors/editors.h"
#include "editors/cj_zhengli.h"
#include "editors/help.h"
#include "editors/ruletest.h"
#include "editors/web_view.h"
#include "editors/pz_cj.h"
#include "editors/win_editor.h"
#include "core/ruletext.h"
#include "core/msg.h"
#include "editors/win_io.h"
#include "engine/work.h"
#include "support/testsupport.h"
#include "support/modalrejecter.h"
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

// Drives the real rule editor window against freshly seeded databases: a test builds the window
// with make(), works its widgets or handlers, and then compares the stored rule_c row, read with
// cell(), with what the window shows. QtTest runs init() before each test and each data row, so
// rows never see what an earlier one wrote. Messages are collected as text by
// testsupport::stderr_of, where an empty result means that nothing was said. Modal dialogs are
// answered by a single-shot timer that has to be queued before the call that opens them. Tests
// that need data items call withItems() before make(), because the window loads its rule while it
// is being built.
class TstPzCj : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    // Made once in initTestCase() and owned by this object as its QObject parent. The helpers
    // below reach the connections through DM and not through this pointer.
    TDM *dm = nullptr;

    // The configuration database with the tables glist, rule_c and base. Collected articles stand
    // in the list table of the other connection, DM->FconnData(), so a statement sent to the wrong
    // one finds no such table.
    QSqlDatabase db() { return DM->FConnbase(); }
    // Executes the statements in order and stops at the first refusal. QVERIFY2 returns from this
    // helper only: the calling test goes on with the failure already recorded.
    void run(QSqlDatabase d, const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(d, s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    // Reads the stored value straight from the database, so it tells what was saved and not what
    // the window shows. The column name is pasted into the statement because a placeholder can
    // bind a value but not an identifier; it therefore has to be a plain name chosen by the test.
    QVariant cell(const QString &column, int id)
    {
        return sql::scalar(db(), QStringLiteral("select %1 from rule_c where id=:id").arg(column), {{":id", id}});
    }
    // Counts over all plans. init() puts one such row under planid 1 and one under planid 2, so 2
    // means that nothing was deleted and 0 means that both went, whatever their plan.
    int unpublished() { return sql::scalar(DM->FconnData(), "select count(*) from list where postflag=0").toInt(); }
    // The entries of the shared tag menu that a tag button shows.
    static QList<QAction *> signentries(TFrm_pz_cj &w, QToolButton *b)
    {
        // The menu has to be prepared for this button before it is read, because the buttons share
        // its actions and entries of other buttons are merely hidden. The returned pointers belong
        // to the menu and stand for this button's entries only until the menu is prepared for
        // another one.
        w.signmenu_for(b);
        QList<QAction *> out;
        for (QAction *a : w.PM_sign->actions())
            if (a->isVisible())
                out << a;
        return out;
    }
    std::unique_ptr<TFrm_pz_cj> make(int rule = 10)
    {
        // The window looks up its rule while it is constructed, so the id has to be set before
        // that. Setting it later would leave the former rule on show.
        rdatabase.reccj = rule;
        auto w = std::make_unique<TFrm_pz_cj>();
        // Tests go on reading widgets after close(), and the unique_ptr deletes the window at the
        // end. With delete-on-close left on, the window would be freed under both of them.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }
    // Takes the first node with this caption among groups and rules alike, so captions used in a
    // test have to be unique in the whole tree. Null means that the node is gone, which
    // treeCommands() uses to check a deletion.
    static QTreeWidgetItem *node(TFrm_pz_cj &w, const QString &caption)
    {
        for (QTreeWidgetItem *n : tree_nodes(w.T_cj))
            if (n->text(0) == caption)
                return n;
        return nullptr;
    }
    // Typing into a memo as the user does.
    static void type(QPlainTextEdit *m, const QString &text)
    {
        // Replacing the selection is an edit through the text cursor, as typing is. With an empty
        // text the insertion just removes the selection, which is how tests empty a memo.
        m->selectAll();
        m->insertPlainText(text);
    }

private slots:
    // One TDM serves the whole run, while init() and cleanup() exchange the program folder and the
    // databases beneath it.
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        // A QTemporaryDir removes its folder when destroyed. The former one is dropped only here,
        // after cleanup() has closed both database files in it, since a file still open can keep a
        // folder from being removed.
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path()));
        // Process-wide state outlives a test: make() leaves its rule id in rdatabase, and the next
        // test has to start without it.
        rdatabase = TRDATABASE();
        curplanid.clear();
        // The real window: its own cleanup tab and step tests.
        TFrm_pz_cj::runtest = cj_runtest;
        // editorInterface() replaces these static hooks with lambdas that refer to its own local
        // variables. They are set again before each test, or the next window would call into
        // locals that no longer exist.
        TFrm_pz_cj::zhengli_page = cj_zhengli_page;
        TFrm_pz_cj::zhengli_init = cj_zhengli_init;
        // Rule 10 fills most tabs: own code page, all items fetched, logic paging (2), downloads
        // on, and a configs object with a key "mine" that the editor does not know. Rule 11 is
        // almost empty and its configs is a JSON array where an object is expected. Rule 12 has a
        // page name without items and a configs text that cannot be parsed. Groups 1 and 2 are of
        // type cj, group 3 is of another type.
        run(db(), {"insert into glist(g_id,g_name,g_type) values (1,'新闻','cj'),(2,'博客','cj'),(3,'中间组','key')",
                   "insert into rule_c(id,name,g_id,Urllist,RLlisttitle,urlattr,filetype,down,filedownsign,charset,"
                   "usercodepage,getall,getnum,sort,subpageflag,spfrompage,pagesname,pagesitem,lgcookies,URLlogin,"
                   "Compresspage,configs) values "
                   "(10,'甲',1,'http://a.example/list\r\nhttp://b.example/','<a href=\"<%fileid%>\">','href\r\nsrc',"
                   "'rar',1,'href',1,'1234',1,25,2,2,'',"
                   "'','','c=1','http://login.example/',1,"
                   "'{\"syncookies\":true,\"mlistpages\":\"[{\\\"name\\\":\\\"二级\\\"}]\",\"useragents\":\"UA1\\r\\nUA2\","
                   "\"mine\":{\"k\":[1,2]}}'),"
                   "(11,'乙',1,'','','href','',0,'',0,'',0,10,0,0,'','','','','',0,'[1,2]'),"
                   "(12,'丙',2,'','','href','',0,'',0,'',0,10,0,0,'','坏页','','','',0,'{bad')"});
        // The table is emptied first, so the counts in the tests start from exactly two
        // unpublished rows and one published row.
        run(DM->FconnData(), {"delete from list",
                              "insert into list(planid,title,postflag) values (1,'a',0),(2,'b',0),(1,'c',1)"});
    }
    void cleanup()
    {
        // QtTest calls this after a failed test as well. By then the test's unique_ptr has
        // destroyed the window, so nothing uses the connections any more.
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    void opensOnTheRememberedRuleAndShowsEveryTab()
    {
        auto w = make(10);
        QVERIFY(w->initok());
        QCOMPARE(w->windowTitle(), QString("采集配置"));
        QStringList tabs;
        for (int i = 0; i < w->PageControl1->count(); ++i)
            tabs << w->PageControl1->tabText(i);
        QCOMPARE(tabs, QStringList({"基本设置", "列表设置", "数据项", "采集页", "数据分页", "文件下载", "数据整理", "访问设置"}));
        QCOMPARE(w->T_cj->currentItem()->text(0), QString("甲"));
        QCOMPARE(w->DBname->text(), QString("甲"));
        // Line ends are CR LF in the column and a single line feed in the memo. Throughout the
        // tests a memo is therefore compared with the short form and a cell with the long one.
        QCOMPARE(w->DBMUrllist->toPlainText(), QString("http://a.example/list\nhttp://b.example/"));
        QCOMPARE(w->urlattr->toPlainText(), QString("href\nsrc"));
        // The value behind the entry is compared, not its index: 1 in the column stands for the
        // user's own code page, while the entry at index 1 is another one, as
        // buttonsOfTheAccessAndBasicTabs() shows.
        QCOMPARE(w->charset->currentData().toInt(), 1);
        // The window is not shown in this test, so isVisible() would be false for each of its
        // widgets. isVisibleTo() asks whether the panel would appear together with the window.
        QVERIFY(w->codepagepanel->isVisibleTo(w.get()));
        QCOMPARE(w->usercodepage->text(), QString("1234"));
        QVERIFY(w->Compresspage->isChecked());
        QVERIFY(w->dbgetall->isChecked());
        // Fetching all items locks the number box but keeps its value: the stored 25 is still
        // shown in it.
        QVERIFY(!w->dbgetnum->isEnabled());
        QCOMPARE(w->dbgetnum->value(), 25);
        QCOMPARE(w->dbsort->checkedId(), 2);
        QVERIFY(w->DBdown->isChecked());
        QCOMPARE(w->lgcookies->toPlainText(), QString("c=1"));
        QVERIFY(w->cbsyncookies->isChecked());
        QVERIFY(!w->cbcontainheader->isChecked());
        // The configs key holds the agents as one text with a line for each; "UA1" and "UA2"
        // become two list entries.
        QCOMPARE(w->useragents->count(), 2);
        QCOMPARE(w->useragents->item(1)->text(), QString("UA2"));
        QCOMPARE(w->mlistpages(), QString("[{\"name\":\"二级\"}]"));
        // Logic paging (2) locks the collecting mode but its own check box.
        QVERIFY(w->subpageflag2->isChecked());
        QVERIFY(w->subpageflag->isEnabled());
        QVERIFY(!w->DBMRLpage->isEnabled());
        QVERIFY(w->subpageRL2->isEnabled());
        // The apply button is still off, so filling the widgets from the row was not taken for an
        // edit by the user.
        QVERIFY(!w->Btn_do->isEnabled());
        QCOMPARE(w->record().name, QString("甲"));
        // Showing a rule writes nothing.
        QCOMPARE(cell("configs", 10).toString().contains("mine"), true);
    }

    void withoutRulesTheTabsAreOff()
    {
        // The remembered id 10 no longer exists. The window still has to open and report initok(),
        // with its tabs off until there is a rule to edit. The groups stay, since only rule_c is
        // emptied.
        run(db(), {"delete from rule_c"});
        auto w = make(10);
        QVERIFY(w->initok());
        QVERIFY(!w->PageControl1->isEnabled());
        // additem() puts the new rule into the selected group, so one is chosen first.
        w->T_cj->setCurrentItem(node(*w, "新闻"));
        w->additem();
        QVERIFY(w->PageControl1->isEnabled());
        QCOMPARE(w->DBname->text(), QString("新建项"));
    }

    void loginAddressTakenFromTheFirstListUrl()
    {
        auto w = make(10);
        w->T_cj->setCurrentItem(node(*w, "乙"));
        QCOMPARE(w->DBURLlogin->toPlainText(), QString(""));
        // Written past the window after it was built. The address still turns up because the
        // editor reads the row when the rule is selected. Rule 11 above has no list address, hence
        // its empty login box.
        run(db(), {"update rule_c set Urllist='http://list.example/a' where id=12"});
        w->T_cj->setCurrentItem(node(*w, "丙"));
        QCOMPARE(w->DBURLlogin->toPlainText(), QString("http://list.example/a"));
        // Nothing was typed, yet applying stores the address: the value taken over from the list
        // is a pending edit and not mere display.
        w->Btn_doClick();
        QCOMPARE(cell("URLlogin", 12).toString(), QString("http://list.example/a"));
    }

    void applyStoresTheTypedValues()
    {
        // One field of several widget kinds is changed, namely memo, check box, spin box, radio
        // group and the configs options. A single apply has to carry them all into the row.
        auto w = make(11);
        type(w->DBRLlist, "<div>\n<%content%>");
        w->RzDBCheckBox3->setChecked(true);
        w->isurlencode->setChecked(false);
        w->accessdelay->setValue(7);
        w->dbsort->button(1)->click();
        w->subpageflag->click();
        w->cbcontainheader->setChecked(true);
        // The blanks at both ends are taken off on adding: the configs value compared at the end
        // holds "UA x".
        w->addUseragent("  UA x  ");
        QVERIFY(w->Btn_do->isEnabled());
        w->Btn_doClick();
        QVERIFY(!w->Btn_do->isEnabled());
        QCOMPARE(cell("RLlist", 11).toString(), QString("<div>\r\n<%content%>"));
        QCOMPARE(cell("usessl", 11).toInt(), 1);
        QCOMPARE(cell("isurlencode", 11).toInt(), 0);
        QCOMPARE(cell("accessdelay", 11).toInt(), 7);
        QCOMPARE(cell("sort", 11).toInt(), 1);
        QCOMPARE(cell("subpageflag", 11).toInt(), 1);
        // configs held a JSON array: an object is built from the template.
        QCOMPARE(cell("configs", 11).toString(),
                 QString("{\"syncookies\":false,\"containheader\":true,\"mlistpages\":\"\",\"useragents\":\"UA x\"}"));
    }

    void applyIsAllOrNothing()
    {
        // The database refuses the last column the save writes: nothing of the save is written,
        // and the edits are written by the next save once the database takes them.
        run(db(), {"create trigger refuse before update of configs on rule_c begin select raise(abort,'refused'); end"});
        // The trigger fires only for an update that sets configs, so columns written and committed
        // apart from it would get through. RLlist and usercodepage staying as they were shows that
        // they are taken back together with the refused column.
        auto w = make(11);
        const QVariant codepage = cell("usercodepage", 11);
        type(w->DBRLlist, "<div>");
        w->usercodepage->setText("1252");
        w->Btn_doClick();
        QCOMPARE(cell("RLlist", 11).toString(), QString(""));
        QCOMPARE(cell("usercodepage", 11), codepage);
        run(db(), {"drop trigger refuse"});
        // The failed save did not clear the pending edits: nothing is typed again, and the same
        // two values now reach the row.
        w->Btn_doClick();
        QCOMPARE(cell("RLlist", 11).toString(), QString("<div>"));
        QCOMPARE(cell("usercodepage", 11).toString(), QString("1252"));
    }

    // The database refuses the save (locked by another program, disk full): the user is told,
    // the typed edits stay in the window, and the window and the rule stay until they are
    // written or dropped with 取消.
    void refusedWriteKeepsTheEditsAndSaysSo_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("确定") << "ok";
        QTest::newRow("title bar") << "close";
        QTest::newRow("another rule") << "tree";
        QTest::newRow("应用") << "apply";
    }
    void refusedWriteKeepsTheEditsAndSaysSo()
    {
        QFETCH(QString, leave);
        // This trigger refuses any update of rule_c, whichever columns it sets, so no part of a
        // save can slip through.
        run(db(), {"create trigger refuse before update on rule_c begin select raise(abort,'refused'); end"});
        auto w = make(11);
        // The window has to be on screen: the test tells a refused closing from a successful one
        // by isVisible().
        w->show();
        type(w->DBMemo4, "typed");
        const QString said = testsupport::stderr_of([&] {
            // Two rows call the button handlers, two go through the window's close event and the
            // tree's change of selection. Each of them has to try the save first and react to its
            // failure.
            if (leave == "ok")
                w->Btn_okClick();
            else if (leave == "close")
                w->close();
            else if (leave == "tree")
                w->T_cj->setCurrentItem(node(*w, "甲"));
            else
                w->Btn_doClick();
        });
        QVERIFY2(said.contains("规则保存失败，修改未保存"), qPrintable(said));
        QVERIFY(w->isVisible());
        // For the row that chooses another rule this shows that the tree's selection was put back
        // to the rule that could not be saved.
        QCOMPARE(w->T_cj->currentItem()->text(0), QString("乙"));
        QCOMPARE(w->DBMemo4->toPlainText(), QString("typed"));
        QCOMPARE(cell("RLlisttitle", 11).toString(), QString(""));
        // Once the database takes it, 确定 writes what was typed.
        run(db(), {"drop trigger refuse"});
        w->Btn_okClick();
        QVERIFY(!w->isVisible());
        QCOMPARE(cell("RLlisttitle", 11).toString(), QString("typed"));
    }

    void refusedWriteLetsCancelDropTheEdits()
    {
        run(db(), {"create trigger refuse before update on rule_c begin select raise(abort,'refused'); end"});
        auto w = make(11);
        w->show();
        type(w->DBMemo4, "typed");
        QVERIFY(testsupport::stderr_of([&] { w->Btn_okClick(); }).contains("规则保存失败"));
        QVERIFY(w->isVisible());
        // Cancelling needs no write to rule_c, so it gets out of the window although the database
        // still refuses updates.
        w->Btn_cancel->click();
        QVERIFY(!w->isVisible());
        run(db(), {"drop trigger refuse"});
        QCOMPARE(cell("RLlisttitle", 11).toString(), QString(""));
    }

    void configsKeepsUnknownKeys()
    {
        auto w = make(10);
        w->cbsyncookies->setChecked(false);
        w->Btn_doClick();
        // Known keys are changed where they stand, "mine" passes through untouched, and
        // containheader, which the stored object did not have, is added at the end. Line breaks
        // inside a string are written as the characters themselves: the seed had them as JSON
        // escapes, the text expected here has a real CR LF.
        QCOMPARE(cell("configs", 10).toString(),
                 QString("{\"syncookies\":false,\"mlistpages\":\"[{\\\"name\\\":\\\"二级\\\"}]\",\"useragents\":"
                         "\"UA1\r\nUA2\",\"mine\":{\"k\":[1,2]},\"containheader\":false}"));
    }

    void cancelDropsThePendingEdit()
    {
        auto w = make(11);
        type(w->DBMemo4, "typed");
        w->Btn_cancel->click();
        QVERIFY(!w->isVisible());
        QCOMPARE(cell("RLlisttitle", 11).toString(), QString(""));
        // Cancelling drops the edit but not the place: the rule stays the remembered one both in
        // memory and in the base table, from which a later window can open on it.
        QCOMPARE(rdatabase.reccj, 11);
        QCOMPARE(sql::scalar(db(), "select reccj from base").toInt(), 11);
    }

    void closingStoresTypedTextWithoutChecks()
    {
        auto w = make(11);
        w->show();
        // An empty attribute box is refused when the rule is left through the tree. Closing lets
        // it pass because no check has run yet; a refusal that already stands does hold the
        // window, as failedCheckKeepsTheWindowAndTheRule() shows.
        type(w->urlattr, "");
        type(w->DBMemo4, "kept");
        w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(cell("RLlisttitle", 11).toString(), QString("kept"));
    }

    // Closing with the title bar keeps what the configs column holds as the window shows it (a
    // list page saved with its 保存, a user agent, the cookie option), as it keeps the typed
    // fields; 取消 drops it, and a rule only looked at is not rewritten.
    void closingKeepsTheShownConfigs_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("list page saved") << "listpage" << false;
        QTest::newRow("user agent") << "useragent" << false;
        QTest::newRow("cookie option") << "syncookies" << false;
        QTest::newRow("user agent, 取消") << "useragent" << true;
        QTest::newRow("nothing changed") << "" << false;
    }
    void closingKeepsTheShownConfigs()
    {
        QFETCH(QString, change);
        QFETCH(bool, cancel);
        // Rule 11 keeps a JSON array here. Any save of the configs would turn it into an object,
        // so an unchanged array shows that a rule merely looked at was not written.
        const QString before = cell("configs", 11).toString();
        auto w = make(11);
        w->show();
        if (change == "listpage") {
            w->btn_listpageadd->click();
            w->Mlistfx->setPlainText("<a href=\"<%fileid%>\">");
            // The button of the list page writes into the window's working text only. It is the
            // closing below that carries this text into the configs column.
            w->btn_listpagesave->click();
        } else if (change == "useragent") {
            w->findChild<QPushButton *>("btn_firefox")->click();
        } else if (change == "syncookies") {
            w->cbsyncookies->click();
        }
        if (cancel)
            w->Btn_cancel->click();
        else
            w->close();
        QVERIFY(!w->isVisible());
        const QString after = cell("configs", 11).toString();
        if (change.isEmpty() || cancel) {
            QCOMPARE(after, before);
            return;
        }
        JsonValue o, a;
        QVERIFY2(json_object(after, o), qPrintable(after));
        // The list pages are a JSON text stored as a string inside the configs object, so they
        // take a second parse.
        json_parse(json_text(o, "mlistpages"), a);
        if (change == "listpage")
            QCOMPARE(json_text(a.at(0), "fx"), QString("<a href=\"<%fileid%>\">"));
        else if (change == "useragent")
            QCOMPARE(json_text(o, "useragents"), QString("Mozilla/5.0 (Windows NT 5.1; rv:5.0) Gecko/20100101 Firefox/5.0"));
        else
            QVERIFY(json_bool(o, "syncookies"));
    }

    void okDeletesUnpublishedRowsAfterListChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("left");
        QTest::newRow("nothing changed") << "none" << 2;
        QTest::newRow("extensions typed") << "filetype" << 0;
        QTest::newRow("cookies typed") << "cookies" << 0;
        QTest::newRow("cookies captured with the login browser") << "login" << 2;
        QTest::newRow("downloads switched") << "down" << 0;
        QTest::newRow("delay is no list change") << "delay" << 2;
        QTest::newRow("showing a rule with other downloads") << "browse" << 2;
    }
    void okDeletesUnpublishedRowsAfterListChanges()
    {
        // The row that is changed belongs to rule 11, while the two counted articles lie under
        // different plans. The expected number is thus either 2 or 0, never 1.
        QFETCH(QString, change);
        QFETCH(int, left);
        auto w = make(11);
        if (change == "filetype")
            type(w->DBfiletype, "zip");
        else if (change == "cookies")
            type(w->lgcookies, "a=b");
        else if (change == "login") {
            type(w->DBURLlogin, "http://127.0.0.1:1/login");
            // The browser window is modal and click() returns only after it closes. The timer is
            // queued first and runs inside the dialog's event loop, where it fills in the cookies
            // in place of a real login.
            QTimer::singleShot(0, [] {
                auto *b = qobject_cast<TFrm_webview *>(QApplication::activeModalWidget());
                QVERIFY(b);
                b->Cookieview->setPlainText("sid=42");
                b->btn_ok->click();
            });
            w->btn_login->click();
            // The same memo as in the "cookies" row, but filled by the dialog. Typing "a=b" costs
            // both unpublished rows, while cookies captured this way leave them in place.
            QCOMPARE(w->lgcookies->toPlainText(), QString("sid=42"));
        }
        else if (change == "down") {
            // Downloads need at least one attribute name and rule 11 has none. Without the second
            // line the check would refuse the rule and the window would stay open.
            w->DBdown->setChecked(true);
            type(w->filedownsign, "href");
        } else if (change == "delay")
            w->accessdelay->setValue(3);
        else if (change == "browse") {
            // Rule 10 has downloads on and rule 11 has them off, so this switches the check box
            // twice without the user touching it. Such changes must not count as a change of the
            // lists.
            w->T_cj->setCurrentItem(node(*w, "甲"));
            w->T_cj->setCurrentItem(node(*w, "乙"));
        }
        w->Btn_okClick();
        QVERIFY(!w->isVisible());
        QCOMPARE(unpublished(), left);
        // Published rows always stay.
        QCOMPARE(sql::scalar(DM->FconnData(), "select count(*) from list where postflag=1").toInt(), 1);
    }

    void okRefusesFaultyCollectionPages()
    {
        // The stored page of rule 12 has a name but no item on it, which is what the check
        // refuses.
        auto w = make(12);
        w->show();
        type(w->DBfiletype, "zip");
        QCOMPARE(testsupport::stderr_of([&] { w->Btn_okClick(); }).trimmed(), QString("采集页尚未设置或设置错误"));
        QVERIFY(w->isVisible());
        // Index 3 is the tab 采集页, counted from 0 in the order checked in
        // opensOnTheRememberedRuleAndShowsEveryTab().
        QCOMPARE(w->PageControl1->currentIndex(), 3);
        QCOMPARE(cell("filetype", 12).toString(), QString(""));
        // Typing an extension is a list change, yet both rows are still there: the check of the
        // pages stops the handler before anything is stored or deleted.
        QCOMPARE(unpublished(), 2);
        // Pages set right on their tab count at once: an item put on the page makes it whole.
        w->PageControl1->setCurrentIndex(2);
        // Rule 12 has no data items at all, so one is made and saved first. It gets the name 数据项1
        // and can then be put on the page.
        w->btn_paraadd->click();
        w->btn_parasave->click();
        w->PageControl1->setCurrentIndex(3);
        QCOMPARE(w->pagesname->text(), QString("坏页"));
        w->Litems->setCurrentRow(0);
        w->btn_pages2L->click();
        // Moving the item stored the page's block at once; no apply was needed. The block is the
        // page name in markers with the item names between them.
        QCOMPARE(cell("pagesitem", 12).toString(), QString("<@坏页@>数据项1<@/坏页@>"));
        w->Btn_okClick();
        QVERIFY(!w->isVisible());
        QCOMPARE(cell("filetype", 12).toString(), QString("zip"));
    }

    void failedCheckKeepsTheWindowAndTheRule()
    {
        auto w = make(11);
        w->show();
        // Both memos hold stray blanks and empty lines, so that the test can tell which fields
        // were tidied before the check that fails. The two are tidied to "jpg" and to "x" and "y"
        // on a line each.
        type(w->DBfiletype, "  jpg \n\n");
        type(w->DBfiledownurl, " x \n\n y");
        // Downloads are switched on while filedownsign is empty: this is the fault that the check
        // has to find.
        w->DBdown->setChecked(true);
        QCOMPARE(testsupport::stderr_of([&] { w->Btn_okClick(); }).trimmed(),
                 QString("启用下载时，HTMl文件标记属性名需要至少一个"));
        QVERIFY(w->isVisible());
        // The refusal is remembered in saveok(), and this is what holds the window in the steps
        // below. Index 5 is the tab 文件下载 with the faulty field.
        QVERIFY(!w->saveok());
        QCOMPARE(w->PageControl1->currentIndex(), 5);
        // The earlier steps have tidied their fields already.
        QCOMPARE(w->DBfiletype->toPlainText(), QString("jpg"));
        QCOMPARE(w->DBfiledownurl->toPlainText(), QString("x\ny"));
        // The list change was typed: the unpublished rows go even though the window stays.
        QCOMPARE(unpublished(), 0);
        // 取消 drops the edits but keeps the window while the fault stands.
        w->Btn_cancelClick();
        QVERIFY(w->isVisible());
        w->close();
        QVERIFY(w->isVisible());
        // The edit has been dropped, so the box is off again and the fault is no longer in the
        // fields. The window is held by the refusal on record, not by the values shown.
        QVERIFY(!w->DBdown->isChecked());
        // Leaving the rule saves it first; a failing save keeps it.
        w->DBdown->setChecked(true);
        QCOMPARE(testsupport::stderr_of([&] { w->T_cj->setCurrentItem(node(*w, "甲")); }).trimmed(),
                 QString("启用下载时，HTMl文件标记属性名需要至少一个"));
        QCOMPARE(w->T_cj->currentItem()->text(0), QString("乙"));
        // The refused jump in the tree dropped nothing: the download box is still on and only the
        // attribute name is missing. With it the save passes, and the row gets down 1 and "src".
        type(w->filedownsign, "src");
        w->Btn_okClick();
        QVERIFY(!w->isVisible());
        QCOMPARE(cell("filedownsign", 11).toString(), QString("src"));
        QCOMPARE(cell("down", 11).toInt(), 1);
    }

    void fieldChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tidied");
        // Tidying comes before the check. The outer blanks and the empty line go first, then the
        // dot is refused, and the memo keeps the tidied text for the user to correct.
        QTest::newRow("extension with a dot") << "filetype" << " .jpg\n\n gif " << "扩展名不能含有 * \" | < > : / \\ ? = [ ]  @ % . ' ` 等符号"
                                              << ".jpg\ngif";
        // Extensions are one a line: a list on one line matches no file.
        QTest::newRow("extensions parted by a comma")
            << "filetype" << "jpg,png\ngif" << "扩展名不能含有 * \" | < > : / \\ ? = [ ]  @ % . ' ` 等符号" << "jpg,png\ngif";
        QTest::newRow("extensions good") << "filetype" << "jpg\n  \ngif" << "" << "jpg\ngif";
        // Two lines of blanks are tidied to an empty text, which then counts as no name at all.
        QTest::newRow("attribute names empty") << "urlattr" << " \n " << "HTMl网址标记属性名需要至少一个" << "";
        // Only a blank inside a name is a fault. The trailing line of blanks is removed by the
        // tidying and draws no message of its own.
        QTest::newRow("attribute with a blank") << "filedownsign" << "href\ndata src\n \n" << "属性名不能有空格"
                                                << "href\ndata src";
        QTest::newRow("attribute blank line only") << "filedownsign" << "href\n   \nsrc" << "" << "href\nsrc";
    }
    void fieldChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, tidied);
        auto w = make(11);
        QPlainTextEdit *m = field == "filetype" ? w->DBfiletype : field == "urlattr" ? w->urlattr : w->filedownsign;
        type(m, typed);
        bool ok = true;
        const QString out = testsupport::stderr_of([&] {
            ok = field == "filetype" ? w->filetypeExit() : field == "urlattr" ? w->urlattrExit() : w->filedownsignExit();
        });
        QCOMPARE(out.trimmed(), message);
        // The return value and the message have to agree: a handler that says something returns
        // false, a silent one returns true.
        QCOMPARE(ok, message.isEmpty());
        QCOMPARE(m->toPlainText(), tidied);
    }

    // 确定 runs the same check: a list of extensions on one line keeps the window open on its
    // tab until it is written one a line.
    void okRefusesExtensionsOnOneLine()
    {
        auto w = make(11);
        w->show();
        type(w->DBfiletype, "jpg,png");
        QCOMPARE(testsupport::stderr_of([&] { w->Btn_okClick(); }).trimmed(),
                 QString("扩展名不能含有 * \" | < > : / \\ ? = [ ]  @ % . ' ` 等符号"));
        QVERIFY(w->isVisible());
        QVERIFY(!w->saveok());
        QCOMPARE(w->PageControl1->currentIndex(), 5);
        QCOMPARE(w->DBfiletype->toPlainText(), QString("jpg,png"));
        // The next call runs the check afresh, so correcting the memo is enough; nothing else has
        // to reset the former refusal.
        type(w->DBfiletype, "jpg\npng");
        QVERIFY(testsupport::stderr_of([&] { w->Btn_okClick(); }).trimmed().isEmpty());
        QVERIFY(!w->isVisible());
        QCOMPARE(cell("filetype", 11).toString(), QString("jpg\r\npng"));
    }

    void exitHandlers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("selected");
        QTest::newRow("list URLs trimmed") << "DBMUrllist" << "  http://x/  \n" << "" << "http://x/" << "";
        // The fault is the place where one tag ends and the next begins. The handler selects just
        // these four characters and leaves the text alone.
        QTest::newRow("touching tags") << "DBMemo4" << "<%title%><%content%>" << "规则标记使用错误，请修改"
                                       << "<%title%><%content%>" << "%><%";
        QTest::newRow("area rule kept as typed") << "DBRLlist" << " <div> " << "" << " <div> " << "";
        // The memo is cut at its first line break and then trimmed, so " a " remains from the
        // first line and becomes "a".
        QTest::newRow("one-line memo keeps its first line") << "dbedit4" << " a \nb" << "" << "a" << "";
        // The number boxes differ on purpose in these rows: a faulty start number is reported and
        // ends as 1, a faulty code page is reported and stays as typed, and an increment that is
        // empty or 0 becomes 1 without a word.
        QTest::newRow("start number") << "subpagestart" << "1.5" << "此处必须填写数字" << "1" << "";
        QTest::newRow("start number good") << "subpagestart" << "20" << "" << "20" << "";
        QTest::newRow("code page") << "usercodepage" << "12a" << "自定义CodePage应填写数字" << "12a" << "";
        QTest::newRow("increment emptied") << "subpagestep" << "" << "" << "1" << "";
        QTest::newRow("increment 0") << "subpagestep" << "0" << "" << "1" << "";
        // Far above 2147483647, the largest 32-bit integer, so the increment must not be passed
        // through an int on its way to the row.
        QTest::newRow("increment kept") << "subpagestep" << "999999999999999" << "" << "999999999999999" << "";
    }
    void exitHandlers()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, result);
        QFETCH(QString, selected);
        // Rule 10 has its own code page and logic paging, so the code page and paging number boxes
        // are enabled and take keystrokes.
        auto w = make(10);
        QWidget *f = w->findChild<QWidget *>(field);
        QVERIFY(f);
        auto *m = qobject_cast<QPlainTextEdit *>(f);
        auto *e = qobject_cast<QLineEdit *>(f);
        // Brings the field's tab to the front. The tab is found by the widget tree, so the data
        // rows need not know where a field stands.
        for (int i = 0; i < w->PageControl1->count(); ++i)
            if (w->PageControl1->widget(i)->isAncestorOf(f))
                w->PageControl1->setCurrentIndex(i);
        if (m) {
            type(m, typed);
        } else {
            e->clear();
            // Sent as key events so that a validator or a handler of edited text takes part, which
            // setText() would pass by.
            QTest::keyClicks(e, typed);
        }
        // The window is not shown, so no focus moves and no exit handler runs by itself. The
        // handler of the field is called directly.
        const QString out = testsupport::stderr_of([&] {
            if (field == "dbedit4")
                w->singleMemoExit(m);
            else if (m)
                w->ruleTagExit(m);
            else if (field == "usercodepage")
                w->usercodepageExit();
            else
                w->numberExit(e);
        });
        QCOMPARE(out.trimmed(), message);
        QCOMPARE(m ? m->toPlainText() : e->text(), result);
        if (m)
            QCOMPARE(m->textCursor().selectedText(), selected);
        // Applying stores the field as it stands, even after a message: touching tags and the code
        // page "12a" are expected in the row just as they are in the widget.
        w->Btn_doClick();
        // Four memos have names that differ from their columns; for the remaining fields the
        // widget's name is the column's name.
        const QString column = field == "DBMUrllist" ? "Urllist" : field == "DBMemo4" ? "RLlisttitle"
                             : field == "DBRLlist"   ? "RLlist"
                             : field == "dbedit4"    ? "Urlfile"
                                                     : field;
        QCOMPARE(cell(column, 10).toString(), result);
    }

    void buttonsOfTheAccessAndBasicTabs()
    {
        auto w = make(10);
        w->usercodepage->setText("65001");
        QCOMPARE(testsupport::stderr_of([&] { w->btn_codepagetest->click(); }).trimmed(), QString("编码(codepage)值可用"));
        w->usercodepage->setText("77777");
        QCOMPARE(testsupport::stderr_of([&] { w->btn_codepagetest->click(); }).trimmed(),
                 QString("无效的编码值(codepage)"));
        // The code page edit shows only for the user's own code page.
        w->charset->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which stands for a choice by the user, so
        // the signal is sent by hand to make the panel follow.
        emit w->charset->activated(1);
        QVERIFY(!w->codepagepanel->isVisibleTo(w.get()));
        // An address that is only a scheme is refused before the browser window opens. If it did
        // open, the click would block, since no timer is waiting here to close it.
        type(w->DBURLlogin, "http://");
        QCOMPARE(testsupport::stderr_of([&] { w->btn_login->click(); }).trimmed(), QString("请填写正确登录网址"));
        w->findChild<QPushButton *>("btn_opera")->click();
        // The agent of blanks is not added: the rule comes with two agents, the button adds one,
        // and the count stays at three.
        w->addUseragent("   ");
        w->useragentsExit();
        QCOMPARE(w->useragents->count(), 3);
        QCOMPARE(w->useragents->item(2)->text(), QString("Opera/9.80 (Windows NT 5.1; U; zh-cn) Presto/2.9.168 Version/11.50"));
        w->findChild<QToolButton *>("Image19")->click();
        QVERIFY(helpwindow());
        QCOMPARE(helpwindow()->Headp->text(), QString("帮助：采集配置-Cookies"));
        // Help paragraphs start with two ideographic spaces. They are written as escapes because
        // they can hardly be told from ordinary blanks in the source.
        QVERIFY(helpwindow()->info->toPlainText().startsWith(QString::fromUtf16(u"\u3000\u3000Cookies")));
        QVERIFY(helpwindow()->isVisible());
        w->Btn_cancelClick();
        // Leaving the editor takes the help window with it. Whether it is deleted or just hidden
        // is left open here.
        QVERIFY(!helpwindow() || !helpwindow()->isVisible());
    }

    // A change typed into the code page or a paging number enables 应用, which then stores it.
    void typingInABoxEnablesApply_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("stored");
        // One digit 5 is added to what the box shows: 1234 becomes 12345, the empty start number
        // becomes 5, and the increment 1 becomes 15.
        QTest::newRow("自定义CodePage") << "usercodepage" << "12345";
        QTest::newRow("起始编号") << "subpagestart" << "5";
        QTest::newRow("分页增量") << "subpagestep" << "15";
    }
    void typingInABoxEnablesApply()
    {
        QFETCH(QString, box);
        QFETCH(QString, stored);
        auto w = make(10);
        auto *e = w->findChild<QLineEdit *>(box);
        QVERIFY(e && e->isEnabled());
        QVERIFY(!w->Btn_do->isEnabled());
        e->setFocus();
        // The caret goes to the end without selecting, so the digit is appended instead of
        // replacing the number.
        e->end(false);
        QTest::keyClicks(e, "5");
        QVERIFY(w->Btn_do->isEnabled());
        w->Btn_do->click();
        QCOMPARE(cell(box, 10).toString(), stored);
    }

    void pagingModeSwitches()
    {
        auto w = make(10);
        w->subpagetabs->setCurrentIndex(1);
        QVERIFY(!w->RzDBNumericEdit1->isEnabled());
        // The rule starts in mode 2. Both check boxes stand for one number in the column
        // subpageflag, so ticking this one has to clear the other.
        w->subpageflag->click();
        QVERIFY(w->RzDBNumericEdit1->isEnabled());
        QVERIFY(!w->subpageflag2->isChecked());
        // value() already gives the new mode, while the row gets it only with Btn_doClick() at the
        // end.
        QCOMPARE(w->value("subpageflag").toInt(), 1);
        w->subpagetabs->setCurrentIndex(0);
        QVERIFY(!w->subpageRL2->isEnabled());
        QVERIFY(w->subpageflag2->isEnabled());
        w->Btn_doClick();
        QCOMPARE(cell("subpageflag", 10).toInt(), 1);
    }

    void rename_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blanks") << "甲" << "  " << "名称不能为空" << "甲";
        QTest::newRow("refused character") << "甲" << "a%b" << "名称不能含有“< > [ ] = / @ %”等符号" << "甲";
        // 丙 lies in another group than 甲, so rule names have to be unique across groups and not
        // merely within one.
        QTest::newRow("another rule's name") << "甲" << "丙" << "名称不能重复" << "甲";
        // The apostrophe has to survive the way into an SQL statement, where it would end a string
        // literal if it were pasted in unescaped.
        QTest::newRow("quote kept, blanks trimmed") << "甲" << " it's " << "" << "it's";
        QTest::newRow("group taken") << "新闻" << "博客" << "名称不能重复" << "新闻";
        QTest::newRow("group name of another kind, double quote") << "新闻" << "中间组\"" << "" << "中间组\"";
    }
    void rename()
    {
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        auto w = make(10);
        QTreeWidgetItem *n = node(*w, caption);
        // The handler gets the typed text before it is accepted. On a refusal the node keeps its
        // old caption, and only an accepted name reaches both the node and the database.
        const QString out = testsupport::stderr_of([&] { w->T_cjEdited(n, typed); });
        QCOMPARE(out.trimmed(), message);
        QCOMPARE(n->text(0), shown);
        // A node with a parent is a rule, and a top-level node is a group. 甲 is also the rule on
        // show, so the name field of the first tab has to follow.
        if (n->parent()) {
            QCOMPARE(cell("name", 10).toString(), shown);
            QCOMPARE(w->DBname->text(), shown);
        } else {
            QCOMPARE(sql::scalar(db(), "select g_name from glist where g_id=1").toString(), shown);
        }
    }

    void treeCommands()
    {
        auto w = make(10);
        QTreeWidgetItem *group = node(*w, "新闻");
        // The menu is prepared for the node it would open on: a group offers no copying or
        // exporting, and this one cannot be deleted because it still holds rules.
        w->PM_TcjPopup(group);
        QVERIFY(!w->CopyI->isVisible());
        QVERIFY(!w->Del->isEnabled());
        QVERIFY(!w->ruleo->isEnabled());
        QVERIFY(w->Rename->isEnabled());
        // A null node stands for the empty part of the tree. Adding is still offered there, but
        // there is nothing to delete or rename.
        w->PM_TcjPopup(nullptr);
        QVERIFY(w->AddI->isEnabled());
        QVERIFY(!w->Del->isEnabled());
        QVERIFY(!w->Rename->isEnabled());
        w->PM_TcjPopup(node(*w, "甲"));
        QVERIFY(w->CopyI->isVisible());
        QVERIFY(w->Del->isEnabled() && w->ruleo->isEnabled());

        // A rule dropped on another rule moves into that rule's group.
        w->T_cjDragDrop(node(*w, "丙"), node(*w, "乙"));
        QCOMPARE(cell("g_id", 12).toInt(), 1);
        QCOMPARE(node(*w, "丙")->parent(), group);
        // 博客 has just lost its only rule to the other group, so as an empty group it may now be
        // deleted.
        w->PM_TcjPopup(node(*w, "博客"));
        QVERIFY(w->Del->isEnabled());

        w->T_cj->setCurrentItem(node(*w, "甲"));
        // The menu entry is tried for its question alone; the rule is then deleted by calling
        // deletenode() directly.
        QCOMPARE(testsupport::stderr_of([&] { w->Del->trigger(); }).trimmed(), QString("是否要删除？"));
        w->deletenode();
        QCOMPARE(sql::scalar(db(), "select count(*) from rule_c where id=10").toInt(), 0);
        QVERIFY(!node(*w, "甲"));
        w->T_cj->setCurrentItem(group);
        // The group still holds 乙 and 丙. deletenode() makes this check itself, so the rule does
        // not hang on the menu entry being greyed out.
        QCOMPARE(testsupport::stderr_of([&] { w->deletenode(); }).trimmed(), QString("该分组非空，不能删除"));

        // A new rule lands in the selected group and is shown.
        w->T_cj->setCurrentItem(node(*w, "乙"));
        w->additem();
        QCOMPARE(w->DBname->text(), QString("新建项"));
        QCOMPARE(sql::scalar(db(), "select g_id from rule_c where name='新建项'").toInt(), 1);
        // A new rule names the link and picture attributes; with the box emptied it cannot be
        // left before it names one again.
        QCOMPARE(w->urlattr->toPlainText(), QString("href\nsrc"));
        type(w->urlattr, "");
        QCOMPARE(testsupport::stderr_of([&] { w->T_cj->setCurrentItem(nullptr); }).trimmed(),
                 QString("HTMl网址标记属性名需要至少一个"));
        QCOMPARE(w->T_cj->currentItem()->text(0), QString("新建项"));
        type(w->urlattr, "href");
        w->T_cj->setCurrentItem(nullptr);
        // With nothing selected the command ends at its message. No dialog opens, so no timer is
        // needed.
        QCOMPARE(testsupport::stderr_of([&] { w->importrule(); }).trimmed(), QString("请选择规则"));
    }

    // A right click on another node while the shown rule cannot be left (a refused check) opens
    // no menu: its commands (删除, 复制规则, 重命名 ...) would act on the rule still selected,
    // not on the node clicked.
    void contextMenuOnANodeThatCannotBeSelected()
    {
        auto w = make(11);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // An item has a place on screen only while its group is open. Without expanding the tree,
        // visualItemRect() would give an empty rectangle and the click would hit no node.
        w->T_cj->expandAll();
        type(w->urlattr, "");
        QTreeWidgetItem *other = node(*w, "丙");
        const QPoint at = w->T_cj->visualItemRect(other).center();
        // The signal is sent as the tree would send it for a right click, with a point inside the
        // other rule. The handler tries to select that rule first, which runs the check of the
        // rule on show.
        QCOMPARE(testsupport::stderr_of([&] { emit w->T_cj->customContextMenuRequested(at); }).trimmed(),
                 QString("HTMl网址标记属性名需要至少一个"));
        QCOMPARE(w->T_cj->currentItem()->text(0), QString("乙"));
        QVERIFY(!w->PM_Tcj->isVisible());
        // Once the rule can be left, the menu opens on the node clicked.
        type(w->urlattr, "href");
        emit w->T_cj->customContextMenuRequested(at);
        QCOMPARE(w->T_cj->currentItem(), other);
        QVERIFY(w->PM_Tcj->isVisible());
        QVERIFY(w->CopyI->isVisible() && w->Del->isEnabled());
        // The menu was opened without blocking and would otherwise stay open as a popup when the
        // window is destroyed.
        w->PM_Tcj->hide();
    }

    // 导入... beside the rule being edited: the import lands as its own rule, the rule being
    // left is saved first, and a rule that cannot be left (a refused check) keeps what the user
    // typed; an import over the shown rule shows the imported values.
    void importBesideTheShownRule_data()
    {
        QTest::addColumn<bool>("refused"); // the shown rule fails its check
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("new rule, shown rule saved first") << false << false;
        QTest::newRow("new rule, shown rule cannot be left") << true << false;
        QTest::newRow("over the shown rule") << false << true;
    }
    void importBesideTheShownRule()
    {
        QFETCH(bool, refused);
        QFETCH(bool, overwrite);
        // The export text is made while the row says "imported", and the row is then emptied
        // again. Later a single row with that text shows that the import put it there.
        run(db(), {"update rule_c set RLlisttitle='imported' where id=12"});
        const QString text = rule_totext("cj", "12");
        run(db(), {"update rule_c set RLlisttitle='' where id=12"});
        auto w = make(overwrite ? 12 : 11);
        w->show();
        type(w->DBMemo4, "typed");
        // Rule 11 has no attribute name for files, so switching downloads on makes it fail its
        // check, and it cannot be left.
        if (refused)
            w->DBdown->setChecked(true);
        // Answers the question whether an existing rule shall be overwritten. With yes the import
        // goes into 丙 itself, with no it becomes a new rule named 丙(1).
        set_unattended_answer(overwrite);
        QTimer::singleShot(0, [text] {
            auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget());
            QVERIFY(io);
            io->Mcontent->setPlainText(text);
            io->btn_IOdo->click();
        });
        testsupport::stderr_of([&] { w->rulei->trigger(); });
        // The answer is shared by the whole process and has to be taken back, or later tests would
        // agree to their questions.
        set_unattended_answer(false);
        const QString shown = overwrite ? "丙" : refused ? "乙" : "丙(1)";
        QCOMPARE(w->T_cj->currentItem()->text(0), shown);
        QCOMPARE(w->DBname->text(), shown);
        QCOMPARE(w->DBMemo4->toPlainText(), QString(overwrite ? "imported" : refused ? "typed" : "imported"));
        QCOMPARE(w->DBdown->isChecked(), refused);
        // This holds for the refused row too: the import is stored as its own rule even when the
        // editor cannot move on to show it.
        QCOMPARE(sql::scalar(db(), "select count(*) from rule_c where RLlisttitle='imported'").toInt(), 1);
        if (!refused && !overwrite)
            QCOMPARE(cell("RLlisttitle", 11).toString(), QString("typed"));
    }

    // 导出... writes out the rule as the window shows it: the bound fields and what the configs
    // column keeps (user agents, the header option, the multi-level list pages) included; a
    // rule that cannot be saved is not exported, and its check says why.
    void exportHoldsTheShownEdits_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("saved first") << false;
        QTest::newRow("refused check") << true;
    }
    void exportHoldsTheShownEdits()
    {
        QFETCH(bool, refused);
        auto w = make(11);
        w->show();
        // The changes are spread over the places an export has to gather: a user agent, the header
        // option and a list page from the configs, and a memo bound to its own column.
        w->findChild<QPushButton *>("btn_chrome")->click();
        w->cbcontainheader->setChecked(true);
        w->btn_listpageadd->click();
        type(w->DBRLlist, "<ul><%content%></ul>");
        if (refused)
            type(w->urlattr, "");
        QString shown;
        bool opened = false;
        // Captures by reference, since the dialog runs while this test function is still active.
        // Reading the text and closing both happen inside the dialog's event loop.
        QTimer::singleShot(0, this, [&] {
            if (auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget())) {
                opened = true;
                shown = io->Mcontent->toPlainText();
                io->close();
            }
        });
        const QString out = testsupport::stderr_of([&] { w->ruleo->trigger(); });
        // With a refused check no dialog opens and the timer is still waiting. It has to fire now,
        // while the variables it refers to exist and no modal window is there for it to find.
        QCoreApplication::processEvents();
        QCOMPARE(opened, !refused);
        if (refused) {
            QCOMPARE(out.trimmed(), QString("HTMl网址标记属性名需要至少一个"));
            QCOMPARE(w->DBRLlist->toPlainText(), QString("<ul><%content%></ul>"));
            return;
        }
        const QString configs = cell("configs", 11).toString();
        // The JSON writer puts a backslash before a slash, so the stored agent reads differently
        // from the text in the list.
        QVERIFY2(configs.contains("Chrome\\/12.0.742.122") && configs.contains("新列表页1") &&
                     configs.contains("\"containheader\":true"),
                 qPrintable(configs));
        // Takes one section out of the export text: a line with the name in brackets, base64 text
        // broken into lines, and the closing line. The three extra characters are the two brackets
        // and the line feed, so for "rllist" the content starts 9 characters after the opening
        // bracket. A missing section gives "-", which no expected value equals.
        auto section = [&shown](const QString &name) {
            const qsizetype at = shown.indexOf("[" + name + "]\n");
            const qsizetype from = at + name.size() + 3, end = shown.indexOf("\n[/" + name + "]", from);
            return at < 0 || end < 0 ? QString("-") : base64_decode(shown.mid(from, end - from).remove('\n'));
        };
        QCOMPARE(section("configs"), configs);
        QCOMPARE(section("rllist"), QString("<ul><%content%></ul>"));
    }

    // Enter in a box ends the typing there: it presses none of the window's buttons (no new
    // rule, no closing, no save of another section).
    void enterInABoxPressesNoButton_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::newRow("自定义CodePage") << "usercodepage" << "936";
        QTest::newRow("数据项名称") << "itemname" << "by";
        QTest::newRow("页面名称") << "pagesname" << "p2";
        QTest::newRow("多层列表页面名称") << "Mlistname" << "m2";
        QTest::newRow("起始编号") << "subpagestart" << "2";
    }
    void enterInABoxPressesNoButton()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        withItems();
        // These make two of the boxes reachable on rule 11: its own code page shows the code page
        // box, and one stored list page gives the name box something to edit.
        run(db(), {"update rule_c set charset=1 where id=11",
                   "update rule_c set configs='{\"mlistpages\":\"[{\\\"name\\\":\\\"二级\\\"}]\"}' where id=11"});
        auto w = make(11);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *e = w->findChild<QLineEdit *>(box);
        QVERIFY(e);
        // The names of the fixed items are locked, so the user's own item has to be selected
        // before its name can be typed.
        if (box == "itemname")
            w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        for (int i = 0; i < w->PageControl1->count(); ++i)
            if (w->PageControl1->widget(i)->isAncestorOf(e))
                w->PageControl1->setCurrentIndex(i);
        if (box == "Mlistname") {
            w->findChild<QTabWidget *>("listtabs")->setCurrentIndex(1);
            w->Llistpages->setCurrentRow(0);
        }
        if (box == "subpagestart")
            w->subpagetabs->setCurrentIndex(0);
        // Key events sent to a hidden or disabled box would do nothing, and the test would pass
        // without having tried anything.
        QVERIFY(e->isVisible() && e->isEnabled());
        const int rules = sql::scalar(db(), "select count(*) from rule_c").toInt();
        // Watches for dialogs from here on, as a button pressed by Enter might open one.
        const testsupport::ModalRejecter boxes(w.get());
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, typed);
        // Only the Enter key is inside the capture, so a message caused by typing the name does
        // not count.
        const QString out = testsupport::stderr_of([&] { QTest::keyClick(e, Qt::Key_Return); });
        // Gives queued clicks and timers time to run before the absence of any effect is checked.
        QTest::qWait(60);
        QVERIFY2(out.trimmed().isEmpty(), qPrintable(out));
        QVERIFY(!boxes.seen());
        QVERIFY(w->isVisible());
        QCOMPARE(sql::scalar(db(), "select count(*) from rule_c").toInt(), rules);
        QCOMPARE(w->T_cj->currentItem()->text(0), QString("乙"));
        QCOMPARE(e->text(), typed);
    }

    // Rule 11 with the four fixed items and one of the user's own, on one page.
    void withItems(const QString &own = "作者", const QString &flags = "")
    {
        QString e;
        QVERIFY2(sql::exec(db(),
                           "update rule_c set userparaname=:n, userpararule=:r, userparaflag=:f, pagesname='正文页', "
                           "pagesitem=:pi, zhengliname=:z where id=11",
                           {{":n", "标题\r\n正文\r\n缩略图\r\n文章网址\r\n" + own},
                            {":r", "<@正文@><div><%content%></div><@/正文@>\r\n<@" + own + "@>by <%content%><@/" + own + "@>"},
                            {":f", flags.isEmpty() ? QString() : "<@" + own + "@>" + flags + "<@/" + own + "@>"},
                            {":pi", "<@正文页@>标题\r\n正文\r\n" + own + "<@/正文页@>"},
                            {":z", "去广告\r\n去链接"}},
                           &e),
                 qPrintable(e));
    }
    // Gives -1 for a name that is not in the list, and setCurrentRow(-1) then leaves no item
    // selected. A mistyped name therefore shows up as a missing selection further on.
    static int itemrow(TFrm_pz_cj &w, const QString &name)
    {
        for (int i = 0; i < w.userparalist->count(); ++i)
            if (w.userparalist->item(i)->text() == name)
                return i;
        return -1;
    }

    void itemSaveWritesTheFlagList_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("flags");
        // Sixteen fields parted by commas: global, down, file address, first cleanup group, fake,
        // extension, issp, trim, null, decode, separator in quotes, referer, length, py, letter
        // case and second cleanup group. A ticked box is -1 and an open one 0. With no group
        // chosen the fourth field is a blank and the last one is empty.
        QTest::newRow("every option off") << "" << "0,0,0, ,0,,0,0,0,0,\"\",0,0,0,0,";
        QTest::newRow("options of the value")
            << "global trim null decode py len case2 glz hzl"
            << "-1,0,0,去广告,0,,0,-1,-1,-1,\"\",0,30,-1,2,去链接";
        QTest::newRow("file address") << "isurl ext split referer" << "0,0,-1, ,0,jpg,0,0,0,0,\"; \",-1,0,0,0,";
        // The separator itself holds commas. Its quotes are what keeps it one field, so that the
        // referer and the length 30 behind it stay in their places.
        QTest::newRow("separator with commas") << "isurl ext comma referer len"
                                               << "0,0,-1, ,0,jpg,0,0,0,0,\", ,\",-1,30,0,0,";
        // The file address is ticked first and rewriting after it, which unticks the address: the
        // third field is 0 although the box was clicked.
        QTest::newRow("file address cleared by rewriting") << "isurl fake down"
                                                          << "0,-1,0, ,-1,,0,0,0,0,\"\",0,0,0,0,";
    }
    void itemSaveWritesTheFlagList()
    {
        QFETCH(QString, setup);
        QFETCH(QString, flags);
        withItems();
        auto w = make(11);
        w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        const QStringList s = setup.split(' ', Qt::SkipEmptyParts);
        // Clicks a box only if the row names it. The order of the calls below counts, since some
        // boxes clear others: itemfake has to come after itemisurl for the last data row to hold.
        auto tick = [&](const char *key, QCheckBox *b) {
            if (s.contains(key))
                b->click();
        };
        tick("global", w->itemglobal);
        tick("trim", w->itemtrim);
        tick("null", w->itemnull);
        tick("decode", w->itemdecode);
        tick("referer", w->itemreferer);
        tick("isurl", w->itemisurl);
        tick("py", w->itempy);
        tick("fake", w->itemfake);
        tick("down", w->itemdown);
        if (s.contains("len"))
            w->itemlen->setValue(30);
        if (s.contains("case2"))
            w->itemcharcase->button(2)->click();
        if (s.contains("glz"))
            w->itemglz->setCurrentIndex(1);
        if (s.contains("hzl"))
            w->itemhzl->setCurrentIndex(2);
        if (s.contains("ext"))
            w->itemextname->setText("jpg");
        if (s.contains("split"))
            w->itemsplitcode->setText("; ");
        if (s.contains("comma"))
            w->itemsplitcode->setText(", ,");
        w->btn_parasave->click();
        QCOMPARE(cell("userparaflag", 11).toString(), "<@作者@>" + flags + "<@/作者@>");
        // Loading the item again shows what was stored.
        w->userparalist->setCurrentRow(0);
        w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        // The row changed to the first item and back, so the widgets were filled anew from the
        // stored list. Saving them untouched has to give the same text, which shows that reading
        // and writing agree field by field.
        w->btn_parasave->click();
        QCOMPARE(cell("userparaflag", 11).toString(), "<@作者@>" + flags + "<@/作者@>");
    }

    // A stored extension meets the check of a typed one, with the same message; the edit is
    // emptied.
    void itemExtensionCheckedOnLoad_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("message");
        QTest::newRow("percent") << "j%g" << "扩展名不能含有 * \" | < > : / \\ ? . [ ] = @ % ' 等符号";
        QTest::newRow("dot") << ".jpg" << "扩展名不能含有 * \" | < > : / \\ ? . [ ] = @ % ' 等符号";
        QTest::newRow("plain") << "jpg" << "";
    }
    void itemExtensionCheckedOnLoad()
    {
        QFETCH(QString, extension);
        QFETCH(QString, message);
        // The third field, -1, makes the item a file address, and the sixth carries the extension
        // under test past the checks of the edit box.
        withItems("作者", "0,0,-1, ,0," + extension + ",0,0,0,0,\"\",0,0,0,0,");
        auto w = make(11);
        QCOMPARE(testsupport::stderr_of([&] { w->userparalist->setCurrentRow(itemrow(*w, "作者")); }).trimmed(),
                 message);
        QCOMPARE(w->itemextname->text(), message.isEmpty() ? extension : QString());
    }

    void itemLoadReadsShortAndOldFlagLists_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("on"); // the boxes ticked after loading
        QTest::addColumn<int>("len");
        // "True" counts as ticked just like -1 and 1. The seventh field sets itemissp, but the
        // eighth, the trim option, is passed over although it is -1: a list this short is read
        // without it.
        QTest::newRow("eight fields: trim and null stay off") << "True,0,0, ,0,,-1,-1" << "itemglobal itemissp" << 0;
        // Three fields are too few to be read at all, so the boxes stay at their defaults even
        // though each field says 1.
        QTest::newRow("three fields: all defaults") << "1,1,1" << "" << 0;
        // The third field ticks the file address and the fifth the rewriting, and the two exclude
        // each other. On loading the rewriting wins, as it does when it is clicked last.
        QTest::newRow("stored rewriting clears the file address")
            << "0,0,1, ,-1,jpg,0,0,0,0,\"\",0,7,1,1," << "itemfake itempy" << 7;
        // Here the file address stands without rewriting and clears the pinyin option, although
        // its field is -1. A length that is no number reads as 0, and the 5 in the second field
        // does not leave itemdown ticked.
        QTest::newRow("file address clears pinyin") << "0,5,-1, ,0,jpg,0,0,0,0,\";\",0,x,-1,9," << "itemisurl" << 0;
    }
    void itemLoadReadsShortAndOldFlagLists()
    {
        QFETCH(QString, flags);
        QFETCH(QString, on);
        QFETCH(int, len);
        withItems("作者", flags);
        auto w = make(11);
        w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        QStringList ticked;
        // The names are joined in the order of this list, so the expected texts in the data have
        // to follow it.
        for (QCheckBox *b : {w->itemglobal, w->itemfake, w->itemissp, w->itemtrim, w->itemnull, w->itemdecode,
                             w->itempy, w->itemdown, w->itemreferer, w->itemisurl})
            if (b->isChecked())
                ticked << b->objectName();
        QCOMPARE(ticked.join(' '), on);
        QCOMPARE(w->itemlen->value(), len);
        QCOMPARE(w->itemextname->isEnabled(), w->itemisurl->isChecked());
        QCOMPARE(w->itemrule->toPlainText(), QString("by <%content%>"));
    }

    // A separator is stored so that the item shows it again as typed, with the options after it
    // untouched, and the article reads the same separator.
    void itemSeparatorReadsBackAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        // These separators contain the very characters that frame the field. The two after them
        // look like a switched-off or ticked option, and the last but one would end the item's
        // block early if it were stored as it is.
        QTest::newRow("quote, comma, quote") << "\",\"";
        QTest::newRow("quote and comma inside") << "a\",b";
        QTest::newRow("a lone quote") << "\"";
        QTest::newRow("the word 0") << "0";
        QTest::newRow("the word -1") << "-1";
        QTest::newRow("the item's own end marker") << "<@/作者@>";
        QTest::newRow("a plain separator") << "<br>";
    }
    void itemSeparatorReadsBackAsTyped()
    {
        QFETCH(QString, typed);
        withItems();
        auto w = make(11);
        w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        w->itemisurl->click();
        w->itemreferer->click();
        // The referer and the length come after the separator in the stored list. If the separator
        // were cut wrongly, their fields would shift and they would read back changed.
        w->itemlen->setValue(30);
        w->itemsplitcode->setText(typed);
        w->btn_parasave->click();
        w->userparalist->setCurrentRow(0);
        w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        QCOMPARE(w->itemsplitcode->text(), typed);
        QVERIFY(w->itemreferer->isChecked());
        QCOMPARE(w->itemlen->value(), 30);
        // The second reader of the same list, the one that fills a TRParaItem. It has to agree
        // with the editor on the separator and on the fields behind it.
        TRParaItem read;
        itemflags_read(section_get("作者", cell("userparaflag", 11).toString()), read);
        QCOMPARE(read.splitcode, typed);
        QVERIFY(read.noreferer);
        QCOMPARE(read.cutlen, 30);
        QCOMPARE(section_get("作者", cell("userpararule", 11).toString()), QString("by <%content%>"));
    }

    void itemSaveMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stored");
        QTest::newRow("empty name") << "  " << "x" << "采集项名称不能为空" << false;
        QTest::newRow("name of another item, other case") << "标题" << "x" << "采集项名称重复，请修改" << false;
        QTest::newRow("touching tags") << "作者" << "<%content%><%var%>" << "数据项采集规则标记使用错误，请修改" << false;
        // Markers of the item list would end the item's block early and open another item's.
        QTest::newRow("block markers") << "作者" << "by <%content%><@/作者@><@正文@>x" << "数据项采集规则标记使用错误，请修改"
                                       << false;
        // The text is stored and a message still comes, because an item that is on no page would
        // not be collected until it is placed on one.
        QTest::newRow("not on a page: stored all the same") << "日期" << "<%content%>"
                                                             << "“日期”尚未关联采集页，请前往设置" << true;
        QTest::newRow("on a page") << "作者" << "<%content%>" << "" << true;
    }
    void itemSaveMessages()
    {
        QFETCH(QString, name);
        QFETCH(QString, rule);
        QFETCH(QString, message);
        QFETCH(bool, stored);
        withItems();
        auto w = make(11);
        w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        w->itemname->setText(name);
        w->itemrule->setPlainText(rule);
        QCOMPARE(testsupport::stderr_of([&] { w->userparasave(); }).trimmed(), message);
        // saveok() is false after any message, the reminder about the missing page included,
        // although the item itself was stored in that case.
        QCOMPARE(w->saveok(), message.isEmpty());
        const QString rules = cell("userpararule", 11).toString();
        QCOMPARE(rules.contains("<@" + name.trimmed() + "@>" + rule + "<@/"), stored);
        // The count is 2 for 正文 and the renamed item. A third block would be the leftover of the
        // old name.
        if (stored) {
            // A renamed item leaves no block under its old name; the name list follows.
            QCOMPARE(rules.count("<@/"), 2);
            QCOMPARE(cell("userparaname", 11).toString(), "标题\r\n正文\r\n缩略图\r\n文章网址\r\n" + name);
        }
        if (message.contains("尚未关联"))
            QCOMPARE(w->PageControl1->currentIndex(), 3);
        if (message.isEmpty())
            return;
        // 取消 keeps the window open while the refusal stands, and says why.
        w->show();
        // The refusal on record is repeated word for word, so the user learns what holds the
        // window.
        QCOMPARE(testsupport::stderr_of([&] { w->Btn_cancel->click(); }).trimmed(), message);
        QVERIFY(w->isVisible());
    }

    void fixedItemsAreLocked_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("enabled"); // name rule global issp fake py
        QTest::newRow("文章网址") << "文章网址" << "000000";
        QTest::newRow("正文") << "正文" << "011111";
        // One digit for each widget in the order name, rule, global, issp, fake, py. For 缩略图 the
        // pattern 010011 leaves the rule, the rewriting and the pinyin option open and locks the
        // rest.
        QTest::newRow("缩略图") << "缩略图" << "010011";
        QTest::newRow("own item") << "作者" << "111111";
    }
    void fixedItemsAreLocked()
    {
        QFETCH(QString, item);
        QFETCH(QString, enabled);
        withItems();
        auto w = make(11);
        w->userparalist->setCurrentRow(itemrow(*w, item));
        QString got;
        for (QWidget *c : std::initializer_list<QWidget *>{w->itemname, w->itemrule, w->itemglobal, w->itemissp,
                                                          w->itemfake, w->itempy})
            got += c->isEnabled() ? '1' : '0';
        QCOMPARE(got, enabled);
    }

    void addAndDeleteItems()
    {
        // The name holds a lone opening parenthesis, which is an error in a regular expression. It
        // has to be taken literally wherever blocks are looked up by name.
        withItems("a(b");
        auto w = make(11);
        w->btn_paraadd->click();
        QCOMPARE(w->userparalist->currentItem()->text(), QString("数据项1"));
        QCOMPARE(w->itemname->text(), QString("数据项1"));
        w->btn_parasave->click();
        QCOMPARE(cell("userparaname", 11).toString(), QString("标题\r\n正文\r\n缩略图\r\n文章网址\r\na(b\r\n数据项1"));
        // Blocks are found ignoring case, so a name differing only in case is taken.
        w->itemname->setText("A(B");
        QCOMPARE(testsupport::stderr_of([&] { w->userparasave(); }).trimmed(), QString("采集项名称重复，请修改"));
        // The old name is put back because the refused one would be checked again as soon as the
        // item is left.
        w->itemname->setText("数据项1");
        // Nothing but fixed items ticked: nothing goes.
        w->userparalist->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(testsupport::stderr_of([&] { w->btn_paradel->click(); }).trimmed(),
                 QString("没有勾选要删除的采集项；缩略图、标题、正文、文章网址等项不能删除"));
        QCOMPARE(w->userparalist->count(), 6);
        // Entry 4 is the first one behind the four fixed items. Entry 0 is still ticked as well,
        // and the deletion passes over it without a message because there is now something to
        // delete.
        w->userparalist->item(4)->setCheckState(Qt::Checked);
        QVERIFY(w->btn_paradel->isEnabled());
        w->btn_paradel->click();
        QCOMPARE(cell("userparaname", 11).toString(), QString("标题\r\n正文\r\n缩略图\r\n文章网址\r\n数据项1"));
        // The deleted block leaves its line empty between the other two. The new item was saved
        // without a rule, so its block is there with nothing in it.
        QCOMPARE(cell("userpararule", 11).toString(), QString("<@正文@><div><%content%></div><@/正文@>\r\n\r\n<@数据项1@><@/数据项1@>"));
        QVERIFY(!cell("userparaflag", 11).toString().contains("a(b"));
        QCOMPARE(w->userparalist->count(), 5);
    }

    void pageSaveMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << " " << "页面名称不能为空";
        // The limit counts characters: 20 of them pass although each is a Chinese character, and
        // 21 do not.
        QTest::newRow("21 characters") << QString(21, QChar(u'页')) << "页面名称不能超过20字节";
        // The stored page is called "next". Page names are compared without regard to case, as the
        // blocks are found that way.
        QTest::newRow("another page, other case") << "NEXT" << "页面名称重复，请修改";
        QTest::newRow("20 characters, renamed") << QString(20, QChar(u'页')) << "";
    }

    // A next-page rule or composition holding the markers of the page lists is refused: it
    // would end the page's block early and open blocks of other pages.
    void pageRuleWithBlockMarkersIsRefused_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("url");
        // The rule carries the end marker of its own page and the opening marker of the page next,
        // so stored as it is it would give that page a block with "x" in it.
        QTest::newRow("rule") << "a<%fileid%>b<@/正文页@><@next@>x" << "/p/<%fileid%>";
        QTest::newRow("composition") << "a<%fileid%>b" << "/p/<%fileid%><@/正文页@>";
    }
    void pageRuleWithBlockMarkersIsRefused()
    {
        QFETCH(QString, rule);
        QFETCH(QString, url);
        withItems();
        run(db(), {"update rule_c set pagesname='正文页\r\nnext', pagesrule='<@正文页@>a<%fileid%>b<@/正文页@>', "
                   "pagesurl='<@正文页@>/p/<%fileid%><@/正文页@>' where id=11"});
        const QString rules = cell("pagesrule", 11).toString(), urls = cell("pagesurl", 11).toString();
        auto w = make(11);
        w->PageControl1->setCurrentIndex(3);
        type(w->pagesrule, rule);
        w->pagesurl->setText(url);
        QCOMPARE(testsupport::stderr_of([&] { w->pagessave(); }).trimmed(), QString("数据项采集规则标记使用错误，请修改"));
        QVERIFY(!w->saveok());
        // Both columns stay as they were, also the one whose new text was faultless: a refused
        // save writes neither.
        QCOMPARE(cell("pagesrule", 11).toString(), rules);
        QCOMPARE(cell("pagesurl", 11).toString(), urls);
    }
    void pageSaveMessages()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        withItems();
        run(db(), {"update rule_c set pagesname='正文页\r\nnext', pagesrule='<@正文页@>a<%fileid%>b<@/正文页@>', "
                   "pagesurl='<@正文页@>/p/<%fileid%><@/正文页@>' where id=11"});
        auto w = make(11);
        w->PageControl1->setCurrentIndex(3);
        QCOMPARE(w->Lpages->count(), 2);
        QVERIFY(!w->btn_pagesdel->isEnabled());
        QCOMPARE(w->pagesurl->text(), QString("/p/<%fileid%>"));
        // The name box limits its length, and setText() would cut the text to it. The limit is
        // lifted so that the name of 21 characters reaches the check.
        w->pagesname->setMaxLength(100);
        w->pagesname->setText(name);
        QCOMPARE(testsupport::stderr_of([&] { w->pagessave(); }).trimmed(), message);
        QCOMPARE(w->saveok(), message.isEmpty());
        const QString stored = cell("pagesname", 11).toString();
        if (message.isEmpty()) {
            // A rename has to reach the name list and the page's blocks in each column that has
            // one. A block left under the old name would no longer be found, and the page would
            // lose its rule or its items.
            QCOMPARE(stored, name + "\r\nnext");
            QCOMPARE(cell("pagesrule", 11).toString(), "<@" + name + "@>a<%fileid%>b<@/" + name + "@>");
            QCOMPARE(cell("pagesitem", 11).toString(), "<@" + name + "@>标题\r\n正文\r\n作者<@/" + name + "@>");
        } else {
            QCOMPARE(stored, QString("正文页\r\nnext"));
        }
    }

    void addMoveAndDeletePages()
    {
        withItems();
        auto w = make(11);
        w->PageControl1->setCurrentIndex(3);
        // With one page left the button answers with a message and deletes nothing.
        QCOMPARE(testsupport::stderr_of([&] { w->btn_pagesdel->click(); }).trimmed(), QString("不能删除唯一的页面"));
        w->btn_pagesadd->click();
        QCOMPARE(w->pagesname->text(), QString("新页面1"));
        QVERIFY(w->btn_pagesdel->isEnabled());
        // 文章网址 is never offered; the items of the first page are taken.
        QCOMPARE(w->Litems->count(), 1);
        QCOMPARE(w->Litems->item(0)->text(), QString("缩略图"));
        w->Litems->setCurrentRow(0);
        // One click puts the item on the page and stores both the items and the name of the page
        // just added.
        w->btn_pages2L->click();
        QCOMPARE(cell("pagesname", 11).toString(), QString("正文页\r\n新页面1"));
        QCOMPARE(cell("pagesitem", 11).toString(),
                 QString("<@正文页@>标题\r\n正文\r\n作者<@/正文页@>\r\n<@新页面1@>缩略图<@/新页面1@>"));
        w->Lpages->setCurrentRow(0);
        w->LpagesClick();
        // Pages go from the end only: with two pages the first cannot be deleted, and selecting
        // the last turns the button on again.
        QVERIFY(!w->btn_pagesdel->isEnabled());
        w->Lpages->setCurrentRow(1);
        w->LpagesClick();
        w->btn_pagesdel->click();
        QCOMPARE(cell("pagesname", 11).toString(), QString("正文页"));
        QCOMPARE(cell("pagesitem", 11).toString(), QString("<@正文页@>标题\r\n正文\r\n作者<@/正文页@>"));
        // The deleted page held 缩略图, which is on no page now and is offered again.
        QCOMPARE(w->Litems->count(), 1);
    }

    // Moving through the page list with the keyboard shows each page as a click does: the page
    // editor showed the page left, so 应用 saved its name under the page reached and was
    // refused as a duplicate, or a renamed page took over the other page's blocks.
    void keyboardSelectsAPage_data()
    {
        QTest::addColumn<QString>("rename"); // typed into the page name before moving on; empty: none
        QTest::newRow("moving on") << "";
        QTest::newRow("moving on after renaming") << "Home";
    }
    void keyboardSelectsAPage()
    {
        QFETCH(QString, rename);
        withItems();
        // The second page has an item but no block for a next-page rule. Its rule box therefore
        // has to come up empty instead of still showing the text of the first page.
        run(db(), {"update rule_c set pagesname='正文页\r\n评论页', "
                   "pagesitem='<@正文页@>标题\r\n正文<@/正文页@>\r\n<@评论页@>作者<@/评论页@>', "
                   "pagesrule='<@正文页@>next <%fileid%><@/正文页@>', pagesurl='' where id=11"});
        const QStringList before = {cell("pagesname", 11).toString(), cell("pagesitem", 11).toString()};
        auto w = make(11);
        w->show();
        // Focus and real key events need an active window; without the wait the arrow key might
        // reach no list.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->PageControl1->setCurrentIndex(3);
        QCOMPARE(w->pagesname->text(), QString("正文页"));
        if (!rename.isEmpty()) {
            w->pagesname->setFocus();
            w->pagesname->selectAll();
            QTest::keyClicks(w->pagesname, rename);
        }
        w->Lpages->setFocus();
        QTest::keyClick(w->Lpages, Qt::Key_Down);
        QCOMPARE(w->Lpages->currentRow(), 1);
        QCOMPARE(w->pagesname->text(), QString("评论页"));
        QCOMPARE(w->Lpageitems->count(), 1);
        QCOMPARE(w->Lpageitems->item(0)->text(), QString("作者"));
        QCOMPARE(w->pagesrule->toPlainText(), QString());
        QVERIFY(w->btn_pagesdel->isEnabled());
        // Applying also saves the collection page on show. It has to be saved under its own name,
        // which is why the editor must have changed over to 评论页 before this.
        QCOMPARE(testsupport::stderr_of([&] { w->Btn_doClick(); }).trimmed(), QString());
        QVERIFY(w->saveok());
        // The page shown is saved as it is; the other keeps its name and blocks.
        QCOMPARE(cell("pagesname", 11).toString(), before[0]);
        QCOMPARE(cell("pagesitem", 11).toString(), before[1]);
        QCOMPARE(section_get("正文页", cell("pagesrule", 11).toString()), QString("next <%fileid%>"));
        QTest::keyClick(w->Lpages, Qt::Key_Up);
        QCOMPARE(w->pagesname->text(), QString("正文页"));
        QCOMPARE(w->pagesrule->toPlainText(), QString("next <%fileid%>"));
    }

    void listPagesEditedIntoTheWorkingText_data()
    {
        QTest::addColumn<QString>("stored"); // mlistpages
        QTest::addColumn<QString>("added");  // the name of a new page
        QTest::addColumn<int>("rows");
        QTest::newRow("none yet") << "" << "新列表页1" << 1;
        // The lowest free number is taken: 1 and 3 are in use, so the new page becomes 2. It is
        // still put at the end of the list and not between the others.
        QTest::newRow("gap filled") << "[{\"name\":\"新列表页1\"},{\"name\":\"新列表页3\"}]" << "新列表页2" << 3;
        QTest::newRow("unreadable text starts anew") << "{bad" << "新列表页1" << 1;
    }
    void listPagesEditedIntoTheWorkingText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, added);
        QFETCH(int, rows);
        // The list pages are a JSON text inside a JSON string. Building the object and writing it
        // out does the escaping of the inner quotes.
        JsonValue o = JsonValue::object();
        o.set("mlistpages", JsonValue::string(stored));
        QVERIFY(sql::exec(db(), "update rule_c set configs=:c where id=11", {{":c", json_write(o)}}));
        auto w = make(11);
        w->btn_listpageadd->click();
        QCOMPARE(w->Llistpages->count(), rows);
        QCOMPARE(w->Mlistname->text(), added);
        // A new page starts with these four keys. The sorting and the number are added when the
        // page is saved.
        QVERIFY(w->mlistpages().contains("{\"name\":\"" + added + "\",\"range\":\"\",\"fx\":\"\",\"url\":\"\"}"));
        QVERIFY(w->btn_listpagedel->isEnabled());
        // The blank at the end is typed on purpose: the name is kept with it, both in the working
        // text and in the stored configs.
        w->Mlistname->setText("二级 ");
        w->Mlistsort->button(2)->click();
        w->Mlistnum->setValue(5);
        w->Mlistfx->setPlainText("<a href=\"<%fileid%>\">");
        w->btn_listpagesave->click();
        JsonValue a;
        QVERIFY(json_parse(w->mlistpages(), a));
        QCOMPARE(a.size(), qsizetype(rows));
        const JsonValue &e = a.at(rows - 1);
        QCOMPARE(json_text(e, "name"), QString("二级 "));
        QCOMPARE(json_int(e, "sort"), 2);
        QCOMPARE(json_int(e, "num"), 5);
        QCOMPARE(json_text(e, "fx"), QString("<a href=\"<%fileid%>\">"));
        // Stored with the rule's configs by 应用.
        w->Btn_doClick();
        QVERIFY(cell("configs", 11).toString().contains("二级 "));
        // By now the third page has been renamed, so the middle one is 新列表页3. Deleting the last
        // page leaves the names with the numbers 1 and 3.
        if (rows == 3) {
            // Only the last page goes; a middle one cannot be deleted.
            w->Llistpages->setCurrentRow(1);
            QVERIFY(!w->btn_listpagedel->isEnabled());
            w->Llistpages->setCurrentRow(2);
            w->btn_listpagedel->click();
            QCOMPARE(w->mlistpages(), QString("[{\"name\":\"新列表页1\"},{\"name\":\"新列表页3\"}]"));
        }
    }

    // What is typed into a list page is kept when the page is left without its 保存, as the
    // items and collection pages keep theirs: by 应用, by another list page, another rule or
    // the title bar's close it was dropped without a word.  A name the save refuses keeps the
    // page shown, with the message.
    void listPageEditsAreKept_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("emptyname");
        QTest::addColumn<QString>("message");
        QTest::newRow("应用") << "apply" << false << "";
        QTest::newRow("another list page") << "page" << false << "";
        QTest::newRow("another rule") << "rule" << false << "";
        QTest::newRow("title bar") << "close" << false << "";
        QTest::newRow("another list page, name emptied") << "page" << true << "页面名称不能为空";
        QTest::newRow("a new list page, name emptied") << "add" << true << "页面名称不能为空";
    }
    void listPageEditsAreKept()
    {
        QFETCH(QString, leave);
        QFETCH(bool, emptyname);
        QFETCH(QString, message);
        const QString pages = "[{\"name\":\"一级\",\"fx\":\"old\"},{\"name\":\"二级\"}]";
        JsonValue o = JsonValue::object();
        o.set("mlistpages", JsonValue::string(pages));
        QVERIFY(sql::exec(db(), "update rule_c set configs=:c where id=11", {{":c", json_write(o)}}));
        auto w = make(11);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->PageControl1->setCurrentIndex(1);
        w->Llistpages->setCurrentRow(0);
        QCOMPARE(w->Mlistname->text(), QString("一级"));
        const QString fx = "<a href=\"<%fileid%>\"><%title%></a>";
        w->Mlistfx->setFocus();
        // Focus may arrive some time after setFocus(), so it is awaited. The test depends on the
        // memo really having it and then losing it to the number box.
        QTRY_VERIFY(w->Mlistfx->hasFocus());
        type(w->Mlistfx, fx);
        w->Mlistnum->setFocus();
        w->Mlistnum->setValue(7);
        if (emptyname) {
            w->Mlistname->setFocus();
            w->Mlistname->selectAll();
            // The name is emptied with a key as a user would do it, after the rule and the number
            // were changed.
            QTest::keyClick(w->Mlistname, Qt::Key_Backspace);
        }
        const QString said = testsupport::stderr_of([&] {
            if (leave == "apply")
                w->Btn_doClick();
            else if (leave == "page")
                w->Llistpages->setCurrentRow(1);
            else if (leave == "add")
                w->btn_listpageadd->click();
            else if (leave == "rule")
                w->T_cj->setCurrentItem(node(*w, "甲"));
            else
                w->close();
        });
        QCOMPARE(said.trimmed(), message);
        if (!message.isEmpty()) {
            QVERIFY(!w->saveok());
            // The list had already been asked for the other row. A refusal puts the selection
            // back, so the fields and the selected row keep belonging together.
            QCOMPARE(w->Llistpages->currentRow(), 0);
            QCOMPARE(w->Mlistfx->toPlainText(), fx);
            // Even the rule typed before the name was emptied is not in the working text: leaving
            // a single field stores nothing, the page is taken over as a whole or not at all.
            QCOMPARE(w->mlistpages(), pages);
            QCOMPARE(w->Llistpages->count(), 2);
            // 取消 keeps the window while the refusal stands, and names it.
            QCOMPARE(testsupport::stderr_of([&] { w->Btn_cancel->click(); }).trimmed(), message);
            QVERIFY(w->isVisible());
            return;
        }
        QVERIFY(w->saveok());
        // Moving to another list page keeps the edit in the window, so coming back shows it. It
        // reaches the configs column only with the apply that follows.
        if (leave == "page") {
            QCOMPARE(w->Mlistname->text(), QString("二级"));
            w->Llistpages->setCurrentRow(0);
            QCOMPARE(w->Mlistfx->toPlainText(), fx);
            QCOMPARE(w->Mlistnum->value(), 7);
            w->Btn_doClick();
        }
        JsonValue stored, a;
        QVERIFY(json_parse(cell("configs", 11).toString(), stored));
        QVERIFY(json_parse(json_text(stored, "mlistpages"), a));
        QCOMPARE(a.size(), qsizetype(2));
        QCOMPARE(json_text(a.at(0), "name"), QString("一级"));
        QCOMPARE(json_text(a.at(0), "fx"), fx);
        QCOMPARE(json_int(a.at(0), "num"), 7);
        QCOMPARE(json_text(a.at(1), "name"), QString("二级"));
    }

    void listPageTagCheck_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("selected");
        // The fault selected is the end of one tag together with the start of the next, four
        // characters in all.
        QTest::newRow("area: touching tags") << "MRange" << "<%content%><%var%>" << "规则标记使用错误，请修改" << "%><%";
        QTest::newRow("analysis: two sub-loops as well") << "Mlistfx" << "<%l=a%><%title%><%content%><%l=b%>"
                                                          << "规则标记使用错误，请修改" << "%><%";
        QTest::newRow("analysis: clean") << "Mlistfx" << "<a href=\"<%fileid%>\"><%title%></a>" << "" << "";
    }
    void listPageTagCheck()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, selected);
        auto w = make(11);
        auto *m = w->findChild<QPlainTextEdit *>(field);
        QVERIFY(m);
        m->setPlainText(typed);
        // The message of the main list fields alone, the fault selected, the text kept.
        QCOMPARE(testsupport::stderr_of([&] {
                     // The window is not shown, so focus cannot really leave the memo. Sending the
                     // event directly runs the same check.
                     QFocusEvent leave(QEvent::FocusOut);
                     QApplication::sendEvent(m, &leave);
                 }).trimmed(),
                 message);
        QCOMPARE(m->textCursor().selectedText(), selected);
        QCOMPARE(m->toPlainText(), typed);
    }

    void listPageSaveMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "  " << "页面名称不能为空";
        // The stored name is "ABC"; list page names are compared without regard to case.
        QTest::newRow("taken in another case") << "abc" << "页面名称重复，请修改";
        QTest::newRow("21 characters") << QString(21, QChar(u'级')) << "页面名称不能超过20字节";
    }
    void listPageSaveMessages()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        JsonValue o = JsonValue::object();
        o.set("mlistpages", JsonValue::string("[{\"name\":\"ABC\"},{\"name\":\"二\",\"fx\":\"x\"}]"));
        QVERIFY(sql::exec(db(), "update rule_c set configs=:c where id=11", {{":c", json_write(o)}}));
        auto w = make(11);
        const QString before = w->mlistpages();
        w->Llistpages->setCurrentRow(1);
        QCOMPARE(w->Mlistfx->toPlainText(), QString("x"));
        // Lifts the length limit of the box, which would otherwise cut the name of 21 characters
        // before the check sees it.
        w->Mlistname->setMaxLength(100);
        w->Mlistname->setText(name);
        QCOMPARE(testsupport::stderr_of([&] { w->btn_listpagesave->click(); }).trimmed(), message);
        QVERIFY(!w->saveok());
        QCOMPARE(w->mlistpages(), before);
        // No list page is selected, so the button has to say so and must not fall back on the last
        // page.
        w->Llistpages->setCurrentRow(-1);
        QCOMPARE(testsupport::stderr_of([&] { w->btn_listpagedel->click(); }).trimmed(), QString("没有选择要删除的页面"));
    }

    void tagButtonsInsertAtTheCaret_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("entry"); // -1: the button's face
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("once");
        QTest::newRow("area tag once") << "TB2" << -1 << "DBRLlist" << "<%content%>" << true;
        QTest::newRow("variable any number of times") << "TB2" << 1 << "DBRLlist" << "<%var%>" << false;
        // The number counts the visible menu entries from 0. For TB3 these are address, title,
        // picture, variable and then the three extras, so 5 is the second extra and inserts the
        // tag with number 2.
        QTest::newRow("extra information in the analysis rule") << "TB3" << 5 << "DBMemo4" << "<%itemdata2%>" << true;
        QTest::newRow("extra information in the composition") << "TB4" << 3 << "dbedit4" << "<%itemdata3%>" << false;
        QTest::newRow("list page title") << "btn_listfx" << 1 << "Mlistfx" << "<%title%>" << true;
        QTest::newRow("item content") << "TB5" << -1 << "itemrule" << "<%content%>" << true;
        QTest::newRow("next page, helper address") << "TB11" << 2 << "pagesrule" << "<%itemdata1%>" << true;
        // Entry 5 of TB12 is the title, behind the address, three helper addresses and the article
        // address. It stands for a data item and is written with the other kind of brackets.
        QTest::newRow("next page URL, data tag") << "TB12" << 5 << "pagesurl" << "<[标题]>" << false;
    }
    void tagButtonsInsertAtTheCaret()
    {
        QFETCH(QString, button);
        QFETCH(int, entry);
        QFETCH(QString, field);
        QFETCH(QString, tag);
        QFETCH(bool, once);
        withItems();
        auto w = make(11);
        // Gives each field something to edit: a collection page, a new list page and a data item.
        // 标题 has no rule yet, so its box does not already hold the tag that may be there only
        // once.
        w->PageControl1->setCurrentIndex(3);
        w->btn_listpageadd->click();
        w->userparalist->setCurrentRow(itemrow(*w, "标题"));
        auto *b = w->findChild<QToolButton *>(button);
        QVERIFY(b);
        auto text = [&] {
            QWidget *f = w->findChild<QWidget *>(field);
            auto *e = qobject_cast<QLineEdit *>(f);
            return e ? e->text() : static_cast<QPlainTextEdit *>(f)->toPlainText();
        };
        const QString before = text();
        // The face of a button inserts its main tag, and an entry goes through the shared menu,
        // which signentries() prepares again for this button on each press.
        auto press = [&] {
            if (entry < 0)
                b->click();
            else
                signentries(*w, b).at(entry)->trigger();
        };
        QVERIFY(testsupport::stderr_of(press).trimmed().isEmpty());
        QCOMPARE(text().count(tag), before.count(tag) + 1);
        const QString second = testsupport::stderr_of(press).trimmed();
        QCOMPARE(second, once ? QString("此标记已存在，不能重复插入") : QString());
        // A tag that may stand only once is still counted once after the second press: the refusal
        // comes before the insertion and leaves the text alone.
        QCOMPARE(text().count(tag), before.count(tag) + (once ? 1 : 2));
    }

    void tagButtonsShareOneMenu_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("TB2 by positions") << "TB2" << QStringList{"区域标记", "变量标记"};
        QTest::newRow("TB3 by positions")
            << "TB3" << QStringList{"页面地址", "文章标题", "缩略图", "变量标记", "附加信息1", "附加信息2", "附加信息3"};
        QTest::newRow("TB12 by positions")
            << "TB12" << QStringList{"页面地址", "辅助地址1", "辅助地址2", "辅助地址3", "文章网址", "文章标题", "缩略图",
                                     "列表附加信息1", "列表附加信息2", "列表附加信息3"};
        QTest::newRow("btn_MRange by names") << "btn_MRange" << QStringList{"区域标记", "变量标记"};
        QTest::newRow("btn_listfx by names")
            << "btn_listfx" << QStringList{"页面地址", "文章标题", "缩略图", "变量标记", "附加信息1", "附加信息2", "附加信息3"};
        QTest::newRow("TB7 by names") << "TB7" << QStringList{"分页地址", "分页增量", "数据项"};
    }
    void tagButtonsShareOneMenu()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, entries);
        auto w = make(11);
        auto *b = w->findChild<QToolButton *>(button);
        QVERIFY(b);
        QVERIFY(w->PM_sign);
        QCOMPARE(b->menu(), w->PM_sign);
        // Pressing the button prepares the shared menu for its field.
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(2, 2));
        QStringList shown;
        for (QAction *a : w->PM_sign->actions())
            if (a->isVisible())
                shown << a->text();
        QCOMPARE(shown, entries);
    }

    void pagingCompositionOffersTheItemsUpToItsPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("items");
        QTest::newRow("no page: the first") << "" << "缩略图\n标题\n正文";
        QTest::newRow("unknown page: the first") << "别的" << "缩略图\n标题\n正文";
        // Items of the pages before it count too: the second page adds its own 作者 to those of the
        // first. 缩略图 is on no page and is offered in each case.
        QTest::newRow("second page") << "二页" << "缩略图\n标题\n正文\n作者";
    }
    void pagingCompositionOffersTheItemsUpToItsPage()
    {
        QFETCH(QString, page);
        QFETCH(QString, items);
        withItems();
        run(db(), {"update rule_c set pagesname='正文页\r\n二页', "
                   "pagesitem='<@正文页@>标题\r\n正文<@/正文页@><@二页@>作者<@/二页@>', subpageflag=1 where id=11"});
        auto w = make(11);
        QCOMPARE(w->signitemdata_init(page), items);
        // 数据项 of the collecting mode's composition asks for one of them.
        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<TInputDlg *>(QApplication::activeModalWidget())) {
                d->msglist->setCurrentRow(d->msglist->count() - 1);
                d->Btn_okClick();
            }
        });
        // findText() gives -1 for the unknown page, which leaves the box without a choice, and the
        // first page's items are offered as in the direct call above.
        w->spfrompage2->setCurrentIndex(w->spfrompage2->findText(page));
        signentries(*w, w->findChild<QToolButton *>("TB10")).at(1)->trigger();
        QCOMPARE(w->dbeURLpage->toPlainText(), "<[" + items.split('\n').last() + "]>");
    }

    void refusedCharactersClearTheEdit_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("item name") << "itemname" << "ab@" << "名称不能含有 < > [ ] = / @ % '等符号";
        QTest::newRow("extension") << "itemextname" << "jp."
                                   << "扩展名不能含有 * \" | < > : / \\ ? . [ ] = @ % ' 等符号";
        // One extension: a list typed into it was once stored with its commas dropped.
        QTest::newRow("extension list") << "itemextname" << "jpg,"
                                        << "扩展名不能含有 * \" | < > : / \\ ? . [ ] = @ % ' 等符号";
        QTest::newRow("list page name") << "Mlistname" << "xy\"" << "名称不能含有“< > [ ] = / @ % ' \"”等符号";
        // A page name is a block name of three columns: "<@" or "@>" in it would break them.
        QTest::newRow("collection page name") << "pagesname" << "p@" << "名称不能含有“< > [ ] = / @ % ' ”等符号";
        QTest::newRow("plain name") << "itemname" << "abc2" << "";
    }
    void refusedCharactersClearTheEdit()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        withItems();
        auto w = make(11);
        w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        w->btn_listpageadd->click();
        auto *e = w->findChild<QLineEdit *>(edit);
        // The extension box is off as long as the item is no file address, and a disabled box
        // would ignore the keys.
        e->setEnabled(true);
        e->clear();
        // The refused character is the last one of each text. It does not merely fail to appear:
        // the characters typed before it are removed as well.
        QCOMPARE(testsupport::stderr_of([&] { QTest::keyClicks(e, typed); }).trimmed(), message);
        QCOMPARE(e->text().isEmpty(), !message.isEmpty());
    }

    // A name is one line of its line list: line breaks pasted into a name box are dropped, so
    // the list keeps one entry for the name (a break would part it into two names and leave
    // its blocks behind).
    void pastedLineBreaksLeaveNames_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::newRow("数据项名称") << "itemname" << "userparaname" << "标题\r\n正文\r\n缩略图\r\n文章网址\r\n日期作者";
        QTest::newRow("页面名称") << "pagesname" << "pagesname" << "日期作者";
    }
    void pastedLineBreaksLeaveNames()
    {
        QFETCH(QString, box);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        withItems();
        auto w = make(11);
        if (box == "itemname")
            w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        else
            w->PageControl1->setCurrentIndex(3);
        auto *e = w->findChild<QLineEdit *>(box);
        e->setFocus();
        e->selectAll();
        // The text has a break in the middle and one at the end. Both are dropped and the two
        // words join to one name; the stored value shows the same single line.
        QApplication::clipboard()->setText("日期\r\n作者\n");
        e->paste();
        QCOMPARE(e->text(), QString("日期作者"));
        // The output is thrown away: the renamed item is on no page under its new name, which
        // draws a reminder that is not the point here.
        testsupport::stderr_of([&] { (box == "itemname" ? w->btn_parasave : w->btn_pagessave)->click(); });
        QCOMPARE(cell(column, 11).toString(), stored);
    }

    // A menu opened over a rule field (a tag button's list, the field's own context menu) takes
    // the keyboard only while it is open: the field is not left.  Its exit check or save must
    // not run then, or its message closes the menu before an entry can be chosen and its tab
    // switch hides the field the tag goes into.
    void openingAMenuIsNoExit_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button"); // empty: the field's context menu
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("after"); // the field's text once the first entry ran
        // A new item's rule is not on a page yet: leaving it says so and brings up 采集页.
        QTest::newRow("item rule, tag button") << "itemrule" << "TB5" << "<b></b>" << 3 << "<b><%content%></b>";
        QTest::newRow("item rule, context menu") << "itemrule" << "" << "<b></b>" << 3 << "<b></b>";
        // Touching tags: leaving the field reports the fault.
        QTest::newRow("list analysis rule, tag button") << "DBMemo4" << "TB3" << "<%title%><%var%>" << 0
                                                        << "<%fileid%><%title%><%var%>";
        QTest::newRow("list page analysis rule, tag button") << "Mlistfx" << "btn_listfx" << "<%title%><%var%>" << 0
                                                             << "<%fileid%><%title%><%var%>";
    }
    void openingAMenuIsNoExit()
    {
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(int, caret);
        QFETCH(QString, after);
        withItems();
        auto w = make(11);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto *m = w->findChild<QPlainTextEdit *>(field);
        QVERIFY(m);
        if (field == "itemrule") {
            w->PageControl1->setCurrentIndex(2);
            w->btn_paraadd->click();
        } else if (field == "Mlistfx") {
            w->PageControl1->setCurrentIndex(1);
            w->btn_listpageadd->click();
        } else {
            w->PageControl1->setCurrentIndex(1);
        }
        // The tab is noted because a save run by mistake would switch to 采集页 and so hide the
        // field.
        const int tab = w->PageControl1->currentIndex();
        m->setFocus();
        QTRY_VERIFY(m->hasFocus());
        type(m, typed);
        QTextCursor c = m->textCursor();
        c.setPosition(caret);
        m->setTextCursor(c);
        bool opened = false;
        // The menu is open: the first entry is chosen (a tag button) or the menu closed.
        QTimer::singleShot(100, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            opened = menu != nullptr;
            if (!menu)
                return;
            QAction *first = nullptr;
            // Entries of other buttons are hidden in the shared menu, and separators or disabled
            // entries cannot be chosen. The first one left is the button's main tag.
            for (QAction *a : menu->actions())
                if (!first && a->isVisible() && !a->isSeparator() && a->isEnabled())
                    first = a;
            if (!button.isEmpty() && first)
                first->trigger();
            menu->close();
        });
        const QString said = testsupport::stderr_of([&] {
            if (!button.isEmpty()) {
                auto *b = w->findChild<QToolButton *>(button);
                // showMenu() opens the menu without a press of the button, so the shared menu is
                // prepared for this field by hand.
                w->signmenu_for(b);
                b->showMenu();
            } else {
                QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), m->viewport()->mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(m->viewport(), &menu);
            }
            // A context menu pops up without blocking.
            (void)QTest::qWaitFor([&] { return opened; }, 2000);
        });
        QVERIFY(opened);
        QCOMPARE(said.trimmed(), QString());
        QCOMPARE(w->PageControl1->currentIndex(), tab);
        QVERIFY(w->saveok());
        QCOMPARE(m->toPlainText(), after);
        QTRY_VERIFY(m->hasFocus());
    }

    void leavingAnOptionStoresTheItem()
    {
        withItems();
        auto w = make(11);
        w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        w->itemtrim->click();
        // Ticking the box stores nothing by itself. The item is saved when the box is left, so the
        // column is still empty here.
        QVERIFY(cell("userparaflag", 11).toString().isEmpty());
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(w->itemtrim, &out);
        // The trim option is the eighth field, and -1 there is the only difference from an item
        // without options.
        QCOMPARE(cell("userparaflag", 11).toString(), QString("<@作者@>0,0,0, ,0,,0,-1,0,0,\"\",0,0,0,0,<@/作者@>"));
        // Leaving the extension tidies it first.
        w->itemisurl->click();
        w->itemextname->setText(" .jpg. ");
        QApplication::sendEvent(w->itemextname, &out);
        // Blanks and dots are taken off both ends, so an extension written with its dot is
        // accepted here instead of being refused.
        QCOMPARE(w->itemextname->text(), QString("jpg"));
        QVERIFY(cell("userparaflag", 11).toString().contains(",jpg,"));
        // A group added meanwhile is offered when the list opens; the choice stays.
        w->itemglz->setCurrentIndex(2);
        QVERIFY(sql::exec(db(), "update rule_c set zhengliname='去广告\r\n去链接\r\n新组' where id=11"));
        // The new group was written past the editor, so its copy of the row is read again before
        // the list opens.
        w->rule().refresh();
        QTest::mouseClick(w->itemglz, Qt::LeftButton);
        // Four entries are the three groups and the one for no group. The choice is kept by its
        // name while the list is filled anew.
        QCOMPARE(w->itemglz->count(), 4);
        QCOMPARE(w->itemglz->currentText(), QString("去链接"));
    }

    void helpOfTheListItemAndPageTabs_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("list URL") << "Image1" << "帮助：列表页面设置-列表网址" << "每次运行轮流处理其中一个";
        QTest::newRow("list analysis") << "Image2" << "帮助：列表页面设置-列表分析规则" << "页面地址标记<%fileid%>必须有";
        QTest::newRow("list page analysis") << "Imgbtn_Mlistfx" << "帮助：列表页面设置-多列表页分析规则"
                                            << "本页把上一层找到的地址作为它的列表网址进行分析";
        QTest::newRow("list range") << "Image4" << "帮助：列表页面设置-列表区域规则" << "规则的深入用法请参考正则表达式";
        QTest::newRow("list page range") << "Imgbtn_Mrange" << "帮助：列表页面设置-多列表页区域规则"
                                         << "缩小列表分析规则所读取的范围";
        QTest::newRow("address") << "imgbtn_listurl" << "帮助：列表页面设置-页面网址合成" << "分析规则中没有的附加信息标记";
        QTest::newRow("composition") << "Imgbtn_Mlisturl" << "帮助：列表页面设置-页面网址合成" << "本地文件与列表网址的写法相同";
        QTest::newRow("data items") << "Imageitems" << "帮助：数据项" << "&#xXXXX;等编码和HTML实体";
        QTest::newRow("collection pages") << "Imagepages" << "帮助：采集页面" << "页面只能从最后一个开始删除";
        QTest::newRow("attributes") << "Image6" << "帮助：基本设置-HTML有效网址属性名" << "一行一个属性名";
        QTest::newRow("paging by collection") << "Image7" << "帮助：数据分页-采集方式" << "区域标记<%content%>";
        QTest::newRow("paging by logic") << "Image5" << "帮助：数据分页-逻辑方式" << "增量标记<%step%>";
    }
    void helpOfTheListItemAndPageTabs()
    {
        QFETCH(QString, image);
        QFETCH(QString, title);
        QFETCH(QString, phrase);
        auto w = make(11);
        w->findChild<QToolButton *>(image)->click();
        // The topics come up in one shared window, so its heading tells which topic the button
        // asked for. The phrase makes sure that the text belongs to it.
        QVERIFY(helpwindow());
        QCOMPARE(helpwindow()->Headp->text(), title);
        QVERIFY2(helpwindow()->info->toPlainText().contains(phrase), qPrintable(helpwindow()->info->toPlainText()));
    }

    void jumpButtonsSelectTheCleanupGroup()
    {
        // The fourth field names the first cleanup group and the last one, the second group, is
        // empty. The two jump buttons can thus be told apart.
        withItems("作者", "0,0,0,去链接,0,,0,0,0,0,\"\",0,0,0,0,");
        auto w = make(11);
        auto *groups = w->findChild<QListWidget *>("Lzlnames");
        QVERIFY(groups);
        QCOMPARE(groups->count(), 2);
        w->userparalist->setCurrentRow(itemrow(*w, "作者"));
        QCOMPARE(w->itemglz->currentText(), QString("去链接"));
        w->btn_tozl->click();
        QCOMPARE(w->PageControl1->tabText(w->PageControl1->currentIndex()), QString("数据整理"));
        QCOMPARE(groups->currentRow(), 1);
        // No group chosen: the tab alone.
        groups->setCurrentRow(0);
        w->btn_tohzl->click();
        QCOMPARE(groups->currentRow(), 0);
    }

    void automaticListAppendsALine()
    {
        auto w = make(10);
        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<Tfrm_editor *>(QApplication::activeModalWidget())) {
                d->content->setPlainText("http://c.example/<%s=loop,1,9,1,1%>.html");
                d->btn_okClick();
            }
        });
        w->btn_autolist->click();
        // The address from the dialog goes on a line of its own behind the two stored ones; the
        // loop tag in it is kept as text and not expanded.
        QCOMPARE(w->DBMUrllist->toPlainText(),
                 QString("http://a.example/list\nhttp://b.example/\nhttp://c.example/<%s=loop,1,9,1,1%>.html"));
        w->Btn_doClick();
        QVERIFY(cell("Urllist", 10).toString().endsWith("\r\nhttp://c.example/<%s=loop,1,9,1,1%>.html"));
    }

    // What the user types into a rule field is stored as typed, with CR LF line ends: no-break
    // spaces (pasted from pages, where rules must match them), line separators, quotes, tabs,
    // characters beyond the first plane and very long texts; loading and saving it again
    // changes nothing.
    void typedTextComesBackExactly_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("list analysis rule") << "DBMemo4";
        QTest::newRow("cookies") << "lgcookies";
        QTest::newRow("paging signature") << "subpagecode";
        QTest::newRow("data item rule") << "itemrule";
        QTest::newRow("next-page rule") << "pagesrule";
        QTest::newRow("list page analysis rule") << "Mlistfx";
    }
    void typedTextComesBackExactly()
    {
        QFETCH(QString, field);
        // toPlainText() of a Qt text document turns a no-break space into a blank and U+2028 into
        // a line feed, so the editor has to read its memos in a way that keeps both. The single %1
        // is the place for 20000 letters; tags such as the content tag pass through arg() because
        // no digit follows their percent sign.
        const QString odd = QString("前\u00a0后\u2028续\t'\"<%content%>\"'\n 😀 第二行 %1\n\n末行 ")
                                .arg(QString(20000, QChar('x')));
        const QString stored = QString(odd).replace("\n", "\r\n");
        withItems();
        QVERIFY(sql::exec(db(), "update rule_c set configs=:c where id=11",
                          {{":c", "{\"mlistpages\":\"[{\\\"name\\\":\\\"二级\\\"}]\"}"}}));
        // The stored form of the field after the save: its column, or its block, or its key.
        auto read = [&]() -> QString {
            if (field == "itemrule")
                return section_get("作者", cell("userpararule", 11).toString());
            if (field == "pagesrule")
                return section_get("正文页", cell("pagesrule", 11).toString());
            if (field == "Mlistfx") {
                JsonValue o, a;
                json_object(cell("configs", 11).toString(), o);
                json_parse(json_text(o, "mlistpages"), a);
                return json_text(a.at(0), "fx");
            }
            const QString column = field == "DBMemo4" ? "RLlisttitle" : field;
            return cell(column, 11).toString();
        };
        // Shows the field's value and saves it the way its tab does.
        auto openAndSave = [&](TFrm_pz_cj &w, const QString &typed) {
            if (field == "itemrule")
                w.userparalist->setCurrentRow(itemrow(w, "作者"));
            else if (field == "pagesrule")
                w.PageControl1->setCurrentIndex(3);
            else if (field == "Mlistfx") {
                w.Llistpages->setCurrentRow(0);
                w.LlistpagesClick();
            }
            if (!typed.isEmpty())
                type(w.findChild<QPlainTextEdit *>(field), typed);
            if (field == "itemrule")
                w.btn_parasave->click();
            else if (field == "pagesrule")
                w.btn_pagessave->click();
            else if (field == "Mlistfx")
                w.btn_listpagesave->click();
            w.Btn_doClick();
        };
        {
            // The inner block ends the life of the first window before the second one is made, so
            // the second can have its text only from the database.
            auto w = make(11);
            openAndSave(*w, odd);
            QVERIFY(w->saveok());
        }
        QCOMPARE(read(), stored);
        // Shown again and saved untouched: the same text.
        auto again = make(11);
        QVERIFY(again->findChild<QPlainTextEdit *>(field));
        openAndSave(*again, {});
        QCOMPARE(read(), stored);
    }

    // The tidying of rule texts, addresses and user agents takes off blanks and control
    // characters only: no-break and ideographic spaces at the ends are the user's text (Chinese
    // pages indent their paragraphs with ideographic spaces).
    void trimmingKeepsWideAndNoBreakSpaces_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Built from their code points because these spaces cannot be told from ordinary ones in
        // the source. QString::trimmed() counts both as white space and would remove them, so the
        // tidying has to be narrower.
        const QString nb(QChar(0xA0)), wide(QChar(0x3000));
        // The outer blanks and the line feed go. The trimming stops at the two wide spaces in
        // front and at the no-break space behind.
        QTest::newRow("分页区域规则") << "DBMRLpage" << " " + wide + wide + "<%content%>" + nb + " \n"
                                << wide + wide + "<%content%>" + nb;
        // This memo keeps one line: "more" is cut off with the break, then the tab and the blank
        // go, and the no-break space stays.
        QTest::newRow("网址合成") << "dbedit4" << "\t/a/<%fileid%>" + nb + " \nmore" << "/a/<%fileid%>" + nb;
        QTest::newRow("UserAgent") << "useragents" << " UA" + nb + " " << "UA" + nb;
        QTest::newRow("下级页面网址合成") << "pagesurl" << wide + "/p/<%fileid%> " << wide + "/p/<%fileid%>";
        QTest::newRow("多层列表网址合成") << "Mlisturl" << " " + wide + "/m/<%fileid%>\nmore" << wide + "/m/<%fileid%>";
    }
    void trimmingKeepsWideAndNoBreakSpaces()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        withItems();
        QVERIFY(sql::exec(db(), "update rule_c set configs=:c where id=11",
                          {{":c", "{\"mlistpages\":\"[{\\\"name\\\":\\\"二级\\\"}]\"}"}}));
        auto w = make(11);
        QWidget *f = w->findChild<QWidget *>(field);
        QVERIFY(f);
        if (field == "pagesurl")
            w->PageControl1->setCurrentIndex(3);
        if (field == "Mlisturl")
            w->Llistpages->setCurrentRow(0);
        // The agents are a list and not a text box, so the typed text enters through
        // addUseragent(), which does the trimming.
        if (field == "useragents")
            w->addUseragent(typed);
        else if (field == "pagesurl")
            w->pagesurl->setText(typed);
        else
            type(static_cast<QPlainTextEdit *>(f), typed);
        QFocusEvent out(QEvent::FocusOut);
        // Leaving the field runs its tidying. The event is sent by hand because the window is not
        // shown.
        QApplication::sendEvent(f, &out);
        // A list page is saved with its own button before the apply. The address of the collection
        // page needs no such step, since applying saves the page that is on show.
        if (field == "Mlisturl")
            w->btn_listpagesave->click();
        w->Btn_doClick();
        QVERIFY(w->saveok());
        JsonValue o, a;
        json_object(cell("configs", 11).toString(), o);
        json_parse(json_text(o, "mlistpages"), a);
        const QString got = field == "DBMRLpage"  ? cell("RLpage", 11).toString()
                            : field == "dbedit4"  ? cell("Urlfile", 11).toString()
                            : field == "pagesurl" ? section_get("正文页", cell("pagesurl", 11).toString())
                            : field == "Mlisturl" ? json_text(a.at(0), "url")
                                                  : json_text(o, "useragents");
        QCOMPARE(got, stored);
    }

    void editorInterface()
    {
        QStringList pressed;
        // The hooks are replaced before the window is made because it asks for its cleanup page
        // and sets up its test buttons while being built. They refer to local variables and are
        // therefore good for this test only.
        TFrm_pz_cj::runtest = [&](TCjEditor *e, const QString &button) {
            pressed << button + ":" + e->value("RLlisttitle").toString();
        };
        QWidget *made = nullptr;
        QStringList inits;
        // The page gets the parent it is given, so the window owns it and deletes it; the test
        // only remembers the pointer to compare it.
        TFrm_pz_cj::zhengli_page = [&](TCjEditor *, QWidget *parent) { return made = new QWidget(parent); };
        TFrm_pz_cj::zhengli_init = [&](QWidget *page) { inits << (page == made ? "page" : "other"); };
        auto w = make(11);
        QCOMPARE(w->zhenglipage, made);
        QCOMPARE(inits, QStringList({"page"}));
        TCjEditor &e = *w;
        QVERIFY(e.current());
        type(w->DBMemo4, "typed");
        QCOMPARE(e.value("RLlisttitle").toString(), QString("typed"));
        w->findChild<QToolButton *>("TB3_1")->click();
        w->btn_testtool->click();
        // The hook receives the name of the pressed button, and value() already gives the typed
        // text, although nothing has been saved yet. A step test thus runs on what the window
        // shows.
        QCOMPARE(pressed, QStringList({"TB3_1:typed", "btn_testtool:typed"}));
        e.setValue("Urlfile", "<%fileid%>");
        QCOMPARE(w->dbedit4->toPlainText(), QString("<%fileid%>"));
        // setValue() fills the widget and the pending record only; the row changes with post(),
        // which writes the memo typed earlier as well.
        QCOMPARE(cell("Urlfile", 11).toString(), QString(""));
        QVERIFY(e.post());
        QCOMPARE(cell("Urlfile", 11).toString(), QString("<%fileid%>"));
        QCOMPARE(cell("RLlisttitle", 11).toString(), QString("typed"));
        e.reload();
        QCOMPARE(e.record().RLlisttitle, QString("typed"));
        QCOMPARE(e.window(), static_cast<QWidget *>(w.get()));

        // Without a hook there is nothing that could run a test, so a window made now has its test
        // buttons off. The earlier window is not affected by this check.
        TFrm_pz_cj::runtest = nullptr;
        auto bare = make(11);
        QVERIFY(!bare->btn_testtool->isEnabled());
        QVERIFY(!bare->findChild<QToolButton *>("TB2_1")->isEnabled());
    }
};

// The generated meta-object code is included below because the class with Q_OBJECT stands in a
// .cpp file, and that code needs the full class definition before it.
QTEST_MAIN(TstPzCj)
#include "tst_pz_cj.moc"
