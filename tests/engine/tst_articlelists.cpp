// The article lists: paging by id, the filters, marking, deleting and clearing, closing.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/sqldb.h"
#include "core/ui/qxcontrols.h"
#include "engine/articlelists.h"
#include "engine/msgbox_widgets.h"
#include "engine/windows.h"
#include "engine/work.h"
#include "support/testsupport.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QElapsedTimer>
#include <QtTest>
#include <memory>

namespace {

using Form = TArticleListForm;

// The form comes back already shown and owned by the caller. As a local in a test function it is
// destroyed when that function returns, so before cleanup() closes the databases it reads.
std::unique_ptr<Form> makeform(bool published)
{
    std::unique_ptr<Form> f;
    if (published)
        f.reset(new TFrm_clist);
    else
        f.reset(new TFrm_list);
    f->show();
    return f;
}

// The ids shown, top to bottom.
QList<qint64> shown(const Form &f)
{
    // rowCount() counts only the rows fetched so far, so a long keyword search gives a partial
    // list here until fetchMore() has run, as keywordListsEveryMatch shows. A page of 100 rows is
    // read completely.
    QList<qint64> ids;
    for (int r = 0; r < f.model()->rowCount(); ++r)
        ids << f.model()->idAt(r);
    return ids;
}

// Turns "7,4,3" into {7,4,3}, keeping the order, because the tests compare order as well as
// content. An empty string gives an empty list, which stands for "no rows expected". marking()
// uses it for grid row numbers too.
QList<qint64> ids(const QString &text)
{
    QList<qint64> out;
    for (const QString &s : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << s.trimmed().toLongLong();
    return out;
}

// Adds whole rows to the selection without moving the current row, so a test can keep the two
// apart.
void selectrows(Form &f, const QList<int> &rows)
{
    for (int r : rows)
        f.D_list->selectionModel()->select(f.model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// NoUpdate moves the current row and leaves the selection as it was; the tests for "no selection,
// current row only" depend on that.
void setcurrent(Form &f, int row)
{
    f.D_list->selectionModel()->setCurrentIndex(f.model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

// Picks by the stored value, not by the text on show: "" is the entry 全部. A value that is not in
// the list gives index -1, which means no choice at all.
void choose(TCjComboBox *box, const QString &value) { box->setCurrentIndex(int(box->Values().indexOf(value))); }

} // namespace

// Each data row of each test gets its own folder with fresh copies of both databases, so ids start
// again at 1 and no test sees another's changes. The tests drive the real forms through their
// widgets and then compare the grid, the database, or both.
class TstArticleLists : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    TDM *dm = nullptr;

    // By default QVERIFY2 returns only from the function it stands in. A failing statement here
    // marks the test as failed, but the calling test goes on with the rows it has; rows() behaves
    // the same way.
    void data(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(DM->FconnData(), s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    // n rows numbered 1..n into list; expr gives the other columns from i.
    void rows(int n, const QString &columns, const QString &values)
    {
        // The recursive query starts with i=1 before it looks at :n, so n must be at least 1; 0
        // would still insert one row. columns and values are pasted in as SQL text, and only n is
        // bound. The ids match i because the table starts empty.
        QString e;
        QVERIFY2(sql::exec(DM->FconnData(),
                           QStringLiteral("insert into list(") + columns +
                               QStringLiteral(") with recursive n(i) as (select 1 union all select i+1 from n "
                                              "where i<:n) select ") +
                               values + QStringLiteral(" from n"),
                           {{":n", n}}, &e),
                 qPrintable(e));
    }
    qint64 scalar(const QString &s) { return sql::scalar(DM->FconnData(), s).toLongLong(); }
    // Gives one digit per row in id order, so with ids 1..n and no gaps the digit at position k
    // belongs to id k: "00010" means only id 4 is set. A null reads as 0.
    QString flags(const QString &column)
    {
        QString out;
        QSqlQuery q(DM->FconnData());
        sql::exec(q, QStringLiteral("select ") + column + QStringLiteral(" from list order by id"));
        while (q.next())
            out += QString::number(q.value(0).toInt());
        return out;
    }

private slots:
    void initTestCase()
    {
        // Made once for the whole run, while the connections are opened in init() and closed in
        // cleanup() around each data row.
        dm = new TDM(this);
        engine_windows_init();
    }
    void init()
    {
        // Assigning the new folder deletes the one of the previous data row, whose databases
        // cleanup() has already closed. The files are copied and the program folder is set before
        // anything is opened, so the tests write to the copies.
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"qx.sdb", "data.sdb"}));
        set_app_dir(tmp->path());
        QVERIFY(db_openbase());
        QVERIFY(db_opendata());
        // Two plans with a gap between their ids, so a plan's id cannot be mistaken for its
        // position in the combo box. Plans live in the base database, articles in the data
        // database.
        QVERIFY(sql::exec(DM->FConnbase(), "insert into plan(id,name,g_id) values (3,'方案3',0),(5,'方案5',0)"));
        // Both flags are global and outlast a test: clearAll and openAndClose set them, and
        // closing a list raises stopflag.
        stopflag = workflag = false;
    }
    void cleanup()
    {
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    // Matching rows have the even ids; the odd ones belong to the other list.  Ranks count
    // from the newest matching row (1).
    void paging_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<int>("matching");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("firstrank");
        QTest::addColumn<int>("lastrank");
        QTest::addColumn<int>("page");
        for (bool pub : {false, true}) {
            const char *w = pub ? "published " : "unpublished ";
            QTest::addRow("%sfirst page", w) << pub << 250 << "" << 1 << 100 << 1;
            // Worked through: with 250 matching rows, rank 101 is id 2*(250-101+1) = 300 and rank
            // 200 is id 102, so page 2 runs from 300 down to 102.
            QTest::addRow("%snext", w) << pub << 250 << "next" << 101 << 200 << 2;
            QTest::addRow("%snext twice: the rest", w) << pub << 250 << "next next" << 201 << 250 << 3;
            QTest::addRow("%snext on the last page", w) << pub << 250 << "next next next" << 201 << 250 << 3;
            // Pages are counted from the newest row, so the last page holds the 50 left over and
            // not the oldest 100. Going back from it lands on the same ranks 101 to 200 that
            // "next" shows from page 1.
            QTest::addRow("%slast: the oldest", w) << pub << 250 << "last" << 201 << 250 << 3;
            QTest::addRow("%sprevious from the last", w) << pub << 250 << "last prev" << 101 << 200 << 2;
            QTest::addRow("%sprevious twice", w) << pub << 250 << "last prev prev" << 1 << 100 << 1;
            QTest::addRow("%sfirst from the last", w) << pub << 250 << "last first" << 1 << 100 << 1;
        }
        // A count that divides evenly by 100 must not produce an empty third page.
        QTest::newRow("exactly 200: last page is full") << false << 200 << "last" << 101 << 200 << 2;
        QTest::newRow("previous on page 2 shows page 1") << false << 200 << "next prev" << 1 << 100 << 1;
        QTest::newRow("refresh keeps the page") << false << 250 << "next refresh" << 101 << 200 << 2;
        QTest::newRow("one page: next") << false << 50 << "next" << 1 << 50 << 1;
        QTest::newRow("one page: last") << false << 50 << "last" << 1 << 50 << 1;
        // Rank 0 makes the expected list empty, and the page number stays 1 even with no rows.
        QTest::newRow("empty: next, last, previous") << false << 0 << "next last prev" << 0 << 0 << 1;
    }
    void paging()
    {
        QFETCH(bool, published);
        QFETCH(int, matching);
        QFETCH(QString, steps);
        QFETCH(int, firstrank);
        QFETCH(int, lastrank);
        QFETCH(int, page);
        // One row more than twice the matches, so the highest id is odd and the newest row of all
        // belongs to the other list. In the SQL text the space in "i % 2" matters: "%2" would be
        // taken as a place marker by arg().
        const int pf = published ? 1 : 0;
        rows(2 * matching + 1, "planid,title,postflag",
             QStringLiteral("3,'T'||i,case when i % 2 = 0 then %1 else %2 end").arg(pf).arg(1 - pf));
        auto f = makeform(published);
        for (const QString &s : steps.split(' ', Qt::SkipEmptyParts)) {
            if (s == "next")
                f->btnnext->click();
            else if (s == "prev")
                f->btnprior->click();
            else if (s == "last")
                f->btnlast->click();
            else if (s == "first")
                f->btnfirst->click();
            else
                f->btnrefresh->click();
        }
        QList<qint64> want;
        // The test r >= 1 keeps the rank 0 of the empty case from adding an id.
        for (int r = firstrank; r >= 1 && r <= lastrank; ++r)
            want << 2 * qint64(matching - r + 1);
        QCOMPARE(shown(*f), want);
        QCOMPARE(f->page(), page);
    }

    void unpublishedFilters_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("sensitive");
        QTest::addColumn<QString>("want");
        QTest::newRow("no filter") << "" << "all" << "" << false << "7,4,3,2,1";
        QTest::newRow("plan 3") << "3" << "all" << "" << false << "7,2,1";
        QTest::newRow("waiting") << "" << "wait" << "" << false << "3,1";
        QTest::newRow("processed") << "" << "done" << "" << false << "7,4,2";
        QTest::newRow("error 2") << "" << "all" << "2" << false << "3,2";
        // errflag 0 is a value to filter by, while "" means no filter. Mixing them up would list
        // all five unpublished rows instead of 7 and 1.
        QTest::newRow("error 0 is not 全部") << "" << "all" << "0" << false << "7,1";
        QTest::newRow("sensitive") << "" << "all" << "" << true << "7,4,3";
        // The filters are joined with "and": only row 4 has plan 5, is processed, carries error 9
        // and is marked sensitive.
        QTest::newRow("all four") << "5" << "done" << "9" << true << "4";
        QTest::newRow("nothing matches") << "3" << "wait" << "9" << false << "";
    }
    void unpublishedFilters()
    {
        QFETCH(QString, plan);
        QFETCH(QString, state);
        QFETCH(QString, error);
        QFETCH(bool, sensitive);
        QFETCH(QString, want);
        // Rows 5 and 6 are published and never listed here.
        data({"insert into list(id,planid,actionflag,postflag,errflag,chkflag) values "
              "(1,3,0,0,0,0),(2,3,1,0,2,0),(3,5,0,0,2,1),(4,5,1,0,9,1),(5,3,0,1,0,0),(6,5,1,1,9,1),(7,3,1,0,0,1)"});
        auto f = makeform(false);
        // The cast holds because makeform(false) creates a TFrm_list; the filter controls belong
        // to that class and not to the shared base type.
        auto &w = static_cast<TFrm_list &>(*f);
        QCOMPARE(w.planlist->itemText(0), QString("全部"));
        QCOMPARE(w.planlist->Values(), QStringList({"", "3", "5"}));
        // No search button is pressed: changing a control is enough to run the query again, and
        // each change adds to the filters set before it.
        choose(w.planlist, plan);
        (state == "wait" ? w.rbwait : state == "done" ? w.rbdone : w.rball)->setChecked(true);
        choose(w.errlist, error);
        w.chkmg->setChecked(sensitive);
        QCOMPARE(shown(w), ids(want));
        // Rows already processed cannot be processed again, and waiting rows have nothing to
        // repost, so each state switches off the button that makes no sense for it. With "all"
        // both stay enabled.
        QCOMPARE(w.btnaction->isEnabled(), state != "done");
        QCOMPARE(w.btnrepost->isEnabled(), state != "wait");
    }

    void filterResetsPage()
    {
        // Plan 5 gets ids 3, 6, ... 300, exactly 100 rows and so one page. The test starts from
        // page 3 of all 300 rows; if the page number were kept when the filter changes, the grid
        // would be empty.
        rows(300, "planid,title", "case when i%3=0 then 5 else 3 end,'T'||i");
        auto f = makeform(false);
        auto &w = static_cast<TFrm_list &>(*f);
        w.btnnext->click();
        w.btnnext->click();
        QCOMPARE(w.page(), 3);
        choose(w.planlist, "5");
        QCOMPARE(w.page(), 1);
        QCOMPARE(w.model()->rowCount(), 100);
        QCOMPARE(w.model()->idAt(0), 300);
        QCOMPARE(shown(w).size(), 100);
    }

    void publishedFilters_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("want");
        // Row 9 has the oldest posttime and still comes first, so the order is by id, newest
        // first, and not by time.
        QTest::newRow("all plans") << "" << "plan" << "" << "" << "" << "9,4,3,2,1";
        QTest::newRow("plan 3") << "3" << "plan" << "" << "" << "" << "3,1";
        // Row 2 was posted at 23:59:59 and row 3 at 00:00:01, so they test the edges of a day.
        // Comparing posttime directly with the bare text "2024-01-03" as upper limit would lose
        // rows 3 and 4, since a text with a time after the date sorts later.
        QTest::newRow("two days, both included") << "" << "browse" << "2024-01-02" << "2024-01-03" << "" << "4,3,2";
        QTest::newRow("plan and days") << "5" << "browse" << "2024-01-01" << "2024-01-02" << "" << "2";
        QTest::newRow("one day") << "" << "browse" << "2024-01-03" << "2024-01-03" << "" << "4,3";
        QTest::newRow("keyword ignores case") << "" << "find" << "" << "" << " hello " << "1";
        // Row 4 belongs to plan 5, although plan 3 is chosen in the combo box: a keyword searches
        // all plans.
        QTest::newRow("keyword drops the plan") << "3" << "find" << "" << "" << "ABC" << "4";
        QTest::newRow("double quotes") << "" << "find" << "" << "" << "\"引号\"" << "2";
        QTest::newRow("single quotes") << "" << "find" << "" << "" << "'单引号'" << "2";
        QTest::newRow("percent is literal") << "" << "find" << "" << "" << "%" << "3";
        // Taken as a wildcard, "o%w" would match "Hello World" through "o W"; taken literally it
        // matches nothing.
        QTest::newRow("wildcards are literal") << "" << "find" << "" << "" << "o%w" << "";
        QTest::newRow("underscore is literal") << "" << "find" << "" << "" << "c_d" << "4";
        QTest::newRow("empty keyword: all") << "" << "find" << "" << "" << "  " << "9,4,3,2,1";
        // Capitals beyond A to Z: the title is found by the keyword typed as it shows.
        QTest::newRow("Cyrillic as typed") << "" << "find" << "" << "" << "Привет" << "9";
        QTest::newRow("accented capital as typed") << "" << "find" << "" << "" << "École" << "9";
        // The É is the same character in key and title, and only C, O, L and E need their case
        // ignored. SQLite's built-in case folding covers just A to Z.
        QTest::newRow("accented capital, A to Z in any case") << "" << "find" << "" << "" << "ÉCOLE" << "9";
    }
    void publishedFilters()
    {
        QFETCH(QString, plan);
        QFETCH(QString, action);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, key);
        QFETCH(QString, want);
        // Row 8 is unpublished but has a date and a title that the day and keyword cases would
        // match, so it shows up if a filter loses the published condition. In the SQL text a
        // doubled single quote stands for one.
        data({"insert into list(id,planid,postflag,posttime,title) values "
              "(1,3,1,'2024-01-01 08:00:00','Hello World'),"
              "(2,5,1,'2024-01-02 23:59:59','今日 \"引号\" 与 ''单引号'''),"
              "(3,3,1,'2024-01-03 00:00:01','100% 成功'),"
              "(4,5,1,'2024-01-03 12:00:00','abc_def'),"
              "(9,5,1,'2023-06-01 12:00:00','Привет École'),"
              "(8,3,0,'2024-01-02 10:00:00','Hello')"});
        auto f = makeform(true);
        auto &w = static_cast<TFrm_clist &>(*f);
        choose(w.planlist, plan);
        if (action == "browse") {
            w.dtstart->setDate(QDate::fromString(from, Qt::ISODate));
            w.dtend->setDate(QDate::fromString(to, Qt::ISODate));
            w.browseClick();
        } else if (action == "find") {
            w.Ekey->setText(key);
            w.findClick();
        }
        QCOMPARE(shown(w), ids(want));
        QCOMPARE(w.page(), 1);
    }

