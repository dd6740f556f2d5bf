// The plan editor: showing and saving a plan, the tree commands, OK, Cancel and closing.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/inifile.h"
#include "core/msg.h"
#include "core/random.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "editors/editors.h"
#include "editors/help.h"
#include "editors/pz_plan.h"
#include "editors/pz_plan_picker.h"
#include "engine/work.h"
#include "support/testsupport.h"
#include <QButtonGroup>
#include <QClipboard>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>

using testsupport::stderr_of;

namespace {
// Plans 3 and 5 in group 1, plan 7 in group 2, group 3 empty; two collection rules.
const QStringList kPlans = {
    "insert into glist(g_id,g_name,g_type) values (1,'1 新闻','plan'),(2,'2 博客','plan'),(3,'空组','plan'),"
    "(10,'采集组','cj'),(11,'中间组','key'),(12,'发布组','post')",
    "insert into rule_c(id,name,g_id,Urllist,RLlisttitle,pagesname,pagesitem) values "
    "(1,'采集A',10,'http://127.0.0.1/list.html','<a href=\"<%fileid%>\">','文章页','<@文章页@>标题<@/文章页@>'),"
    "(2,'采集B',10,'http://127.0.0.1/b.html','<a href=\"<%fileid%>\">','文章页','<@文章页@>标题<@/文章页@>')",
    "insert into rule_key(id,name,g_id) values (1,'中间',11)",
    "insert into rule_post(id,name,g_id,URLpost,ptitle) values (1,'发布',12,'http://127.0.0.1/post','title')",
    "insert into plan(id,name,g_id,rulecj,rulemg,rulepost,dayaction) values "
    "(3,'方案3',1,1,1,1,0),(5,'方案5',1,1,1,1,0),(7,'方案7',2,1,1,1,3)"};

// Tree nodes carry their ids as text, so the id is turned into a number before it is bound. The
// tests rely on two different empty results: a NULL column is a null value, and a missing plan
// gives an invalid one.
QVariant planvalue(const QString &id, const QString &column)
{
    return sql::scalar(DM->FConnbase(), QStringLiteral("select %1 from plan where id=:id").arg(column),
                       {{":id", id.toLongLong()}});
}

// Articles live in the data database, not in the one with the plans. The condition is pasted into
// the statement as it is; "1=1" counts the whole table.
int articles(const QString &where)
{
    return sql::scalar(DM->FconnData(), "select count(*) from list where " + where).toInt();
}
} // namespace

