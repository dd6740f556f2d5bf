// The middle rule editor: showing, editing and saving rules, the tree commands with their
// messages, the watermark settings, cancelling and closing.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/hashtext.h"
#include "core/runstate.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "editors/editors.h"
#include "editors/help.h"
#include "editors/pz_mg.h"
#include "editors/win_io.h"
#include "engine/work.h"
#include "support/testsupport.h"
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

// Drives the middle rule editor TFrm_pz_mg on a small SQLite database and compares what the window
// shows with what rule_key and glist hold. init rebuilds the program folder, the global settings
// and the same groups and rules before each test. A test then puts a rule id into rdatabase.recmg,
// opens the window with make(), works its controls or calls its methods, and reads the columns
// back through cell(). The id has to be set before make(), because the window picks its first rule
// while it is built. Questions and messages are caught as text on stderr, so the tests need no
// user.
class TstPzMg : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    TDM *dm = nullptr;

    QSqlDatabase db() { return DM->FConnbase(); }
    // QVERIFY2 returns from run() alone. After a failing statement the rest of the list is skipped
    // and the test is marked as failed, but the calling test goes on with its next line.
    void run(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(db(), s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    // SQL cannot bind a column name, so the column is put into the statement text and just the id
    // is bound. Pass literal column names.
    QVariant cell(const QString &column, int id)
    {
        return sql::scalar(db(), QStringLiteral("select %1 from rule_key where id=:id").arg(column), {{":id", id}});
    }
    // The window is freed by its close like in the program; the guard covers failed tests.
    std::unique_ptr<TFrm_pz_mg> make()
    {
        // The constructor looks up rdatabase.recmg and loads that rule, so setting recmg after
        // this call has no effect on what is shown.
        auto w = std::make_unique<TFrm_pz_mg>();
        // With WA_DeleteOnClose set, closing would delete a window that the unique_ptr still owns,
        // and it would be deleted twice. Switched off, the window also outlives its close, so a
        // test can still ask isVisible() afterwards.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }
    // Groups and rules are searched alike and the first match wins, so captions in the test data
    // must differ. The result is nullptr when nothing matches, for example after a rule was
    // renamed or deleted.
    static QTreeWidgetItem *node(TFrm_pz_mg &w, const QString &caption)
    {
        for (QTreeWidgetItem *n : tree_nodes(w.T_key))
            if (n->text(0) == caption)
                return n;
        return nullptr;
    }
    // Flattens the tree into one list in which two leading blanks mark a rule under its group. A
    // single comparison with {"新闻", "  甲"} thus checks both the order and the nesting.
    static QStringList captions(TFrm_pz_mg &w)
    {
        QStringList out;
        for (QTreeWidgetItem *n : tree_nodes(w.T_key))
            out << (n->parent() ? "  " : "") + n->text(0);
        return out;
    }

private slots:
    // One data module serves the whole run. The database behind it is renewed by init, and cleanup
    // closes the connections after each test.
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        // Deleting the QTemporaryDir removes the folder of the test before. cleanup has closed
        // both connections by then, so no database is still open when the files go.
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path(), false));
        // The settings are global. Without the reset a recmg left by one test would decide which
        // rule the next one opens on.
        rdatabase = TRDATABASE();
        curplanid.clear();
        // Each rule covers a case. 甲 (10) has filled lists, a NULL position and a configs key
        // unknown to the window; 乙 (11) is empty with position 3; 丙 (12) is alone in its group,
        // with position 12 and configs that are no JSON. Group 3 is of kind cj and must not show
        // up in this editor.
        run({"insert into glist(g_id,g_name,g_type) values (1,'新闻','key'),(2,'博客','key'),(3,'采集组','cj')",
             "insert into rule_key(id,name,g_id,key_title,key_content,synword,imgmark,imgwz,configs) values "
             "(10,'甲',1,'a\r\nb','c',"
             "'x=y\r\n\r\nz=w',1,NULL,'{\"imgwzrandom\":true,\"mine\":{\"k\":[1,2]}}'),"
             "(11,'乙',1,'','','',0,3,''),(12,'丙',2,'','','',0,12,'{bad')"});
    }
    void cleanup()
    {
        // Both connections are closed so that the next test does not go on with the database of
        // this one.
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    void opensOnTheRememberedRule()
    {
        rdatabase.recmg = 10;
        auto w = make();
        QVERIFY(w->initok());
        QCOMPARE(w->windowTitle(), QString("中间配置"));
        // The groups are not listed by g_id: 博客 has id 2 and stands before 新闻 with id 1. The cj
        // group is left out.
        QCOMPARE(captions(*w), QStringList({"博客", "  丙", "新闻", "  甲", "  乙"}));
        QCOMPARE(w->T_key->currentItem()->text(0), QString("甲"));
        QCOMPARE(w->DBname->text(), QString("甲"));
        // The table holds CRLF, while a Qt text box hands its text back with a bare LF. Saving has
        // to turn the breaks round again.
        QCOMPARE(w->keytitle->toPlainText(), QString("a\nb"));
        QVERIFY(w->DBimgmark->isChecked());
        QVERIFY(w->CBimgwzrandom->isChecked());
        // Every line of the table counts, the blank one too.
        QCOMPARE(w->Lsynwordnum->text(), QString("共计：3"));
        // Filling the controls from the table must not count as an edit, otherwise 应用 would be
        // enabled as soon as a rule is shown.
        QVERIFY(!w->Btn_do->isEnabled());
        QVERIFY(w->maximumWidth() <= 800 && w->maximumHeight() <= 600);
    }

    void positionShownForStoredValue_data()
    {
        // The rows use the imgwz values of the test data. NULL in rule 10 and 12 in rule 12 both
        // fall back to button 5, while the 3 of rule 11 is shown as it is.
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("checked");
        QTest::newRow("NULL shows 正中") << 10 << 5;
        QTest::newRow("stored 3") << 11 << 3;
        QTest::newRow("out of range shows 正中") << 12 << 5;
    }
    void positionShownForStoredValue()
    {
        QFETCH(int, id);
        QFETCH(int, checked);
        rdatabase.recmg = id;
        auto w = make();
        QCOMPARE(w->Gimgwz->checkedId(), checked);
        // Showing a rule writes nothing.
        QCOMPARE(cell("imgwz", 10).isNull(), true);
    }

    void applyTidiesThreeWordListsAndStoresCrLf_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Tidied, the four lines become "one", "", "two" and "" after trimming; the empty ones are
        // dropped and the rest joined to "one\r\ntwo". The two kept lists just get CRLF for LF, so
        // blanks and blank lines stay where they were typed.
        const QString typed = "  one  \n\n\ttwo\n  ";
        QTest::newRow("标题关键词 tidied") << "keytitle" << "key_title" << typed << "one\r\ntwo";
        QTest::newRow("正文关键词 kept") << "keycontent" << "key_content" << typed << "  one  \r\n\r\n\ttwo\r\n  ";
        QTest::newRow("标题敏感词 tidied") << "mgtitle" << "mg_title" << typed << "one\r\ntwo";
        QTest::newRow("正文敏感词 tidied") << "mgcontent" << "mg_content" << typed << "one\r\ntwo";
        // The table row shows that an empty replacement ("c=") and a blank line between entries
        // are stored as typed.
        QTest::newRow("替换词表 kept") << "Synword" << "synword" << "a=b\n\nc=" << "a=b\r\n\r\nc=";
    }
    void applyTidiesThreeWordListsAndStoresCrLf()
    {
        QFETCH(QString, memo);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        rdatabase.recmg = 11;
        auto w = make();
        // The row carries the object name of the text box. findChild gives nullptr for an unknown
        // name, so these names have to follow the names set in the window.
        w->findChild<QPlainTextEdit *>(memo)->setPlainText(typed);
        // Setting the text from code counts as an edit too, which is why the tests can use
        // setPlainText instead of typing.
        QVERIFY(w->Btn_do->isEnabled());
        w->Btn_do->click();
        QCOMPARE(cell(column, 11).toString(), stored);
        // A successful save leaves nothing to apply, so the button goes off again.
        QVERIFY(!w->Btn_do->isEnabled());
    }

    // Words copied from web pages hold no-break spaces; an edit of the list must not turn
    // them into blanks, in the tidied lists as in the others, nor in the exported table.
    void editedWordListsKeepEveryCharacter_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("column");
        QTest::newRow("标题关键词") << "keytitle" << "key_title";
        QTest::newRow("正文关键词") << "keycontent" << "key_content";
        QTest::newRow("标题敏感词") << "mgtitle" << "mg_title";
        QTest::newRow("正文敏感词") << "mgcontent" << "mg_content";
        QTest::newRow("替换词表") << "Synword" << "synword";
    }
    void editedWordListsKeepEveryCharacter()
    {
        QFETCH(QString, memo);
        QFETCH(QString, column);
        // QPlainTextEdit::toPlainText() turns U+00A0 into an ordinary blank, so a save built on it
        // alone would change the word. The character stands inside the word, where trimming the
        // lines does not reach.
        const QString word = QString::fromUtf8("甲") + QChar(0x00A0) + QString::fromUtf8("乙");
        // The word is written straight into the table, so the window has to carry it through both
        // loading and saving.
        QVERIFY(sql::exec(db(), QStringLiteral("update rule_key set %1=:v where id=11").arg(column),
                          {{":v", word + "\r\nx"}}));
        rdatabase.recmg = 11;
        auto w = make();
        // The window is really shown because the following edit is made with focus and key events
        // rather than by replacing the text.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *m = w->findChild<QPlainTextEdit *>(memo);
        QVERIFY(m);
        m->setFocus();
        // The cursor goes behind "x", so Return and "y" add a third line and leave the line with
        // the no-break space untouched.
        m->moveCursor(QTextCursor::End);
        QTest::keyClick(m, Qt::Key_Return);
        QTest::keyClicks(m, "y");
        w->Btn_do->click();
        QCOMPARE(cell(column, 11).toString(), word + "\r\nx\r\ny");
        if (memo == "Synword") {
            const QString out = tmp->filePath("table.txt");
            // The exported file ends its last line with CRLF, which the column does not: the
            // stored "x\r\ny" becomes "x\r\ny\r\n" in the file.
            w->savewordtable(out);
            QCOMPARE(testsupport::read_file(out), QString(word + "\r\nx\r\ny\r\n").toUtf8());
        }
    }

    void refusedSaveWritesNothingAndKeepsTheEdits()
    {
        // The database refuses one of the columns of the save: none of the edits is written.
        run({"create trigger refuse before update of configs on rule_key begin select raise(abort,'refused'); end"});
        rdatabase.recmg = 11;
        auto w = make();
        w->keytitle->setPlainText(" one \n\ntwo");
        w->usenum->setValue(25);
        // This box is kept in configs, the one column the trigger guards. Without changing it the
        // save might not touch configs, and nothing would be refused.
        w->CBimgwzrandom->setChecked(true);
        w->Btn_do->click();
        // Title and count are columns the trigger does not mind. They keep their old values
        // because the save is taken back as a whole when one column fails.
        QCOMPARE(cell("key_title", 11).toString(), QString(""));
        QCOMPARE(cell("usenum", 11).toInt(), 0);
        // The edits stay in the window and are written once the database takes them.
        QCOMPARE(w->usenum->value(), 25);
        run({"drop trigger refuse"});
        // Nothing is typed again here. The second save takes the edits still in the window, and
        // the title is tidied on the way from " one \n\ntwo" to two lines.
        w->Btn_ok->click();
        QCOMPARE(cell("key_title", 11).toString(), QString("one\r\ntwo"));
        QCOMPARE(cell("usenum", 11).toInt(), 25);
        QVERIFY(cell("configs", 11).toString().contains("\"imgwzrandom\":true"));
    }

    // A save the database refuses is said, and the edits stay in the window until they are
    // written or dropped with 取消: 应用 stays enabled, 确定 and closing leave the window
    // open, and the tree stays on the rule.
    void refusedSaveIsReportedAndKeepsTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("应用") << "apply";
        QTest::newRow("确定") << "ok";
        QTest::newRow("closing") << "close";
        QTest::newRow("leaving the rule") << "leave";
        QTest::newRow("clicking another rule") << "click";
        // No menu opens either: its commands would act on the rule still selected.
        QTest::newRow("right click on another rule") << "menu";
    }
    void refusedSaveIsReportedAndKeepsTheWindow()
    {
        QFETCH(QString, how);
        // This trigger refuses an update of any column of rule_key, so the single edit of usenum
        // below is enough to make the save fail.
        run({"create trigger refuse before update on rule_key begin select raise(abort,'refused'); end"});
        rdatabase.recmg = 10;
        auto w = make();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->usenum->setValue(7);
        // The same action runs twice, first against the refusing database and then after the
        // trigger is gone. It looks the node up afresh on each run and must not depend on state
        // from the first.
        auto act = [&] {
            if (how == "apply")
                w->Btn_do->click();
            else if (how == "ok")
                w->Btn_ok->click();
            else if (how == "close")
                w->close();
            else if (how == "click")
                QTest::mouseClick(w->T_key->viewport(), Qt::LeftButton, {},
                                  w->T_key->visualItemRect(node(*w, "乙")).center());
            else if (how == "menu")
                emit w->T_key->customContextMenuRequested(w->T_key->visualItemRect(node(*w, "乙")).center());
            else
                w->T_key->setCurrentItem(node(*w, "乙"));
        };
        // Without a user the message box goes to stderr, so its text can be caught around the
        // action.
        const QString out = testsupport::stderr_of(act);
        QVERIFY2(out.contains("规则保存失败，修改未保存"), qPrintable(out));
        QVERIFY(w->isVisible());
        // Moving the selection is what starts the save. When the save fails the tree must come
        // back to 甲, or the edits on the pages would belong to a rule that is no longer selected.
        QCOMPARE(w->T_key->currentItem()->text(0), QString("甲"));
        QVERIFY(!w->PM_Tkey->isVisible());
        QCOMPARE(w->usenum->value(), 7);
        QVERIFY(w->Btn_do->isEnabled());
        // usenum is not set by the test data and reads as 0, so a 7 here would mean that the
        // refused edit got through.
        QCOMPARE(cell("usenum", 10).toInt(), 0);
        run({"drop trigger refuse"});
        // With the trigger gone the same action saves without a word.
        QCOMPARE(testsupport::stderr_of(act).trimmed(), QString());
        QCOMPARE(cell("usenum", 10).toInt(), 7);
        // 确定 and closing now really close the window; the other four ways save the edit and leave
        // it open.
        QCOMPARE(w->isVisible(), how == "apply" || how == "leave" || how == "click" || how == "menu");
    }

    void okStoresSettingsAndConfigs()
    {
        rdatabase.recmg = 10;
        auto w = make();
        w->usenum->setValue(25);
        w->RzDBSpinner1->setValue(4);
        w->wordsplit->setText("  ");
        // QLineEdit::setText() does not emit editingFinished, so the signal is raised by hand to
        // run what the window does when the user leaves the box.
        w->wordsplit->editingFinished();
        w->DBimgmark->setChecked(false);
        w->logow->setValue(2.5);
        w->CBimgwzrandom->setChecked(false);
        w->Btn_ok->click();
        QCOMPARE(cell("usenum", 10).toInt(), 25);
        QCOMPARE(cell("psortlevel", 10).toInt(), 4);
        // Blanks only: stored empty, which the loader reads as "=".
        QCOMPARE(cell("wordsplit", 10).toString(), QString(""));
        // Reading the column with toInt() would also accept the text '0'. Joining the type to the
        // value gives "integer0" only for a real integer 0.
        QCOMPARE(sql::scalar(db(), "select typeof(imgmark)||imgmark from rule_key where id=10").toString(),
                 QString("integer0"));
        QCOMPARE(cell("logow", 10).toDouble(), 2.5);
        // Keys the window does not know survive, compact.
        QCOMPARE(cell("configs", 10).toString(), QString("{\"imgwzrandom\":false,\"mine\":{\"k\":[1,2]}}"));
        // The rule shown at the end is remembered twice: in the global settings and in the base
        // table, from which a later start can take it.
        QCOMPARE(rdatabase.recmg, 10);
        QCOMPARE(sql::scalar(db(), "select recmg from base").toInt(), 10);
    }

    void unreadableConfigsBecomeTheTemplate()
    {
        rdatabase.recmg = 12;
        auto w = make();
        // The configs of rule 12 cannot be parsed, and the box then shows its unchecked default.
        // Opening such a rule is no error.
        QVERIFY(!w->CBimgwzrandom->isChecked());
        w->CBimgwzrandom->setChecked(true);
        w->DBimgmark->setChecked(true);
        w->Btn_do->click();
        // The broken text is replaced as a whole. Nothing of "{bad" is carried over into the new
        // object, which holds the one key set here.
        QCOMPARE(cell("configs", 12).toString(), QString("{\"imgwzrandom\":true}"));
        QCOMPARE(cell("imgmark", 12).toInt(), 1);
    }

    void leavingARuleSavesIt()
    {
        rdatabase.recmg = 10;
        auto w = make();
        w->keytitle->setPlainText(" left \n");
        // Changing the current node first saves the rule being left and then loads the next one.
        // The other order would write the new rule's texts into the old rule or lose the edit.
        w->T_key->setCurrentItem(node(*w, "乙"));
        QCOMPARE(cell("key_title", 10).toString(), QString("left"));
        QCOMPARE(w->DBname->text(), QString("乙"));
        // The title list of 乙 is empty in the table. An empty column has to clear the box, or the
        // text typed for 甲 would stay on the page and be saved into 乙.
        QCOMPARE(w->keytitle->toPlainText(), QString());
    }

    void closingKeepsOrDropsTheEdit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("usenum");
        // The dropped rows expect the values of the test data: the two-line title and the count 0.
        QTest::newRow("取消 drops it") << "cancel" << "a\r\nb" << 0;
        QTest::newRow("Esc drops it") << "escape" << "a\r\nb" << 0;
        // Closing the window otherwise refreshes the rule, which saves the edit.
        QTest::newRow("closing saves it") << "close" << "changed" << 7;
    }
    // QDialog by itself turns Esc into reject(), and reject() is the way out that saves here. Esc
    // therefore has to be told apart from it and treated like 取消.
    void closingKeepsOrDropsTheEdit()
    {
        QFETCH(QString, how);
        QFETCH(QString, title);
        QFETCH(int, usenum);
        rdatabase.recmg = 10;
        auto w = make();
        w->keytitle->setPlainText("changed");
        w->usenum->setValue(7);
        if (how == "cancel")
            w->Btn_cancel->click();
        else if (how == "escape")
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else
            w->reject();
        QCOMPARE(cell("key_title", 10).toString(), title);
        QCOMPARE(cell("usenum", 10).toInt(), usenum);
    }

    void newRuleGroupAndCopy()
    {
        rdatabase.recmg = 10;
        auto w = make();
        // The button adds the rule to the group of the current rule 甲. The count of 4 further down
        // relies on that.
        w->btn_addmg->click();
        QCOMPARE(w->DBname->text(), QString("新建项"));
        w->T_key->setCurrentItem(node(*w, "新闻"));
        w->MIadditem->trigger();
        // 新建项 is taken by the rule added just before, so the second one gets a number behind its
        // name.
        QCOMPARE(w->T_key->currentItem()->text(0), QString("新建项(1)"));
        QCOMPARE(w->T_key->currentItem()->parent()->text(0), QString("新闻"));
        // 甲, 乙 and the two new rules make 4, so both ways of adding put the rule into group 1.
        QCOMPARE(sql::scalar(db(), "select count(*) from rule_key where g_id=1").toInt(), 4);

        w->MIaddgroup->trigger();
        // The new group has to carry the kind "key", since groups of other kinds are not listed in
        // this editor.
        QCOMPARE(sql::scalar(db(), "select g_type from glist where g_name='新建分组'").toString(), QString("key"));

        // A copy holds what the source showed, unsaved edits included.
        w->T_key->setCurrentItem(node(*w, "甲"));
        w->keycontent->setPlainText("copied");
        w->MIcopyitem->trigger();
        QCOMPARE(w->T_key->currentItem()->text(0), QString("甲(1)"));
        QCOMPARE(sql::scalar(db(), "select key_content from rule_key where name='甲(1)'").toString(), QString("copied"));
        // The copy is the current rule now, and 应用 is enabled on it although nothing was typed
        // after copying.
        QVERIFY(w->Btn_do->isEnabled());
    }

    void rename_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // Two blanks count as an empty name: the typed text is trimmed before it is checked.
        QTest::newRow("empty") << "甲" << "  " << "名称不能为空" << "甲";
        QTest::newRow("refused character") << "甲" << "a/b" << "名称不能含有“< > [ ] = / @ %”等符号" << "甲";
        QTest::newRow("taken") << "甲" << "乙" << "名称不能重复" << "甲";
        // The apostrophe must reach the table as part of the name. It would end the string early
        // if the name were pasted into the SQL text.
        QTest::newRow("quote, trimmed") << "甲" << " it's " << "" << "it's";
        QTest::newRow("group taken") << "新闻" << "博客" << "名称不能重复" << "新闻";
        // 采集组 exists already, but as a group of kind cj. Group names have to differ only among
        // groups of the same kind, so this rename goes through.
        QTest::newRow("group name of another kind") << "新闻" << "采集组" << "" << "采集组";
    }
    void rename()
    {
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        rdatabase.recmg = 10;
        auto w = make();
        QTreeWidgetItem *n = node(*w, caption);
        w->T_key->setCurrentItem(n);
        // The handler is called with the node and the typed text, as if the inline editing had
        // just ended.
        const QString out = testsupport::stderr_of([&] { w->T_keyEdited(n, typed); });
        QCOMPARE(out.trimmed(), message);
        // A refused name must also leave the tree: the caption goes back to the stored one.
        QCOMPARE(n->text(0), shown);
        // A node with a parent is a rule, one without is a group. The rows use just 甲 and 新闻,
        // hence the fixed ids 10 and 1.
        if (n->parent())
            QCOMPARE(cell("name", 10).toString(), shown);
        else
            QCOMPARE(sql::scalar(db(), "select g_name from glist where g_id=1").toString(), shown);
    }

    // A name lookup that fails says nothing and stores nothing; the node keeps what was typed.
    void renameLookupFails_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("table");  // the table the lookup reads, taken away
        QTest::addColumn<QString>("stored"); // the stored name afterwards, read from the moved table
        QTest::newRow("rule") << "甲" << "rule_key" << "select name from gone where id=10";
        QTest::newRow("group") << "新闻" << "glist" << "select g_name from gone where g_id=1";
    }
    void renameLookupFails()
    {
        QFETCH(QString, caption);
        QFETCH(QString, table);
        QFETCH(QString, stored);
        rdatabase.recmg = 10;
        auto w = make();
        QTreeWidgetItem *n = node(*w, caption);
        QVERIFY(n);
        // With the table moved away the query that looks for a duplicate name fails, which must
        // not be taken for "no duplicate found".
        QVERIFY(sql::exec(db(), QStringLiteral("alter table %1 rename to gone").arg(table)));
        const QString out = testsupport::stderr_of([&] { w->T_keyEdited(n, " 晚报 "); });
        QCOMPARE(out.trimmed(), QString());
        // The caption is the typed text without its blanks. Unlike a refused name it is not set
        // back, so tree and table differ from here on.
        QCOMPARE(n->text(0), QString("晚报"));
        QCOMPARE(sql::scalar(db(), stored).toString(), caption);
        // The table gets its name back while the window still exists; the window is destroyed at
        // the end of the test.
        QVERIFY(sql::exec(db(), QStringLiteral("alter table gone rename to %1").arg(table)));
    }

    // After the menu was opened on empty space (rename, delete and export off, copy hidden) and
    // closed, the shortcuts still act on a rule.
    void shortcutsActAfterTheMenuShowedOtherStates_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Alt+C 复制规则") << int(Qt::Key_C);
        QTest::newRow("Alt+R 重命名") << int(Qt::Key_R);
        QTest::newRow("Alt+Del 删除") << int(Qt::Key_Delete);
    }
    void shortcutsActAfterTheMenuShowedOtherStates()
    {
        QFETCH(int, key);
        rdatabase.recmg = 10;
        auto w = make();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Queued before the menu opens. If opening it blocks in the menu's own event loop, the
        // timer still fires there and closes it, and the test goes on.
        QTimer::singleShot(0, w->PM_Tkey, &QMenu::close);
        // A point near the lower left corner of the tree, below the last row. The check after it
        // makes sure that no node lies there.
        const QPoint empty(2, w->T_key->viewport()->height() - 2);
        QVERIFY(!w->T_key->itemAt(empty));
        emit w->T_key->customContextMenuRequested(empty);
        QTRY_VERIFY(!w->PM_Tkey->isVisible());
        w->T_key->setCurrentItem(node(*w, "乙"));
        w->T_key->setFocus();
        // Qt delivers a shortcut only when its window is active, so the test waits for activation
        // before it presses the keys.
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        const int rules = sql::scalar(db(), "select count(*) from rule_key").toInt();
        const QString out =
            testsupport::stderr_of([&] { QTest::keyClick(w->T_key, Qt::Key(key), Qt::AltModifier); });
        // Runs what the shortcut may have left in the event queue before its result is examined.
        QCoreApplication::processEvents();
        if (key == Qt::Key_C) {
            QCOMPARE(sql::scalar(db(), "select count(*) from rule_key").toInt(), rules + 1);
        } else if (key == Qt::Key_R) {
            // Qt opens the inline editor of a tree as a QLineEdit inside the viewport, so finding
            // a visible one means that renaming has begun.
            auto *edit = w->T_key->viewport()->findChild<QLineEdit *>();
            QVERIFY(edit && edit->isVisible());
        } else {
            // Seeing the question is enough: it shows that the delete action was enabled for the
            // rule.
            QVERIFY2(out.contains("是否要删除？"), qPrintable(out));
        }
    }

    // A rename still open when the window is destroyed is dropped: it ended while the window's
    // controls were freed and was handed to the half-destroyed window.
    void renameOpenAtDestructionIsDropped()
    {
        rdatabase.recmg = 10;
        auto w = make();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->T_key->setCurrentItem(node(*w, "乙"));
        w->T_key->editItem(node(*w, "乙"), 0);
        auto *edit = w->T_key->viewport()->findChild<QLineEdit *>();
        QVERIFY(edit);
        // Typed but not confirmed: the new name exists in the line editor alone at this point.
        edit->setText(QStringLiteral("新名"));
        // An item editor of Qt also commits when it loses focus or is hidden, and both can happen
        // while the window is being destroyed. Such a late commit must not reach the table.
        w.reset();
        QCOMPARE(cell("name", 11).toString(), QString("乙"));
    }

    void menuStatesAndDelete()
    {
        rdatabase.recmg = 10;
        auto w = make();
        QTreeWidgetItem *full = node(*w, "新闻");
        // For a group that holds rules, copying is hidden and deleting is off, while renaming
        // stays possible. QAction::isVisible() tells the action's own setting, so the menu need
        // not be open.
        w->PM_TkeyPopup(full);
        QVERIFY(!w->MIcopyitem->isVisible());
        QVERIFY(!w->MIdelete->isEnabled());
        QVERIFY(w->MIrename->isEnabled());
        // nullptr stands for a click beside the nodes, where there is nothing to rename, delete or
        // export.
        w->PM_TkeyPopup(nullptr);
        QVERIFY(!w->MIrename->isEnabled() && !w->MIdelete->isEnabled() && !w->MIexport->isEnabled());
        w->PM_TkeyPopup(node(*w, "甲"));
        QVERIFY(w->MIcopyitem->isVisible() && w->MIdelete->isEnabled());

        // The question comes first; unattended it answers No and nothing goes.
        w->T_key->setCurrentItem(node(*w, "甲"));
        QCOMPARE(testsupport::stderr_of([&] { w->MIdelete->trigger(); }).trimmed(), QString("是否要删除？"));
        QCOMPARE(sql::scalar(db(), "select count(*) from rule_key where id=10").toInt(), 1);
        // deletenode() deletes without asking. The question belongs to the menu action, so other
        // callers have to ask for themselves.
        w->deletenode();
        QCOMPARE(sql::scalar(db(), "select count(*) from rule_key where id=10").toInt(), 0);
        QCOMPARE(w->T_key->currentItem()->text(0), QString("乙"));
        QCOMPARE(w->DBname->text(), QString("乙"));

        w->T_key->setCurrentItem(full);
        // deletenode() checks the group itself and does not rely on the menu having switched the
        // command off.
        QCOMPARE(testsupport::stderr_of([&] { w->deletenode(); }).trimmed(), QString("该分组非空，不能删除"));
        // The pointer is used again after 丙 is deleted, so deleting a rule may remove its own node
        // but must not rebuild the tree.
        QTreeWidgetItem *empty = node(*w, "博客");
        w->T_key->setCurrentItem(node(*w, "丙"));
        w->deletenode();
        w->PM_TkeyPopup(empty);
        QVERIFY(w->MIdelete->isEnabled());
        w->T_key->setCurrentItem(empty);
        w->deletenode();
        QCOMPARE(sql::scalar(db(), "select count(*) from glist where g_type='key'").toInt(), 1);
        QCOMPARE(captions(*w), QStringList({"新闻", "  乙"}));
    }

    void deleteLeavesNoPageOnAGoneRule_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("shown"); // the rule shown afterwards; empty: pages disabled
        // 丙 is the only rule of 博客. Deleting it leaves no neighbour to show, although the other
        // group still has rules.
        QTest::newRow("last rule of its group") << "丙" << "";
        QTest::newRow("a rule with a sibling") << "乙" << "甲";
    }
    void deleteLeavesNoPageOnAGoneRule()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, shown);
        rdatabase.recmg = 10;
        auto w = make();
        w->T_key->setCurrentItem(node(*w, deleted));
        w->deletenode();
        QCOMPARE(sql::scalar(db(), "select count(*) from rule_key where name='" + deleted + "'").toInt(), 0);
        QCOMPARE(w->PageControl1->isEnabled(), !shown.isEmpty());
        QCOMPARE(w->DBname->text(), shown);
        if (shown.isEmpty())
            return;
        // Typing and applying after the deletion proves that the page belongs to the rule whose
        // name it shows, not to the deleted one.
        w->mgtitle->setPlainText("typed");
        w->Btn_do->click();
        QCOMPARE(sql::scalar(db(), "select mg_title from rule_key where name='" + shown + "'").toString(),
                 QString("typed"));
    }

    // With no middle rule at all there is nothing the pages could be written into: they take no
    // typing, as after the last rule was deleted.
    void noRuleLeavesNoPage()
    {
        run({"delete from rule_key"});
        auto w = make();
        // An empty rule table is a valid state to open in. Only a database that cannot be read
        // makes initok() false.
        QVERIFY(w->initok());
        QVERIFY(!w->rule().current());
        QVERIFY(!w->PageControl1->isEnabled());
        QVERIFY(!w->Btn_do->isEnabled());
        // A rule added then is shown with its pages.
        w->T_key->setCurrentItem(node(*w, "新闻"));
        w->additem();
        QVERIFY(w->rule().current());
        QVERIFY(w->PageControl1->isEnabled());
    }

    // 导出... writes out the rule as the window shows it, the edits not yet applied included.
    void exportHoldsTheShownEdits()
    {
        int mode = 0;
        QString text;
        const auto was = TFrm_pz_mg::io_show;
        // Takes the place of the function that shows the export window and keeps what it is given.
        // The hook is static, so it holds for every window of the class until it is set back.
        TFrm_pz_mg::io_show = [&](TFrm_pz_mg *, int m, const QString &t) {
            mode = m;
            text = t;
        };
        // A failing check returns from the test at once. The scope guard restores the hook even
        // then, and later tests do not call a lambda whose variables are gone.
        const auto back = qScopeGuard([was] { TFrm_pz_mg::io_show = was; });
        rdatabase.recmg = 10;
        auto w = make();
        w->keycontent->setPlainText("edited\nlist");
        w->MIexport->trigger();
        QCOMPARE(mode, 5);
        // The list is exported as base64 between its two tags, and it is encoded with CRLF: the
        // shown "edited\nlist" is first turned into "edited\r\nlist".
        QVERIFY2(text.contains("[key_content]\r\n" + base64_encode("edited\r\nlist") + "\r\n[/key_content]"),
                 qPrintable(text));
    }

    void dropMovesARuleIntoTheTargetGroup()
    {
        rdatabase.recmg = 10;
        auto w = make();
        // The target is a rule, not a group: dropping 甲 on 丙 means the group of 丙. The node is put
        // behind the rules already there.
        w->T_keyDragDrop(node(*w, "甲"), node(*w, "丙"));
        QCOMPARE(cell("g_id", 10).toInt(), 2);
        QCOMPARE(captions(*w), QStringList({"博客", "  丙", "  甲", "新闻", "  乙"}));
        QCOMPARE(w->T_key->currentItem()->text(0), QString("甲"));
    }

    void logoTransparencyAndPosition()
    {
        const QString logo = tmp->filePath("logo.png");
        QImage img(20, 10, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(logo));
        rdatabase.recmg = 11;
        auto w = make();
        // A value other than 255 beforehand, so that the 255 below shows that choosing a logo
        // makes it fully opaque again.
        w->Alphabar->setValue(40);
        w->chooselogo(logo);
        QCOMPARE(w->Alphabar->value(), 255);
        QCOMPARE(w->ImgView->opacity(), 255);
        QCOMPARE(w->ImgView->image().size(), QSize(20, 10));
        // Called directly because no real focus change happens. 应用 has not been clicked, yet path
        // and transparency are in the table after this.
        w->AlphabarExit();
        QCOMPARE(cell("imgalpha", 11).toInt(), 255);
        QCOMPARE(cell("imgmarkfilename", 11).toString(), logo);
        // The button array starts at 0 and the stored positions at 1, so index 8 is stored as 9.
        // The click writes it at once, without 应用.
        w->imgwzbuttons[8]->click();
        QCOMPARE(cell("imgwz", 11).toInt(), 9);
        // Cancelling the file dialog takes the logo off.
        w->chooselogo(QString());
        w->Btn_do->click();
        QCOMPARE(cell("imgmarkfilename", 11).toString(), QString());
        QVERIFY(w->ImgView->image().isNull());
    }

    void wordTableFiles()
    {
        rdatabase.recmg = 11;
        auto w = make();
        const QString gbk = tmp->filePath("gbk.txt");
        // The loader gets a path and no word about the encoding. These bytes are not valid UTF-8,
        // and the list must still show 旧=新.
        QVERIFY(testsupport::write_file(gbk, QByteArray("\xBE\xC9=\xD0\xC2\r\nb=c\r\n")));
        w->loadwordtable(gbk);
        QCOMPARE(w->Synword->toPlainText(), QString("旧=新\nb=c"));
        // The line break at the end of the file does not make a third, empty line, so the count is
        // 2.
        QCOMPARE(w->Lsynwordnum->text(), QString("共计：2"));
        const QString out = tmp->filePath("out.txt");
        w->savewordtable(out);
        // The table is written as UTF-8 whatever the encoding of the file it came from.
        QCOMPARE(testsupport::read_file(out), QString("旧=新\r\nb=c\r\n").toUtf8());
    }

    // A word table is read only up to the size that any imported file may have: a larger
    // file (a wrong or hostile one) is not read and the table stays as it was.
    void wordTableFileSizeLimit_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<QString>("shown");
        QTest::newRow("at the limit") << 0 << "a=b\nc=d";
        QTest::newRow("over the limit") << 1 << "kept=table";
    }
    void wordTableFileSizeLimit()
    {
        QFETCH(int, extra);
        QFETCH(QString, shown);
        rdatabase.recmg = 11;
        auto w = make();
        w->Synword->setPlainText("kept=table");
        // "a=b", CRLF and "c=d" are 3 + 2 + 3 = 8 bytes, exactly the limit set below. The second
        // row adds one line feed and is one byte over.
        const QByteArray bytes = QByteArray("a=b\r\nc=d") + QByteArray(extra, '\n');
        const QString file = tmp->filePath("table.txt");
        QVERIFY(testsupport::write_file(file, bytes));
        const qint64 was = iofile_limit;
        // The limit is a global variable, lowered here so that a tiny file can reach it, and
        // restored by the guard even when a check fails.
        iofile_limit = 8;
        const auto back = qScopeGuard([was] { iofile_limit = was; });
        w->loadwordtable(file);
        QCOMPARE(w->Synword->toPlainText(), shown);
    }

    void closingReopensTheArticleQuery()
    {
        productver = 30111;
        TFrm_work main(nullptr, {"wordharvest"});
        // The query is opened for this plan. Closing the editor later opens it anew, and the bound
        // value 3 at the end shows that it is for the same plan.
        curplanid = "3";
        main.openworkquery(curplanid);
        QVERIFY(DM->FQwork->query().isActive());
        auto w = make();
        // The article query stays closed while the rules may change under it.
        QVERIFY(!DM->FQwork->query().isActive());
        // Even 取消 must open the query again, since the window closed it on opening and not on
        // saving.
        w->Btn_cancel->click();
        QVERIFY(DM->FQwork->query().isActive());
        QVERIFY(DM->FQwork->query().lastQuery().contains("planid"));
        QCOMPARE(DM->FQwork->query().boundValue(0).toLongLong(), 3);
    }

    void unreadableDatabaseRefusesToOpen()
    {
        // Takes the connection away before the window is built, so its first reads fail.
        sql::close(TDM::base_connection());
        std::unique_ptr<TFrm_pz_mg> w;
        const QString out = testsupport::stderr_of([&] { w = make(); });
        QCOMPARE(out.trimmed(), QString("数据初始失败，请确认没有其他应用程序打开数据库！"));
        // The constructor still returns an object after the message. A caller has to ask initok()
        // before it shows the window.
        QVERIFY(!w->initok());
    }

    void helpPanels_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("says");
        // The second column is the tab the help button sits on. Three of the buttons share tab 2,
        // so each has to bring its own text.
        QTest::newRow("keywords") << "Image2" << 0 << "帮助：中间配置-关键词" << "一行一个关键词";
        QTest::newRow("sensitive") << "Image1" << 1 << "帮助：中间配置-敏感词" << "正文中含有敏感词的文章不发布";
        QTest::newRow("count") << "Image3" << 2 << "帮助：中间配置-词条使用数" << "为0时使用整个词表";
        QTest::newRow("table") << "Image4" << 2 << "帮助：中间配置-替换词表" << "旧词=新词1=新词2…=新词N";
        QTest::newRow("shuffle") << "Image5" << 2 << "帮助：中间配置-段落乱序" << "段落乱序在词表替换之后进行";
        QTest::newRow("watermark") << "Image6" << 3 << "帮助：水印设置" << "GIF或PNG";
    }
    // Each panel shows its own topic in the shared help window, which goes away with the editor.
    void helpPanels()
    {
        QFETCH(QString, button);
        QFETCH(int, tab);
        QFETCH(QString, title);
        QFETCH(QString, says);
        auto w = make();
        w->show();
        auto *b = w->findChild<QToolButton *>(button);
        QVERIFY(b);
        // A button on a page that is not the current tab counts as invisible, so the tab is
        // switched first.
        w->PageControl1->setCurrentIndex(tab);
        QVERIFY(b->isVisible());
        b->click();
        // QPointer becomes null when the help window is deleted. The last check therefore accepts
        // both a deleted and a hidden window.
        QPointer<TFrm_help> h = helpwindow();
        QVERIFY(h && h->isVisible());
        QCOMPARE(h->Headp->text(), title);
        const QString text = h->info->toPlainText();
        QVERIFY2(text.contains(says), qPrintable(text));
        // The text must keep its two ideographic blanks in front, the usual indent of a Chinese
        // paragraph.
        QVERIFY(text.startsWith(QString::fromUtf16(u"\u3000\u3000")));
        w->Btn_ok->click();
        QVERIFY(!h || !h->isVisible());
    }

    void registeredUnderItsMenuItem()
    {
        // The window gets into the registry through editors_init(); without this call
        // haswindow("N2") would have nothing to find.
        editors_init();
        QVERIFY(TFrm_work::haswindow("N2"));
    }
};

QTEST_MAIN(TstPzMg)
#include "tst_pz_mg.moc"