    // A keyword search lists every match; the grid reads them as it scrolls, not all at once.
    void keywordListsEveryMatch()
    {
        // The even ids match, which makes 500 rows, five times a page. The oldest match is id 2,
        // expected at row 499.
        rows(1000, "planid,postflag,title", "3,1,case when i%2=0 then 'news '||i else 'other' end");
        auto f = makeform(true);
        auto &w = static_cast<TFrm_clist &>(*f);
        w.Ekey->setText("NEWS");
        w.findClick();
        // The model has to start with part of the result. fetchMore() then adds rows in chunks
        // until canFetchMore() says no, as a view does while scrolling.
        QVERIFY(w.model()->rowCount() < 500);
        while (w.model()->canFetchMore({}))
            w.model()->fetchMore({});
        QCOMPARE(w.model()->rowCount(), 500);
        QCOMPARE(w.model()->idAt(499), 2);
    }

    void marking_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("start"); // actionflag of ids 1..5
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("selected"); // grid rows (0 = id 5)
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("actionflags");
        QTest::addColumn<QString>("postflags");
        QTest::addColumn<int>("shownafter");
        // Grid row r is id 5-r, so current row 1 is id 4 and the fourth digit changes: "00010".
        QTest::newRow("处理: no selection, current row only")
            << false << "00000" << "btnaction" << "" << 1 << "00010" << "00000" << 5;
        // A selection wins over the current row: rows 0 and 2 are ids 5 and 3, while current row 4
        // (id 1) stays unmarked.
        QTest::newRow("处理: selected rows") << false << "00000" << "btnaction" << "0,2" << 4 << "00101" << "00000" << 5;
        QTest::newRow("发布: rows leave the list") << false << "00000" << "btnpost" << "0,1" << 0 << "00011" << "00011"
                                                    << 3;
        // On the unpublished list, reposting clears only actionflag, here of id 2, so the row
        // stays in view.
        QTest::newRow("重新发布") << false << "11111" << "btnrepost" << "3" << 0 << "10111" << "00000" << 5;
        // On the published list the same button name clears actionflag and postflag of ids 4 and
        // 1, which moves both rows out of this list.
        QTest::newRow("标记重发") << true << "11111" << "btnrepost" << "1,4" << 0 << "01101" << "01101" << 3;
    }
    void marking()
    {
        QFETCH(bool, published);
        QFETCH(QString, start);
        QFETCH(QString, button);
        QFETCH(QString, selected);
        QFETCH(int, current);
        QFETCH(QString, actionflags);
        QFETCH(QString, postflags);
        QFETCH(int, shownafter);
        // substr counts from 1, so row i takes the i-th digit of start, and +0 turns that
        // character into a number.
        rows(5, "planid,title,postflag,actionflag",
             QStringLiteral("3,'T'||i,%1,substr('%2',i,1)+0").arg(published ? 1 : 0).arg(start));
        auto f = makeform(published);
        setcurrent(*f, current);
        QList<int> sel;
        for (qint64 r : ids(selected))
            sel << int(r);
        selectrows(*f, sel);
        // Checked after the rows are selected: setting the box from code must not widen the
        // selection, and the check at the end shows that the command clears it again.
        f->selall->setChecked(!selected.isEmpty());
        // Found by object name because the button differs from case to case; both forms have a
        // btnrepost.
        f->findChild<QToolButton *>(button)->click();
        QCOMPARE(flags("actionflag"), actionflags);
        QCOMPARE(flags("postflag"), postflags);
        QCOMPARE(f->model()->rowCount(), shownafter);
        QVERIFY(f->D_list->selectionModel()->selectedRows().isEmpty());
        QVERIFY(!f->selall->isChecked());
    }

    // The grid's own edits and the title and link edits below it reach the database.
    void editsArePosted()
    {
        rows(3, "planid,title,link", "3,'T'||i,'http://a/'||i");
        auto f = makeform(false);
        auto &w = static_cast<TFrm_list &>(*f);
        setcurrent(w, 0);
        QCOMPARE(w.title->text(), QString("T3"));
        w.title->setText("新标题");
        // setText() resets the modified mark of a QLineEdit, so it is set by hand to look like
        // typing.
        w.title->setModified(true);
        setcurrent(w, 1); // leaving the row posts it
        QCOMPARE(w.link->text(), QString("http://a/2"));
        w.link->setText("http://b/2");
        w.link->setModified(true);
        // Row 2 is id 1. Column 4 is the check box behind actionflag and takes the edit, while
        // setData() returns false for column 3.
        QVERIFY(w.model()->setData(w.model()->index(2, 4), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!w.model()->setData(w.model()->index(2, 3), 5)); // 错误 is read-only
        // A command takes what is typed in an open cell editor.
        w.D_list->edit(w.model()->index(2, 0));
        // Item views create their cell editors as children of the viewport, so the open one is
        // found there. Opening it leaves row 1 current.
        auto *cell = w.D_list->viewport()->findChild<QLineEdit *>();
        QVERIFY(cell);
        cell->setText("格内编辑");
        w.btnaction->click(); // marks the current row (id 2)
        QCOMPARE(sql::scalar(DM->FconnData(), "select title from list where id=1").toString(), QString("格内编辑"));
        w.close(); // closing posts the pending edit
        QCOMPARE(sql::scalar(DM->FconnData(), "select title from list where id=3").toString(), QString("新标题"));
        QCOMPARE(sql::scalar(DM->FconnData(), "select link from list where id=2").toString(), QString("http://b/2"));
        // Id 1 was set through its check box and id 2 by the button; id 3 was not touched.
        QCOMPARE(flags("actionflag"), QString("110"));
        QCOMPARE(flags("errflag"), QString("000"));
    }

    // Titles come from web pages: the hint over a cell shows the title as text (no markup laid
    // out, no pictures loaded), and a huge one only as far as a hint can be read.
    void hostileTitlesShowAsText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::newRow("markup") << "<b>粗</b><img src=\"file:///etc/hostname\" width=9000 height=9000>"
                                << "<b>粗</b><img src=\"file:///etc/hostname\" width=9000 height=9000>";
        QTest::newRow("table") << "<table><tr><td>格</td></tr></table>" << "<table><tr><td>格</td></tr></table>";
        QTest::newRow("entities") << "a &amp; b" << "a &amp; b";
        // 300000 characters are cut to 500, and the ellipsis after them shows that there is more.
        QTest::newRow("huge") << QString(300000, QChar(u'长')) << QString(500, QChar(u'长')) + QChar(0x2026);
    }
    void hostileTitlesShowAsText()
    {
        QFETCH(QString, title);
        QFETCH(QString, hint);
        // The title is bound and not pasted into the SQL, so its quotes and markup arrive
        // unchanged.
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(planid,title,link) values (3,:t,'http://a/1')", {{":t", title}}));
        auto f = makeform(false);
        QCOMPARE(f->model()->rowCount(), 1);
        const QRect cell = f->D_list->visualRect(f->model()->index(0, 0));
        // The program shows every hint in its own hint window, which draws the hint as text.
        install_hintwindow();
        // The tooltip event is built by hand, which avoids waiting for a real hover. visualRect()
        // is in viewport coordinates, so the event goes to the viewport and not to the grid.
        QHelpEvent he(QEvent::ToolTip, cell.center(), f->D_list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(f->D_list->viewport(), &he);
        QVERIFY(current_hintwindow() && current_hintwindow()->isVisible());
        QCOMPARE(current_hintwindow()->hint(), hint);
        // Hidden again so that the next data row cannot pass on a window left over from this one.
        current_hintwindow()->hide();
    }

    // Huge titles and links are drawn as far as their cells show them: painting the page does
    // not stop the window for seconds.
    void hugeValuesKeepTheGridAnswering()
    {
        // SQLite's printf repeats the character a million times, so the 30 rows hold about 60
        // million characters. The limit of 5 seconds is wide on purpose: it tells "draws what
        // fits" from "lays out everything", not fast from slow.
        rows(30, "planid,title,link", "3,i||printf('%.1000000c','x'),'http://a/'||printf('%.1000000c','y')");
        auto f = makeform(false);
        QCOMPARE(f->model()->rowCount(), 30);
        QElapsedTimer clock;
        clock.start();
        const QImage shot = f->D_list->viewport()->grab().toImage();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!shot.isNull());
    }

    // The title and link edits hold the whole value: a title longer than an edit's usual
    // limit is written back whole after a change, not cut short.
    void longTitleIsEditedWhole()
    {
        // 40001 characters exceed the default limit of a QLineEdit, 32767. The different last
        // character shows whether the end survived.
        const QString longtitle = QString(40000, QChar(u'题')) + QStringLiteral("尾");
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(id,planid,title,link) values (1,3,:t,'http://a/1'),"
                                           "(2,3,'T2','http://a/2')",
                          {{":t", longtitle}}));
        auto f = makeform(false);
        auto &w = static_cast<TFrm_list &>(*f);
        setcurrent(w, 1);
        QCOMPARE(w.title->text(), longtitle);
        w.title->setFocus();
        // home(false) puts the cursor at the start and drops any selection; otherwise the typed
        // key could replace the whole title.
        w.title->home(false);
        // A real key press, unlike setText(), sets the modified mark by itself, which the next
        // line checks.
        QTest::keyClick(w.title, Qt::Key_A, Qt::NoModifier);
        QVERIFY(w.title->isModified());
        setcurrent(w, 0); // leaving the row posts it
        QCOMPARE(sql::scalar(DM->FconnData(), "select title from list where id=1").toString(),
                 QStringLiteral("a") + longtitle);
        // A cell editor opened on it and left as it is changes nothing.
        w.D_list->edit(w.model()->index(1, 0));
        auto *cell = w.D_list->viewport()->findChild<QLineEdit *>();
        QVERIFY(cell);
        QCOMPARE(cell->text().size(), longtitle.size() + 1);
        // A view selects the whole text when it opens a line editor, so the cursor is moved to the
        // end first and "z" is added instead of replacing everything.
        cell->end(false);
        QTest::keyClick(cell, Qt::Key_Z, Qt::NoModifier);
        w.btnaction->click(); // takes what the open cell editor holds
        QCOMPARE(sql::scalar(DM->FconnData(), "select title from list where id=1").toString(),
                 QStringLiteral("a") + longtitle + QStringLiteral("z"));
    }

    // Deleting more than 10 selected rows gives the space back (vacuum); fewer does not.
    void deleteSelected_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("vacuumed");
        // With nothing selected the current row goes: row 5 of 30 is id 25.
        QTest::newRow("none: the current row") << 0 << 29 << false;
        QTest::newRow("10 rows") << 10 << 20 << false;
        QTest::newRow("11 rows") << 11 << 19 << true;
    }
    void deleteSelected()
    {
        QFETCH(int, selected);
        QFETCH(int, left);
        QFETCH(bool, vacuumed);
        // The 8000 characters per row make even one deletion leave free pages in the file, so
        // freelist_count can tell whether a vacuum ran.
        rows(30, "planid,title,paras", "3,'T'||i,printf('%.8000c','x')");
        auto f = makeform(false);
        setcurrent(*f, 5);
        QList<int> sel;
        // Takes every second row: 11 rows are 0, 2, ... 20, which are ids 30, 28, ... 10. The
        // current row 5 is not among them, so the counts would be off by one if it were deleted as
        // well.
        for (int r = 0; r < selected; ++r)
            sel << r * 2;
        selectrows(*f, sel);
        // Unattended, the question answers Cancel: nothing is deleted.
        const QString asked = testsupport::stderr_of([&] { f->btndelete->click(); });
        QVERIFY(asked.contains("确定删除？"));
        QCOMPARE(scalar("select count(*) from list"), 30);

        // Called directly to get past the question, which the button asks first.
        f->deleterows();
        QCOMPARE(scalar("select count(*) from list"), left);
        QCOMPARE(f->model()->rowCount(), left);
        if (selected == 0)
            QCOMPARE(scalar("select count(*) from list where id=25"), 0);
        for (int r : sel)
            QCOMPARE(scalar(QStringLiteral("select count(*) from list where id=%1").arg(30 - r)), 0);
        // A vacuum rebuilds the file without free pages; without one, the pages of the deleted
        // rows stay on the free list.
        QCOMPARE(scalar("pragma freelist_count") == 0, vacuumed);
        QVERIFY(f->D_list->selectionModel()->selectedRows().isEmpty());
    }

    void clearAll_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("left");
        QTest::newRow("unpublished") << false << false << 0;
        QTest::newRow("published") << true << false << 0;
        // 2500 left of 4500 means that one batch is 2000 rows.
        QTest::newRow("stop after the first batch") << false << true << 2500;
    }
    void clearAll()
    {
        QFETCH(bool, published);
        QFETCH(bool, stop);
        QFETCH(int, left);
        const int pf = published ? 1 : 0;
        // The last 10 rows belong to the other list and must survive, whichever list is cleared.
        rows(4510, "planid,title,postflag", QStringLiteral("3,'T'||i,case when i<=4500 then %1 else %2 end").arg(pf).arg(1 - pf));
        auto f = makeform(published);
        const QString asked = testsupport::stderr_of([&] { f->btnclear->click(); });
        QVERIFY(asked.contains(published ? "您确定要删除所有已发布的文章记录？" : "您确定要删除所有未发布的文章记录？"));
        QCOMPARE(scalar("select count(*) from list"), 4510);
        stopflag = true; // a stop request from before is cleared
        // clearrows() resets the flag at its start, so setting it here directly would have no
        // effect. The timer fires only once clearrows() lets events run, after the first batch,
        // and the request then stops the next one.
        if (stop)
            QTimer::singleShot(0, [] { stopflag = true; });
        f->selall->setChecked(true);
        f->clearrows();
        QCOMPARE(scalar(QStringLiteral("select count(*) from list where postflag=%1").arg(pf)), left);
        QCOMPARE(scalar(QStringLiteral("select count(*) from list where postflag=%1").arg(1 - pf)), 10);
        QCOMPARE(f->model()->rowCount(), qMin(left, 100));
        QVERIFY(!f->selall->isChecked());
    }

    // Deleting asks "提示" with the buttons 确定 and 取消; 取消 keeps every row, 确定 deletes.
    void deletingAsksOkOrCancel_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("clear");   // 清空, else 删除选中
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("left");
        QTest::newRow("删除选中, 取消") << false << false << false << 3;
        QTest::newRow("删除选中, 确定") << false << false << true << 2;
        QTest::newRow("清空全部, 取消") << false << true << false << 3;
        QTest::newRow("清空全部, 确定") << false << true << true << 0;
        QTest::newRow("清空列表, 确定") << true << true << true << 0;
    }
    void deletingAsksOkOrCancel()
    {
        QFETCH(bool, published);
        QFETCH(bool, clear);
        QFETCH(bool, ok);
        QFETCH(int, left);
        rows(3, "planid,title,postflag", QStringLiteral("3,'T'||i,%1").arg(published ? 1 : 0));
        install_widget_msgbox();
        set_msg_attended(true);
        // The message settings are global, and a failed QCOMPARE returns early; the guard puts
        // them back in either case, so that later tests are again answered without a user.
        auto restore = qScopeGuard([] {
            set_msgsink(nullptr);
            set_msg_attended(false);
        });
        auto f = makeform(published);
        QTRY_COMPARE(f->model()->rowCount(), 3);
        setcurrent(*f, 0);
        QString caption;
        QStringList buttons;
        // click() does not return while the modal box is open, so the answer has to come from a
        // timer running in the box's own event loop. It looks every 20 ms until a message box is
        // active.
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped before a button is clicked, so that no further tick answers a second time.
            answerer.stop();
            caption = box->windowTitle();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == (ok ? "确定" : "取消")) {
                    b->click();
                    return;
                }
            // Without a button of the wanted text the box is still closed, so the test fails in
            // the comparisons below instead of hanging.
            box->reject();
        });
        answerer.start();
        (clear ? f->btnclear : f->btndelete)->click();
        QCOMPARE(caption, QString("提示"));
        // The order of buttons in a message box depends on the platform, so the texts are compared
        // sorted.
        buttons.sort();
        QCOMPARE(buttons, QStringList({"取消", "确定"}));
        QCOMPARE(scalar("select count(*) from list"), left);
    }

    // Opening closes the main window's article query; closing stops any job and the lists
    // are registered under their menu names.
    void openAndClose()
    {
        QVERIFY(TFrm_work::haswindow("N71"));
        QVERIFY(TFrm_work::haswindow("N72"));
        rows(3, "planid,title", "3,'T'||i");
        for (bool pub : {false, true}) {
            QSqlQuery q(DM->FconnData());
            QVERIFY(sql::exec(q, "select * from list"));
            // The query is moved because the model takes it over. It stands for the article query
            // that the main window keeps open.
            DM->FQwork->setQuery(std::move(q));
            QCOMPARE(DM->FQwork->rowCount(), 3);
            // Pretends that a job is running. Closing the list must both ask it to stop and clear
            // the mark.
            workflag = true;
            stopflag = false;
            auto f = makeform(pub);
            QCOMPARE(DM->FQwork->rowCount(), 0);
            // The rows have no postflag given and count as unpublished, so the published list is
            // empty.
            QCOMPARE(f->model()->rowCount(), pub ? 0 : 3);
            f->close();
            QVERIFY(stopflag);
            QVERIFY(!workflag);
            // close() only hides the window, and f still owns the form, so its model can be asked
            // here; it must have let go of its rows.
            QCOMPARE(f->model()->rowCount(), 0);
        }
    }

    // With the main window there, closing shows its article query again as it was: the plan
    // whose articles it showed, also when that is not the current plan (a plan picked in the
    // tree that cannot run leaves none current).
    void closingReopensTheWorkQuery_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("ids");
        QTest::newRow("the current plan") << "3" << "3" << "1,4";
        QTest::newRow("a plan picked, none current") << "3" << "" << "1,4";
        // The telling case: reopening by curplanid would give "1,4", reopening by the plan shown
        // gives "2".
        QTest::newRow("a plan picked, another current") << "5" << "3" << "2";
        QTest::newRow("every plan") << "" << "" << "1,2,4";
    }
    void closingReopensTheWorkQuery()
    {
        // Inside this function shown and ids are the fetched strings and hide the helper functions
        // of the same names.
        QFETCH(QString, shown);
        QFETCH(QString, current);
        QFETCH(QString, ids);
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"qxmain.sql", "welcome.html"}));
        // Row 3 is already processed and so missing from the expected ids, even for plan 3: the
        // main window's query lists only waiting articles, here in ascending order.
        data({"insert into list(id,planid,actionflag,postflag) values (1,3,0,0),(2,5,0,0),(3,3,1,0),(4,3,0,0)"});
        TFrm_work work(nullptr, {"wordharvest"});
        // curplanid is global, so it is emptied even when a comparison ends the test early.
        auto restore = qScopeGuard([] { curplanid.clear(); });
        for (bool pub : {false, true}) {
            // What the plan tree does when a plan is picked.
            work.openworkquery(shown);
            curplanid = current;
            auto f = makeform(pub);
            QCOMPARE(DM->FQwork->rowCount(), 0);
            f->close();
            QStringList got;
            for (int r = 0; r < DM->FQwork->rowCount(); ++r)
                got << DM->FQwork->record(r).value("id").toString();
            QCOMPARE(got.join(','), ids);
        }
    }
};

// Creates the QApplication that the widgets need and runs the private slots. The class is declared
// in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(TstArticleLists)
#include "tst_articlelists.moc"