// Tests the plan editor TFrm_plan on the plans of kPlans. editor() opens the window on one plan,
// the test works the controls, and planvalue(), plan_load() or articles() show what reached the
// two databases. Several results are global variables instead: planchanges lists added and changed
// plans, curplanid names the current one, and articledelay belongs to a running job. That is why
// init resets them.
class TstPzPlan : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;

    // The connection is a parameter because plans and articles are in different databases. As
    // QVERIFY2 returns from here alone, a failed statement marks the test as failed but does not
    // stop the caller.
    void run(const QStringList &statements, const QSqlDatabase &db)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(db, s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    // The editor on one plan.
    std::unique_ptr<TFrm_plan> editor(int plan)
    {
        // Must come before the constructor, which picks the plan to show from this setting.
        rdatabase.recplan = plan;
        return std::make_unique<TFrm_plan>();
    }
    QTreeWidgetItem *node(TFrm_plan *w, const QString &caption)
    {
        // Searches plans and groups by the caption they have now. After a rename the old caption
        // finds nothing and gives nullptr.
        for (QTreeWidgetItem *n : tree_nodes(w->T_plan))
            if (n->text(0) == caption)
                return n;
        return nullptr;
    }
    QString ini() const { return tmp->filePath("Wordharvest.ini"); }

private slots:
    void initTestCase() { new TDM(this); }
    void init()
    {
        // Removes the folder of the previous test, whose connections cleanup has already closed.
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path()));
        run(kPlans, DM->FConnbase());
        rdatabase = TRDATABASE();
        rdataconfig = TRdataconfig();
        // Questions are answered with Yes in this class, so a delete really deletes. A test that
        // needs No sets it for itself.
        set_unattended_answer(true);
        curplanid.clear();
        // These globals outlive the windows. A leftover entry or flag would show up as a change or
        // a running job in the next test.
        planchanges.clear();
        workflag = stopflag = editoropen = false;
        articledelay = 0;
    }
    void cleanup()
    {
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    void showsStoredValues_data()
    {
        QTest::addColumn<QString>("autotime");
        QTest::addColumn<QString>("logs");
        QTest::addColumn<QString>("configs");
        QTest::addColumn<int>("ymdir");
        QTest::addColumn<QString>("start");   // "now": the current time
        QTest::addColumn<QString>("weekdays"); // checked, by timing number
        QTest::addColumn<QString>("logstate"); // use,type,path,size,cycle,info,post,result
        QTest::addColumn<QString>("subpath");
        QTest::addColumn<QString>("upper");

        // What the log page shows for a plan without a logs value: logging off, size 100, cycle 2
        // and just the first of the three data boxes checked.
        const QString deflog = "0,0,,100,2,1,0,0";
        // The column holds start, end and weekdays as "08:30;17:00;,2,3,4,5,6," inside a pair of
        // tags. Each weekday number stands between commas.
        QTest::newRow("working days")
            << "<@autotime@>08:30;17:00;,2,3,4,5,6,<@/autotime@>" << "" << "" << 0 << "08:30" << "23456" << deflog
            << "" << "30";
        // A single comma means that no weekday is chosen. A missing timing window, as in the next
        // row, checks all seven days instead, so the two must not be mixed up.
        QTest::newRow("weekday part a comma alone")
            << "<@autotime@>08:30;17:00;,<@/autotime@>" << "" << "" << 0 << "08:30" << "" << deflog << "" << "30";
        QTest::newRow("no timing window") << "" << "" << "" << 0 << "now" << "1234567" << deflog << "" << "30";
        // Just the start falls back to the current time; the weekday behind it is still read.
        QTest::newRow("start that is no time") << "<@autotime@>xx;17:00;,1,<@/autotime@>" << "" << "" << 0 << "now"
                                               << "1" << deflog << "" << "30";
        // Numbers and flags may be stored as JSON text: "2000" is read as a size and "1" as a
        // checked box, next to real true and false values.
        QTest::newRow("logs object")
            << "" << "{\"use\":true,\"currfilename\":\"\",\"type\":\"2\",\"path\":\"D:\\\\logs\",\"maxsize\":\"2000\",\"cycle\":\"3\",\"data_info\":false,\"data_post\":\"1\",\"data_result\":true}"
            << "" << 0 << "now" << "1234567" << "1,2,D:\\logs,2000,3,0,1,1" << "" << "30";
        // The stored upper delay of 5 lies below the lower delay of 30, so 30 is shown. The
        // subfolder in configs also wins over the older ymdir column, which is 3 in this row.
        QTest::newRow("configs object; upper delay below the lower one")
            << "" << "" << "{\"filesubpath\":\"<[time=yyyy]>\",\"nosaveclist\":\"1\",\"plandelaymax\":5}" << 3 << "now"
            << "1234567" << deflog << "<[time=yyyy]>" << "30";
        // 1234567 does not fit the box and is cut to 99999, the largest value it takes.
        QTest::newRow("configs object; upper delay beyond the box")
            << "" << "" << "{\"plandelaymax\":1234567}" << 0 << "now" << "1234567" << deflog << "" << "99999";
        // The ymdir value 3 is translated into a subfolder pattern because configs has no
        // subfolder of its own.
        QTest::newRow("older subfolder column")
            << "" << "" << "" << 3 << "now" << "1234567" << deflog << "<[time=yyyy\\mm\\dd\\]>" << "30";
    }
    void showsStoredValues()
    {
        QFETCH(QString, autotime);
        QFETCH(QString, logs);
        QFETCH(QString, configs);
        QFETCH(int, ymdir);
        QFETCH(QString, start);
        QFETCH(QString, weekdays);
        QFETCH(QString, logstate);
        QFETCH(QString, subpath);
        QFETCH(QString, upper);
        // plandelay is set to 30 in every row, since the upper delay is judged against it.
        QVERIFY(sql::exec(DM->FConnbase(), "update plan set autotime=:a,logs=:l,configs=:c,ymdir=:y,plandelay=30 where id=5",
                          {{":a", autotime}, {":l", logs}, {":c", configs}, {":y", ymdir}}));
        auto w = editor(5);
        QCOMPARE(w->Lname->text(), QString("方案5"));
        const QString expectstart = start == "now" ? QTime::currentTime().toString("HH:mm") : start;
        QCOMPARE(w->starttime->time().toString("HH:mm"), expectstart);
        QString days;
        for (int n = 1; n <= 7; ++n)
            if (w->week[n]->isChecked())
                days += QString::number(n);
        QCOMPARE(days, weekdays);
        // Packs the whole log page into one string in the order given at the column logstate. A
        // checked box becomes 1 and an unchecked one 0.
        const QStringList shown = {QString::number(w->log_use->isChecked()), QString::number(w->log_type->checkedId()),
                                   w->log_path->text(), QString::number(w->log_maxsize->value()),
                                   QString::number(w->log_cycle->checkedId()),
                                   QString::number(w->log_datainfo->isChecked()),
                                   QString::number(w->log_datapost->isChecked()),
                                   QString::number(w->log_dataresult->isChecked())};
        QCOMPARE(shown.join(','), logstate);
        QCOMPARE(w->filesubpath->text(), subpath);
        QCOMPARE(w->plandelaymax->text(), upper);
        QCOMPARE(w->rulecj->text(), QString("采集A"));
    }

    void savesEditedPlan()
    {
        // Starts from a configs object with an upper delay stored as text, a key the editor does
        // not know and an empty subfolder. The stored result further down shows what becomes of
        // each.
        QVERIFY(sql::exec(DM->FConnbase(), "update plan set configs=:c,logs='' where id=5",
                          {{":c", "{\"plandelaymax\":\"0\",\"extra\":{\"k\":\"v/w\"},\"filesubpath\":\"\"}"}}));
        auto w = editor(5);
        // click() acts like the user's mouse and emits clicked, which setChecked() does not.
        w->forcepost->click();
        w->selfchk->click();
        w->chkmode->button(2)->click();
        w->samefile->button(0)->click();
        w->postsort->button(1)->click();
        w->plandelay->setValue(12);
        w->plandelaymax->setText("40");
        w->nosaveclist->setChecked(true);
        // The blanks around the subfolder are dropped on saving, while the slash at its end stays.
        w->filesubpath->setText(" <[time=yyyy]>/ ");
        w->istime->click();
        w->starttime->setTime(QTime(8, 5));
        w->endtime->setTime(QTime(18, 0));
        for (int n = 1; n <= 7; ++n)
            w->week[n]->setChecked(n == 1 || n == 7);
        w->log_use->setChecked(true);
        w->log_type->button(1)->click();
        // Holds a backslash and a quote, the two characters that must be escaped inside a JSON
        // string.
        w->log_path->setText("日志\\a\"b");
        w->log_maxsize->setValue(12345);
        w->Btn_apply->click();
        QVERIFY(!w->Btn_apply->isEnabled());

        for (const char *c : {"forcepost", "selfchk", "postsort", "istime"})
            QCOMPARE(planvalue("5", c).toString(), QString("1"));
        // Not touched above, so it has to keep its stored 0 while its neighbours change.
        QCOMPARE(planvalue("5", "deldownfile").toString(), QString("0"));
        QCOMPARE(planvalue("5", "chkmode").toInt(), 2);
        QCOMPARE(planvalue("5", "samefile").toInt(), 0);
        QCOMPARE(planvalue("5", "plandelay").toInt(), 12);
        // Hours are written with a leading zero. Sunday to Saturday are not needed to read it: the
        // checked boxes 1 and 7 simply become ",1,7,".
        QCOMPARE(planvalue("5", "autotime").toString(), QString("<@autotime@>08:05;18:00;,1,7,<@/autotime@>"));
        // The size and the two choices are written as JSON text, the flags as real true and false.
        // cycle and data_info were not changed and appear with the defaults shown on the page.
        QCOMPARE(planvalue("5", "logs").toString(),
                 QString("{\"use\":true,\"currfilename\":\"\",\"type\":\"1\",\"path\":\"日志\\\\a\\\"b\",\"maxsize\":\"12345\",\"cycle\":\"2\","
                         "\"data_info\":true,\"data_post\":false,\"data_result\":false}"));
        // Known keys are replaced where they stand, so plandelaymax stays first and turns from the
        // text "0" into the number 40. The unknown "extra" is kept, a new key goes to the end, and
        // slashes are written as \/.
        QCOMPARE(planvalue("5", "configs").toString(),
                 QString("{\"plandelaymax\":40,\"extra\":{\"k\":\"v\\/w\"},\"filesubpath\":\"<[time=yyyy]>\\/\",\"nosaveclist\":true}"));
        // What was written reads back as the engine reads it.
        TRDataPlan p;
        // Loading goes through the engine's own reader, which takes the tags off the timing
        // window. Editor and engine must agree on the format, not just the editor with itself.
        plan_load(p, "5");
        QCOMPARE(p.plandelaymax, 40);
        QCOMPARE(p.log_maxsize, 12345);
        QCOMPARE(p.autotime, QString("08:05;18:00;,1,7,"));
        QVERIFY(p.nosaveclist && p.istime && p.forcepost);
    }

    // The largest log file as typed in the real window: an emptied box stores the smallest
    // size, and the limits come back exactly.
    void logSizeAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("emptied") << "" << 10;
        QTest::newRow("smallest") << "10" << 10;
        QTest::newRow("largest") << "99999" << 99999;
    }
    void logSizeAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        // The starting size differs from all the expected ones, so a box that ignored the typing
        // would be noticed.
        QVERIFY(sql::exec(DM->FConnbase(), "update plan set logs=:l where id=5",
                          {{":l", "{\"use\":true,\"maxsize\":\"2000\"}"}}));
        auto w = editor(5);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The size box is on this page and can take the focus only while the page is shown.
        w->PageControl->setCurrentIndex(3);
        QCOMPARE(w->log_maxsize->value(), 2000);
        w->log_maxsize->setFocus();
        QTest::keyClick(w->log_maxsize, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->log_maxsize, Qt::Key_Backspace);
        // For the empty row nothing is typed, and the box is left empty as the Backspace made it.
        QTest::keyClicks(w->log_maxsize, typed);
        // No Enter is pressed. Clicking 确定 directly after typing must still take the number that
        // is in the box.
        QTest::mouseClick(w->Btn_ok, Qt::LeftButton);
        TRDataPlan p;
        plan_load(p, "5");
        // An emptied box gives 10, the lower limit, and neither 0 nor the earlier 2000.
        QCOMPARE(p.log_maxsize, stored);
    }

    void cancelDropsTheEditsOfTheShownPlan()
    {
        auto w = editor(5);
        w->forcepost->click();
        w->plandelay->setValue(77);
        w->Btn_cancel->click();
        QCOMPARE(planvalue("5", "forcepost").toInt(), 0);
        // kPlans does not set plandelay; 30 is the default of the column, and the 77 must not have
        // replaced it.
        QCOMPARE(planvalue("5", "plandelay").toInt(), 30);
    }

    void escIsCancel()
    {
        auto w = editor(5);
        w->forcepost->click();
        w->plandelay->setValue(77);
        // Esc is sent to the window itself and has to lead to the same way out as the cancel
        // button, not to one that saves.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QCOMPARE(planvalue("5", "forcepost").toInt(), 0);
        QCOMPARE(planvalue("5", "plandelay").toInt(), 30);
    }

    void saveIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("refused"); // the column the database refuses to update
        QTest::newRow("logs") << "logs";
        QTest::newRow("configs") << "configs";
    }
    void saveIsAllOrNothing()
    {
        QFETCH(QString, refused);
        // The trigger fires when the named column is updated. The save touches more columns than
        // this one, and those would go through if each were written for itself.
        run({"create trigger refuse before update of " + refused +
             " on plan begin select raise(abort,'refused'); end"},
            DM->FConnbase());
        auto w = editor(5);
        w->plandelay->setValue(12);
        // The start time ends up in autotime and the delay in a column of its own. Neither is the
        // refused column, and still neither may be changed.
        w->starttime->setTime(QTime(8, 5));
        w->Btn_apply->click();
        QCOMPARE(planvalue("5", "plandelay").toInt(), 30);
        QCOMPARE(planvalue("5", "autotime").toString(), QString());
    }

    void showingAPlanWritesOnlyWhatIsEdited()
    {
        // NULL columns are shown as the controls' defaults; only the box the user changes is written.
        run({"update plan set plandelay=NULL,selfchk=NULL,filepath=NULL,dayaction=NULL where id=5"}, DM->FConnbase());
        auto w = editor(5);
        QCOMPARE(w->plandelay->value(), 30);
        // Nothing was edited, so the button is switched on by hand to force a save.
        w->Btn_apply->setEnabled(true);
        w->Btn_apply->click();
        // The timing window is put together from the controls and written by this save, even
        // though nobody changed it. It also proves that a save took place.
        QVERIFY(!planvalue("5", "autotime").toString().isEmpty());
        // The controls show defaults for these NULL columns. Writing the defaults back would turn
        // "not set" into a fixed value just because the plan was looked at.
        for (const char *c : {"plandelay", "selfchk", "filepath", "dayaction"})
            QVERIFY2(planvalue("5", c).isNull(), c);
        w->selfchk->click();
        w->Btn_ok->click();
        QCOMPARE(planvalue("5", "selfchk").toInt(), 1);
        // A real edit of one box must not pull the shown defaults of the others into the table
        // with it.
        QVERIFY(planvalue("5", "plandelay").isNull());
        QVERIFY(planvalue("5", "filepath").isNull());
    }

    void movingToAnotherPlanSavesTheFirst()
    {
        auto w = editor(5);
        w->deldownfile->click();
        // Leaving 方案5 saves it before 方案7 is loaded, without any button being clicked.
        w->T_plan->setCurrentItem(node(w.get(), "方案7"));
        QCOMPARE(w->Lname->text(), QString("方案7"));
        QCOMPARE(planvalue("5", "deldownfile").toInt(), 1);
        QVERIFY(!planvalue("5", "autotime").toString().isEmpty());
        // Cancel drops just what is unsaved on the plan shown now, 方案7. The edit of 方案5 was stored
        // on leaving it and stays.
        w->Btn_cancel->click();
        QCOMPARE(planvalue("5", "deldownfile").toInt(), 1);
    }

    void renameMessages_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // the plan's name or the group's afterwards
        // The blanks round the typed name are trimmed before it is stored and shown.
        QTest::newRow("plan renamed") << "方案5" << "  晚报 " << "" << "晚报";
        QTest::newRow("empty") << "方案5" << "  " << "名称不能为空" << "方案5";
        QTest::newRow("forbidden sign") << "方案5" << "a%b" << "名称不能含有“< > [ ] = / @ %”等符号" << "方案5";
        // Plan names have to differ across all groups: 方案7 belongs to group 2 and still blocks the
        // name for a plan in group 1.
        QTest::newRow("name of a plan in another group") << "方案5" << "方案7" << "名称不能重复" << "方案5";
        // The apostrophe has to be stored as a character of the name and must not end the SQL
        // string.
        QTest::newRow("quote in the name") << "方案5" << "O'Neil" << "" << "O'Neil";
        QTest::newRow("group renamed") << "空组" << "晨报" << "" << "晨报";
        QTest::newRow("group name taken") << "空组" << "2 博客" << "名称不能重复" << "空组";
    }
    void renameMessages()
    {
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        auto w = editor(5);
        QTreeWidgetItem *n = node(w.get(), caption);
        QVERIFY(n);
        const QString out = stderr_of([&] { w->renamenode(n, typed); });
        QCOMPARE(out.trimmed(), message);
        // A node without a parent is a group. The only group in the rows is 空组, hence the fixed
        // g_id 3 in the next statement.
        const bool group = !n->parent();
        const QString now = group ? sql::scalar(DM->FConnbase(), "select g_name from glist where g_id=3").toString()
                                  : planvalue("5", "name").toString();
        QCOMPARE(now, stored);
        QCOMPARE(n->text(0), stored);
        // A renamed plan is noted as "old:5,", an existing plan that changed. Renamed groups and
        // refused names leave no entry.
        QCOMPARE(planchanges, (!group && message.isEmpty()) ? QString("old:5,") : QString());
        if (!group && message.isEmpty())
            QCOMPARE(w->Lname->text(), stored);
    }

    // A name lookup that fails stores nothing and shows no message; the node keeps what was typed.
    void renameLookupFails_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("table");  // the table the lookup reads, taken away
        QTest::addColumn<QString>("stored"); // the stored name afterwards, read from the moved table
        QTest::newRow("plan") << "方案5" << "plan" << "select name from gone where id=5";
        QTest::newRow("group") << "空组" << "glist" << "select g_name from gone where g_id=3";
    }
    void renameLookupFails()
    {
        QFETCH(QString, caption);
        QFETCH(QString, table);
        QFETCH(QString, stored);
        auto w = editor(5);
        QTreeWidgetItem *n = node(w.get(), caption);
        QVERIFY(n);
        // Makes the search for a duplicate fail. The error must not be read as a free name, or the
        // rename would be reported and noted although nothing is stored.
        QVERIFY(sql::exec(DM->FConnbase(), QStringLiteral("alter table %1 rename to gone").arg(table)));
        // Starts as true, so the check below can pass only if renamenode() really returned false.
        bool took = true;
        const QString out = stderr_of([&] { took = w->renamenode(n, " 晚报 "); });
        QVERIFY(!took);
        QCOMPARE(out.trimmed(), QString());
        // After a failed lookup the node shows the typed name without blanks, whereas a refused
        // name is set back to the stored one.
        QCOMPARE(n->text(0), QString("晚报"));
        QCOMPARE(sql::scalar(DM->FConnbase(), stored).toString(), caption);
        QCOMPARE(planchanges, QString());
        // Puts the table back before the window is destroyed at the end of the test.
        QVERIFY(sql::exec(DM->FConnbase(), QStringLiteral("alter table gone rename to %1").arg(table)));
    }

    void addedThenDeletedPlanLeavesNoChange()
    {
        auto w = editor(5);
        // The new plan goes into the selected group, so a group is selected first.
        w->T_plan->setCurrentItem(node(w.get(), "2 博客"));
        w->Btn_newplan->click();
        const QString id = node_data(w->T_plan->currentItem()).id;
        // A plan made in this session is noted with "new:" and its id, an existing one that
        // changed with "old:".
        QCOMPARE(planchanges, "new:" + id + ",");
        QCOMPARE(w->Lname->text(), QString("新建项"));
        w->copyitemExecute();
        // The copy takes the name of its source plus a number, since names may not repeat.
        QCOMPARE(w->T_plan->currentItem()->text(0), QString("新建项(1)"));
        const QString copy = node_data(w->T_plan->currentItem()).id;
        w->deleteitem->trigger();
        w->T_plan->setCurrentItem(node(w.get(), "新建项"));
        w->deleteitem->trigger();
        // Both plans were made and deleted within the session, so their entries cancel out.
        // Deleting a plan that existed before leaves an "old:" entry instead.
        QCOMPARE(planchanges, QString());
        // isValid() asks whether the row exists at all. isNull() would not tell a deleted plan
        // from an empty column.
        QVERIFY(!planvalue(id, "id").isValid() && !planvalue(copy, "id").isValid());
    }

    void deleteTakesArticlesOfAPlanOnly_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");     // articles left of the 3 + 2 + 1
        QTest::addColumn<QString>("changes");
        QTest::addColumn<bool>("gone");
        // Plan 3 owns three of the six articles, published or not, and all three go with it.
        QTest::newRow("plan") << "方案3" << "是否要删除？" << 3 << "old:3," << true;
        // The empty group has g_id 3, the same number as plan 3 with its three articles. A delete
        // that went by the number without looking at the kind of node would take them.
        QTest::newRow("empty group") << "空组" << "是否要删除？" << 6 << "" << true;
        // The question is asked first and the refusal follows, so both texts appear and nothing is
        // deleted or noted.
        QTest::newRow("group that holds plans") << "1 新闻" << "是否要删除？\n该分组非空，不能删除" << 6 << "" << false;
    }
    void deleteTakesArticlesOfAPlanOnly()
    {
        QFETCH(QString, caption);
        QFETCH(QString, message);
        QFETCH(int, left);
        QFETCH(QString, changes);
        QFETCH(bool, gone);
        run({"insert into list(planid,postflag) values (3,0),(3,1),(3,0),(5,0),(5,1),(7,0)"}, DM->FconnData());
        curplanid = "3";
        auto w = editor(5);
        w->T_plan->setCurrentItem(node(w.get(), caption));
        const QString out = stderr_of([&] { w->deleteitem->trigger(); });
        QCOMPARE(out.trimmed(), message);
        QCOMPARE(articles("1=1"), left);
        QCOMPARE(planchanges, changes);
        // curplanid was set to 3 above. It must be emptied when that plan is deleted, or it would
        // go on naming a plan that is gone, and it must stay in the other cases.
        QCOMPARE(curplanid.isEmpty(), caption == "方案3");
        QCOMPARE(node(w.get(), caption) == nullptr, gone);
    }

    void movedPlanChangesGroup()
    {
        auto w = editor(5);
        QTreeWidgetItem *n = node(w.get(), "方案5");
        // Dropping on a plan means moving into that plan's group, here group 2.
        w->movenode(n, node(w.get(), "方案7"));
        QCOMPARE(planvalue("5", "g_id").toInt(), 2);
        // The node itself is moved under its new parent, so a pointer taken before the move
        // remains usable.
        QCOMPARE(n->parent(), node(w.get(), "2 博客"));
        QCOMPARE(planchanges, QString("old:5,"));
    }

    void okDeletesUnpublishedArticlesOfChangedRule_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("pickback");
        QTest::addColumn<int>("left5");
        QTest::addColumn<int>("rule");
        // Plan 5 has three articles, one of them with postflag 1. That one survives and the two
        // unpublished ones go, so 1 is left.
        QTest::newRow("OK after a new rule") << true << false << 1 << 2;
        // Choosing rule 1 again brings back the rule the plan started with. The plan must then
        // drop out of cjchanged, and all three articles stay.
        QTest::newRow("OK after picking the old rule again") << true << true << 3 << 1;
        QTest::newRow("Cancel") << false << false << 3 << 1;
    }
    void okDeletesUnpublishedArticlesOfChangedRule()
    {
        QFETCH(bool, ok);
        QFETCH(bool, pickback);
        QFETCH(int, left5);
        QFETCH(int, rule);
        run({"insert into list(planid,postflag) values (5,0),(5,1),(5,0),(7,0),(7,1)"}, DM->FconnData());
        auto w = editor(5);
        // ruletree_find looks up the node for rule id "2" in the picker's own tree, and choose()
        // takes it as if the user had picked it.
        w->rulecj->choose(ruletree_find("2", w->rulecj->tree()));
        QCOMPARE(w->rulecj->text(), QString("采集B"));
        if (pickback)
            w->rulecj->choose(ruletree_find("1", w->rulecj->tree()));
        else
            QVERIFY(w->cjchanged.contains("5"));
        // Plan 7 shown when the window closes: its articles stay.
        if (ok) {
            // Moving on stores the new rule for plan 5 but deletes nothing yet. The articles go on
            // OK, for the plans noted in cjchanged and not for the plan shown at that moment.
            w->T_plan->setCurrentItem(node(w.get(), "方案7"));
            w->Btn_ok->click();
        } else {
            // Cancel on the edited plan itself: the old rule stays in the table and no article is
            // deleted.
            w->Btn_cancel->click();
        }
        QCOMPARE(articles("planid=5"), left5);
        QCOMPARE(articles("planid=5 and postflag=1"), 1);
        QCOMPARE(articles("planid=7"), 2);
        QCOMPARE(planvalue("5", "rulecj").toInt(), rule);
    }

    void ruleEditorButtonOffersTheRuleChosenThere_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes: the plan takes it") << true;
        QTest::newRow("No: the plan keeps its rule") << false;
    }
    void ruleEditorButtonOffersTheRuleChosenThere()
    {
        QFETCH(bool, yes);
        TFrm_work main(nullptr, {"wordharvest"});
        int seen = -1;
        // A collection rule editor in which the user makes and selects rule 4.
        TFrm_work::register_window("N1", [&] {
            seen = rdatabase.reccj;
            sql::exec(DM->FConnbase(), "insert into rule_c(id,name,g_id) values (4,'采集D',10)");
            rdatabase.reccj = 4;
        });
        // Sets the answer to the question whether the plan should take the rule chosen in the
        // other editor.
        set_unattended_answer(yes);
        editoropen = true; // as the main window leaves it while the plan editor shows
        auto w = editor(5);
        const QString out = stderr_of([&] { w->Btn_cj->click(); });
        TFrm_work::register_window("N1", nullptr);
        // Opening a second editor from the first must not clear the flag, since the plan editor is
        // still showing.
        QVERIFY(editoropen);
        // The rule editor has to open on the rule the plan uses now, so the button puts id 1 into
        // reccj before it opens the window.
        QCOMPARE(seen, 1);
        QVERIFY(out.contains("使用新选择的采集规则"));
        QCOMPARE(w->rulecj->text(), yes ? QString("采集D") : QString("采集A"));
        // Taking another rule over the button counts as a rule change just like picking it in the
        // list, so its articles are due on OK as well.
        QCOMPARE(w->cjchanged.contains("5"), yes);
        w->Btn_ok->click();
        QCOMPARE(planvalue("5", "rulecj").toInt(), yes ? 4 : 1);
        editoropen = false;
    }

    void closingRefreshesTheMainWindow_data()
    {
        QTest::addColumn<bool>("working");
        QTest::newRow("no job: plan tree rebuilt, ticks kept") << false;
        QTest::newRow("job on the shown plan: only its delay") << true;
    }
    void closingRefreshesTheMainWindow()
    {
        QFETCH(bool, working);
        TFrm_work main(nullptr, {"wordharvest"});
        // Ticks plans 3 and 7 and leaves 5 unticked, so that a rebuilt tree which ticks everything
        // or nothing is noticed.
        for (QTreeWidgetItem *n : tree_nodes(main.CT_work))
            if (n->parent() && node_data(n).id != "5")
                n->setCheckState(0, Qt::Checked);
        // The plan of the running job is also the one edited below; the delay is handed on to the
        // job for this plan.
        curplanid = "7";
        workflag = working;
        {
            // The inner block destroys the editor before the main window is examined.
            auto w = editor(7);
            w->renamenode(node(w.get(), "方案7"), "周刊");
            w->plandelay->setValue(45);
            w->Btn_ok->click();
        }
        workflag = false;
        QCOMPARE(rdatabase.recplan, 7);
        QCOMPARE(sql::scalar(DM->FConnbase(), "select recplan from base").toInt(), 7);
        QStringList captions;
        for (QTreeWidgetItem *n : tree_nodes(main.CT_work))
            if (n->parent() && n->checkState(0) == Qt::Checked)
                captions << n->text(0);
        // Without a job the tree is rebuilt, shows 周刊 and keeps the ticks on the same plans. While
        // a job runs the tree is left alone, so the old caption 方案7 stays.
        QCOMPARE(captions, working ? QStringList({"方案3", "方案7"}) : QStringList({"方案3", "周刊"}));
        // The running job gets the new delay of 45 at once through this global. Without a job it
        // stays 0, and the delay is just stored.
        QCOMPARE(articledelay, working ? 45 : 0);
        QCOMPARE(planvalue("7", "plandelay").toInt(), 45);
    }

    void dailyLimitRestartsTodaysCount()
    {
        // Plan 7 starts with 2 left over and a limit of 3, so the two differ. Plan 5 has count 0
        // and limit 0, so they are equal and its old time may not be touched.
        IniFile(ini()).writeInteger("planday", "plan7", 2);
        IniFile(ini()).writeInteger("planday", "plan5", 0);
        IniFile(ini()).writeString("planday", "plantime5", "2020-01-01 00:00:00");
        auto w = editor(7);
        // Showing a plan starts today's count again at its limit (3) when it differs.
        QCOMPARE(IniFile(ini()).readInteger("planday", "plan7"), 3);
        // A plan whose count already is its limit keeps the time of that count.
        w->T_plan->setCurrentItem(node(w.get(), "方案5"));
        QCOMPARE(IniFile(ini()).readString("planday", "plantime5"), QString("2020-01-01 00:00:00"));
        w->T_plan->setCurrentItem(node(w.get(), "方案7"));
        // Changing the limit rewrites the count in the ini file at once, before the plan itself is
        // saved.
        w->dayaction->setValue(5);
        // Opened after the change, so that it reads the values just written.
        IniFile f(ini());
        QCOMPARE(f.readInteger("planday", "plan7"), 5);
        const QDateTime when = QDateTime::fromString(f.readString("planday", "plantime7"), "yyyy-MM-dd HH:mm:ss");
        // The time is written to the second, so a few seconds of difference are allowed.
        QVERIFY(qAbs(when.secsTo(clock_now())) < 5);
        w->Btn_ok->click();
        QCOMPARE(planvalue("7", "dayaction").toInt(), 5);
    }


    // The one-line boxes of the files and log pages drop the line breaks of a pasted text, as a
    // one-line box does: a folder or file name never holds one.
    void pastedLineBreaksDropped_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("自动命名前缀") << "prename";
        QTest::newRow("本地下载目录") << "filepath";
        QTest::newRow("下载子目录") << "filesubpath";
        QTest::newRow("日志保存目录") << "log_path";
    }
    void pastedLineBreaksDropped()
    {
        QFETCH(QString, box);
        auto w = editor(5);
        auto *e = w->findChild<QLineEdit *>(box);
        QVERIFY(e);
        e->clear();
        e->setFocus();
        // The text has a break in the middle and one at the end, in both styles. The parts are
        // joined without a blank: "abcd".
        QApplication::clipboard()->setText("ab\r\ncd\n");
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e->text(), QString("abcd"));
        w->Btn_ok->click();
        TRDataPlan p;
        // Reads the plan back through the engine's loader, because the four boxes are stored in
        // different places, two of them inside the JSON columns.
        plan_load(p, "5");
        const QString stored = box == "prename" ? p.prename
                               : box == "filepath" ? p.filepath
                               : box == "filesubpath" ? p.filesubpath
                                                      : p.log_path;
        QCOMPARE(stored, QString("abcd"));
    }

    void prefixRefusesFileNameSigns()
    {
        QVERIFY(sql::exec(DM->FConnbase(), "update plan set prename='qx' where id=5"));
        auto w = editor(5);
        w->prename->setFocus();
        // A key press is used because the refusal happens while typing; the sign is rejected with
        // a message and does not enter the box.
        const QString out = stderr_of([&] { QTest::keyClick(w->prename, '?'); });
        QCOMPARE(out.trimmed(), QString("文件名不能含有* \" | < > : / \\ ? 等符号"));
        QCOMPARE(w->prename->text(), QString("qx"));
        // A permitted letter after the refused one still goes to the end of the text, so the box
        // is not left blocked.
        QTest::keyClick(w->prename, 'z');
        w->Btn_ok->click();
        QCOMPARE(planvalue("5", "prename").toString(), QString("qxz"));
    }

    // A plan that lacks one of its three rules cannot run: 确定 stores it as it is, says which
    // rule is missing and keeps the window open on the basic page.
    void okSaysWhichRuleIsMissing_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("message");
        QTest::newRow("no collection rule") << "rulecj=0" << "方案（方案5）的“采集规则”未设置，请修改！";
        QTest::newRow("no middle rule") << "rulemg=0" << "方案（方案5）的“中间规则”未设置，请修改！";
        // Rule 99 does not exist. An id that leads nowhere is treated like the 0 of a rule that
        // was never set.
        QTest::newRow("publishing rule deleted") << "rulepost=99" << "方案（方案5）的“发布规则”未设置，请修改！";
        // One message for each missing rule, in the order collection, middle, publishing. The
        // check does not stop at the first.
        QTest::newRow("none of them") << "rulecj=0,rulemg=0,rulepost=0"
                                      << "方案（方案5）的“采集规则”未设置，请修改！\n"
                                         "方案（方案5）的“中间规则”未设置，请修改！\n"
                                         "方案（方案5）的“发布规则”未设置，请修改！";
    }
    void okSaysWhichRuleIsMissing()
    {
        QFETCH(QString, set);
        QFETCH(QString, message);
        QVERIFY(sql::exec(DM->FConnbase(), "update plan set " + set + " where id=5"));
        auto w = editor(5);
        w->show();
        // Another page than the basic one is opened first, so the return to page 0 further down
        // can be seen.
        w->PageControl->setCurrentIndex(2);
        w->plandelay->setValue(44);
        QCOMPARE(stderr_of([&] { w->Btn_ok->click(); }).trimmed(), message);
        QVERIFY(w->isVisible());
        QCOMPARE(w->PageControl->currentIndex(), 0);
        // What was typed is stored all the same.
        QCOMPARE(planvalue("5", "plandelay").toInt(), 44);
        // Once the rules are picked, 确定 closes without a word.
        for (const PlanRuleKind &k : plan_rulekinds())
            (w.get()->*k.picker)->pick("1");
        // The choices are made in all three pickers before any is reported as closed. With true
        // the editor takes over what was picked.
        for (const PlanRuleKind &k : plan_rulekinds())
            w->pickerclosed(k.kind, true);
        QCOMPARE(stderr_of([&] { w->Btn_ok->click(); }).trimmed(), QString());
        QVERIFY(!w->isVisible());
        QCOMPARE(planvalue("5", "rulepost").toInt(), 1);
    }

    void helpPanelOfTheFilesPage_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("closed by OK") << true;
        QTest::newRow("closed by Cancel") << false;
    }
    // The files page explains the download folder and subfolder; the help window goes with the editor.
    void helpPanelOfTheFilesPage()
    {
        QFETCH(bool, ok);
        auto w = editor(5);
        w->show();
        // Finds the page by its caption, so the test does not depend on the order of the tabs.
        for (int i = 0; i < w->PageControl->count(); ++i)
            if (w->PageControl->tabText(i) == "文件")
                w->PageControl->setCurrentIndex(i);
        auto *b = w->findChild<QToolButton *>("Help_files");
        QVERIFY(b && b->isVisible());
        b->click();
        // Held by a QPointer because the help window may be deleted or just hidden when the editor
        // closes; the last check accepts both.
        QPointer<TFrm_help> h = helpwindow();
        QVERIFY(h && h->isVisible());
        QCOMPARE(h->Headp->text(), QString("帮助：方案配置"));
        const QString text = h->info->toPlainText();
        QVERIFY2(text.contains("无需上传") && text.contains("数据项标记"), qPrintable(text));
        (ok ? w->Btn_ok : w->Btn_cancel)->click();
        QVERIFY(!h || !h->isVisible());
    }

    void registeredUnderTheMenu()
    {
        editors_init();
        QVERIFY(TFrm_work::haswindow("N4"));
        TFrm_work main(nullptr, {"wordharvest"});
        QTimer closer;
        // openwindow() runs the editor as a modal window and returns only after it closes. The
        // timer fires inside that event loop and clicks Cancel, otherwise the test would hang.
        connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<TFrm_plan *>(QApplication::activeModalWidget()))
                d->Btn_cancel->click();
        });
        // The timer repeats every 20 ms. A tick that comes before the editor is the active modal
        // window finds nothing to close and does no harm.
        closer.start(20);
        QVERIFY(main.openwindow("N4"));
        // After the modal window has closed, the global pointer must be empty and the flag
        // cleared, or the program would take the editor for still open.
        QVERIFY(!Frm_plan);
        QVERIFY(!editoropen);
    }
};

QTEST_MAIN(TstPzPlan)
#include "tst_pz_plan.moc"
