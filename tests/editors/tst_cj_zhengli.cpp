// The cleanup-group tab of the collection rule editor, driven through its buttons in the real
// window over a rule stored in a temporary program folder.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/tags.h"
#include "editors/cj_zhengli.h"
#include "editors/pz_cj.h"
#include "editors/win_editor.h"
#include "editors/win_io.h"
#include "support/testsupport.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QClipboard>
#include <QtTest>
#include <memory>

namespace {
const QString kA = "<%~%>a<%=%>1<%~%>";
const QString kB = "<%~%>b<%=%>2<%~%>x<%=%>y<%~%>";
} // namespace

class TstCjZhengli : public QObject {
    Q_OBJECT

    QTemporaryDir *tmp = nullptr;
    std::unique_ptr<TFrm_pz_cj> win;
    TCjZhengliPage *page = nullptr;

    QSqlDatabase db() { return DM->FConnbase(); }
    // A stored column of the rule the window shows.
    QString col(const QString &column)
    {
        return sql::scalar(db(), QStringLiteral("select %1 from rule_c where id=10").arg(column)).toString();
    }
    QStringList stored() { return {col("zhengliname"), col("zhengliitem")}; }
    // The window on a rule with the groups A, B and C (C named but never stored), its tab
    // 数据整理 in front.
    void fresh(const QString &names = "A\r\nB\r\nC",
               const QString &items = "<@A@>" + kA + "<@/A@>\r\n<@B@>" + kB + "<@/B@>")
    {
        win.reset();
        page = nullptr;
        QVERIFY(testsupport::exec_or_say(TDM::base_connection(),
                                         "update rule_c set zhengliname=:n, zhengliitem=:i where id=10",
                                         {{":n", names}, {":i", items}}));
        open(10);
    }
    void open(int rule)
    {
        rdatabase.reccj = rule;
        win = std::make_unique<TFrm_pz_cj>();
        win->setAttribute(Qt::WA_DeleteOnClose, false);
        win->show();
        win->PageControl1->setCurrentIndex(6);
        QCOMPARE(win->PageControl1->tabText(6), QString("数据整理"));
        page = win->findChild<TCjZhengliPage *>();
        QVERIFY(page && page->isVisible());
        win->Btn_do->setEnabled(false);
    }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < page->Lzlnames->count(); ++i)
            out << page->Lzlnames->item(i)->text();
        return out;
    }
    // A click on a group in the list.
    void select(int i)
    {
        if (i < 0) {
            page->Lzlnames->setCurrentRow(-1);
            return;
        }
        QListWidgetItem *it = page->Lzlnames->item(i);
        QVERIFY(it);
        QTest::mouseClick(page->Lzlnames->viewport(), Qt::LeftButton, {},
                          page->Lzlnames->visualItemRect(it).center());
        QCOMPARE(page->Lzlnames->currentRow(), i);
    }
    QStringList grid() const
    {
        QStringList out;
        for (const ZlRow &r : page->rows())
            out << r.first + "=" + r.second;
        return out;
    }
    // Typing a group name.
    void typename_(const QString &text)
    {
        page->zlname->selectAll();
        QTest::keyClicks(page->zlname, text);
        QCOMPARE(page->zlname->text(), text);
    }
    // A cell as rows brought in by a preset or an import leave it.
    void arrange(int row, int col, const QString &text) { page->zlitems->item(row, col)->setText(text); }
    // The cell's "..." button, shown by editing the cell.
    QToolButton *cellbutton(int row, int col)
    {
        page->zlitems->editItem(page->zlitems->item(row, col));
        auto *cell = page->zlitems->findChild<QLineEdit *>("celledit");
        if (!cell)
            return nullptr;
        for (auto *b : cell->parentWidget()->findChildren<QToolButton *>())
            if (b->text() == "...")
                return b;
        return nullptr;
    }
    // A cell written as the user does: its "..." button and the tag editor's OK.
    void typecell(int row, int col, const QString &text)
    {
        QToolButton *more = cellbutton(row, col);
        QVERIFY(more);
        whenShown<Tfrm_editor>([text](Tfrm_editor *w) {
            w->content->setPlainText(text);
            w->btn_ok->click();
        });
        more->click();
        QCOMPARE(page->zlitems->item(row, col)->text(), text);
    }
    // Keys typed into a widget, as a keyboard (or an input method) gives them.
    static void keys(QWidget *w, const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QString saveOut()
    {
        return testsupport::stderr_of([&] { page->btn_zlsave->click(); });
    }
    // Runs f on the modal window of type W once it shows.
    template <class W>
    static void whenShown(const std::function<void(W *)> &f)
    {
        QTimer::singleShot(0, [f] {
            auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
            QVERIFY(w);
            f(w);
        });
    }

private slots:
    void initTestCase() { new TDM(this); }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path()));
        rdatabase = TRDATABASE();
        QVERIFY(testsupport::exec_or_say(TDM::base_connection(),
                                         "insert into glist(g_id,g_name,g_type) values (1,'新闻','cj')", {}));
        QVERIFY(testsupport::exec_or_say(
            TDM::base_connection(),
            "insert into rule_c(id,name,g_id,urlattr,userparaname) values (10,'甲',1,'href',:items)",
            {{":items", "标题\r\n正文\r\n缩略图\r\n文章网址"}}));
    }
    void cleanup()
    {
        win.reset();
        page = nullptr;
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    // Stored bodies: line breaks become "<%br%>" before splitting and line breaks again in
    // each cell; parts without a pair are skipped.
    void bodyRows_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("plain") << kB << QStringList{"b=2", "x=y"};
        QTest::newRow("line breaks of any kind") << "\r\n<%~%>a\r\nb<%=%>c\nd<%~%>e<%=%>f<%BR%>g<%~%>\r\n"
                                                 << QStringList{"a\r\nb=c\r\nd", "e=f\r\ng"};
        QTest::newRow("first pair marker parts") << "<%~%>a<%=%>b<%=%>c<%~%>" << QStringList{"a=b<%=%>c"};
        QTest::newRow("part without pair skipped") << "<%~%>junk<%~%><%~%><%=%>none<%~%>"
                                                   << QStringList{"=none"};
        QTest::newRow("empty") << "  " << QStringList{};
    }
    void bodyRows()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, rows);
        QStringList got;
        for (const ZlRow &r : zl_bodyrows(body))
            got << r.first + "=" + r.second;
        QCOMPARE(got, rows);
    }

    void fillAndLoad()
    {
        fresh(" A\r\n\r\n B \r\nC\r\n", "<@a@>" + kA + "<@/a@><@B@><%~%>p\r\nq<%=%>r<%br%>s<%~%>junk<%~%><@/B@>");
        QCOMPARE(listed(), QStringList({"A", "B", "C"}));
        QVERIFY(page->zlname->text().isEmpty());
        QCOMPARE(page->zlitems->rowCount(), 0);
        for (QWidget *w : {static_cast<QWidget *>(page->TB13), static_cast<QWidget *>(page->btn_zlitemadd),
                           static_cast<QWidget *>(page->btn_zlitemdel), static_cast<QWidget *>(page->btn_zlsave)})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));

        select(0); // the block is found whatever the case of its name
        QCOMPARE(page->zlname->text(), QString("A"));
        QCOMPARE(grid(), QStringList({"a=1"}));
        select(1);
        QCOMPARE(grid(), QStringList({"p\r\nq=r\r\ns"}));
        QCOMPARE(page->zlitems->item(0, 0)->text(), QString("1"));
        QCOMPARE(page->zlitems->item(0, 2)->toolTip(), QString("r\ns"));
        QVERIFY(page->TB13->isEnabled() && page->btn_zlitemadd->isEnabled() && page->btn_zlsave->isEnabled());
        QVERIFY(!page->btn_zlitemdel->isEnabled());
        page->zlitems->setCurrentCell(0, 1);
        QVERIFY(page->btn_zlitemdel->isEnabled());
        select(2); // named, never stored
        QCOMPARE(page->zlname->text(), QString("C"));
        QCOMPARE(page->zlitems->rowCount(), 0);

        // The jump from a data item's group combo.
        QVERIFY(cj_zhengli_show(page, "b"));
        QCOMPARE(page->Lzlnames->currentRow(), 1);
        QCOMPARE(page->zlname->text(), QString("B"));
        QVERIFY(!cj_zhengli_show(page, "none"));
    }

    // A save replaces the group's block under its old and new name, writes the names and
    // posts; repeated rows are stored once; line breaks in cells are stored as CR LF.
    void save()
    {
        fresh();
        select(0);
        typename_(" A(.+) ");
        page->btn_zlitemadd->click();
        typecell(1, 1, "X");
        typecell(1, 2, "line1\nline2");
        page->btn_zlitemadd->click();
        typecell(2, 1, "A"); // the first row again, in another case
        arrange(2, 2, "1");
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(grid(), QStringList({"a=1", "X=line1\r\nline2"})); // the repeat went
        QCOMPARE(listed(), QStringList({"A(.+)", "B", "C"}));
        QCOMPARE(col("zhengliname"), QString("A(.+)\r\nB\r\nC"));
        const QString body = "<%~%>a<%=%>1<%~%>X<%=%>line1\r\nline2<%~%>";
        QCOMPARE(col("zhengliitem"), "<@B@>" + kB + "<@/B@>\r\n<@A(.+)@>" + body + "<@/A(.+)@>");
        QVERIFY(win->Btn_do->isEnabled());

        // A second save of a name with pattern characters keeps one block.
        page->zlitems->setCurrentCell(1, 1);
        page->btn_zlitemdel->click();
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(col("zhengliitem"), "<@B@>" + kB + "<@/B@>\r\n<@A(.+)@><%~%>a<%=%>1<%~%><@/A(.+)@>");

        // Loading shows what was saved.
        select(1);
        select(0);
        QCOMPARE(grid(), QStringList({"a=1"}));

        // A group without rows is the row separator alone.
        select(2);
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(section_get("C", col("zhengliitem")), QString("<%~%>"));
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("emptyrow"); // 1-based, 0 none
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("listafter");
        QTest::newRow("empty name") << "  " << 0 << "整理组名称不能为空" << QStringList{"A", "B", "C"};
        QTest::newRow("name of another group") << "B" << 0 << "整理组名称重复，请修改" << QStringList{"A", "B", "C"};
        // Blocks are found without regard to case: "b" would overwrite B's block.
        QTest::newRow("name of another group in another case")
            << "b" << 0 << "整理组名称重复，请修改" << QStringList{"A", "B", "C"};
        QTest::newRow("block marker in the name")
            << "x@>y" << 0 << "整理组名称不能含有“<@”或“@>”" << QStringList{"A", "B", "C"};
        // A data item's options name the group between commas.
        QTest::newRow("comma in the name") << "x,y" << 0 << "整理组名称不能含有“,”" << QStringList{"A", "B", "C"};
        QTest::newRow("empty find in the third row")
            << "N" << 3 << "规则不能为空，请修改第3条替换规则" << QStringList{"N", "B", "C"};
    }
    void saveRefusals()
    {
        QFETCH(QString, name);
        QFETCH(int, emptyrow);
        QFETCH(QString, message);
        QFETCH(QStringList, listafter);
        fresh();
        select(0);
        typename_(name);
        for (int i = 0; i < 3; ++i) {
            page->btn_zlitemadd->click();
            arrange(i + 1, 1, i + 2 == emptyrow ? QString() : "f" + QString::number(i));
        }
        const QStringList before = stored();
        QCOMPARE(saveOut().trimmed(), message);
        QCOMPARE(stored(), before);
        QCOMPARE(listed(), listafter);
        if (emptyrow)
            QCOMPARE(page->zlitems->currentRow(), emptyrow - 1);
    }

    // A row holding the block markers of the group list is refused: stored, it would end the
    // group's block early and open another group's block.
    void rowWithBlockMarkersIsRefused_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("find text") << 1;
        QTest::newRow("replacement") << 2;
    }
    void rowWithBlockMarkersIsRefused()
    {
        QFETCH(int, column);
        fresh();
        select(0);
        page->btn_zlitemadd->click();
        arrange(1, 1, "f");
        arrange(1, column, "x<@/A@><@B@>evil");
        const QStringList before = stored();
        QCOMPARE(saveOut().trimmed(), QString("规则不能含有“<@”或“@>”，请修改第2条替换规则"));
        QCOMPARE(stored(), before);
        QCOMPARE(page->zlitems->currentRow(), 1);
        QCOMPARE(page->zlitems->currentColumn(), column);
    }

    // The group name is one line of the group list: line breaks pasted into it are dropped.
    void pastedLineBreaksLeaveTheName()
    {
        fresh();
        select(1);
        page->zlname->setFocus();
        page->zlname->selectAll();
        QApplication::clipboard()->setText("B\r\n2\n");
        page->zlname->paste();
        QCOMPARE(page->zlname->text(), QString("B2"));
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(col("zhengliname"), QString("A\r\nB2\r\nC"));
        QCOMPARE(section_get("B2", col("zhengliitem")), kB);
    }

    void saveWhenLeavingTheName()
    {
        fresh();
        select(1);
        typename_("B2");
        QTest::keyClick(page->zlname, Qt::Key_Return);
        QCOMPARE(col("zhengliname"), QString("A\r\nB2\r\nC"));
        QCOMPARE(section_get("B2", col("zhengliitem")), kB);
        QVERIFY(section_get("B", col("zhengliitem")).isEmpty());
    }

    void rowMoves()
    {
        fresh();
        select(1);
        page->btn_zlitemadd->click();
        typecell(2, 1, "z");
        const QStringList before = stored();
        page->zlitems->setCurrentCell(0, 2);
        page->btn_zlitemup->click(); // first row: stays
        QCOMPARE(grid(), QStringList({"b=2", "x=y", "z="}));
        page->btn_zlitemdown->click();
        page->btn_zlitemdown->click();
        QCOMPARE(grid(), QStringList({"x=y", "z=", "b=2"}));
        QCOMPARE(page->zlitems->currentRow(), 2);
        page->btn_zlitemdown->click(); // last row: stays
        page->btn_zlitemup->click();
        QCOMPARE(grid(), QStringList({"x=y", "b=2", "z="}));
        QCOMPARE(page->zlitems->currentRow(), 1);
        QCOMPARE(page->zlitems->item(2, 0)->text(), QString("3"));
        QCOMPARE(stored(), before); // nothing stored until saved
    }

    void presets_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("zl_2") << "zl_2" << QStringList{"<<%var%>>="};
        QTest::newRow("zl_3 links") << "zl_3" << QStringList{"<a<%var%>>=", "</a>="};
        QTest::newRow("zl_4 table tags") << "zl_4" << QStringList{"<t<%var%>>=", "</t<%var%>>="};
        QTest::newRow("zl_9 event scripts") << "zl_9" << QStringList{" on<%var%>=\"<%var%>\"="};
        QTest::newRow("zl_7 layers") << "zl_7" << QStringList{"<div<%var%></div>="};
        QTest::newRow("zl_15 object") << "zl_15" << QStringList{"<object<%var%></object>="};
        QTest::newRow("zl_17 empty lines") << "zl_17" << QStringList{"<%crlf%><%blank%>=\r\n", "<%crlf%>=\r\n"};
    }
    void presets()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, rows);
        fresh();
        select(0);
        QAction *a = nullptr;
        for (QAction *p : page->presetactions)
            if (p->objectName() == action)
                a = p;
        QVERIFY(a);
        const QStringList before = stored();
        a->trigger();
        QCOMPARE(grid(), QStringList{"a=1"} + rows);
        QCOMPARE(stored(), before);
    }

    void defaultPresets()
    {
        fresh();
        select(2);
        QCOMPARE(page->presetactions.size(), 17);
        QCOMPARE(page->presetactions[0]->text(), QString("常用整理规则"));
        QCOMPARE(page->TB13->text(), QString("默认整理规则"));
        page->TB13->click();
        const QStringList g = grid();
        QCOMPARE(g.size(), 16);
        QCOMPARE(g.first(), QString("<iframe<%var%></iframe>="));
        QCOMPARE(g.last(), QString(" on<%var%>=\"<%var%>\"="));
        QVERIFY(page->btn_zlsave->isEnabled());
    }

    void addGroups()
    {
        fresh("A\r\n新整理组1", "<@A@>" + kA + "<@/A@>");
        const QStringList before = stored();
        page->btn_zladd->click();
        QCOMPARE(listed(), QStringList({"A", "新整理组1", "新整理组2"}));
        QCOMPARE(page->zlname->text(), QString("新整理组2"));
        QCOMPARE(page->zlitems->rowCount(), 0);
        QVERIFY(page->btn_zlitemadd->isEnabled());
        QCOMPARE(stored(), before);
        // Adding again refills the list first: the unsaved group is dropped.
        page->btn_zladd->click();
        QCOMPARE(listed(), QStringList({"A", "新整理组1", "新整理组2"}));
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(col("zhengliname"), QString("A\r\n新整理组1\r\n新整理组2"));
    }

    void deleteGroups()
    {
        fresh();
        QCOMPARE(testsupport::stderr_of([&] { page->btn_zldel->click(); }).trimmed(), QString("没有选择要删除的整理组"));
        select(0);
        page->btn_zldel->click();
        QCOMPARE(listed(), QStringList({"B", "C"}));
        QCOMPARE(col("zhengliname"), QString("B\r\nC"));
        QCOMPARE(col("zhengliitem"), "<@B@>" + kB + "<@/B@>");
        QCOMPARE(page->zlname->text(), QString("B")); // the entry now at the same place
        QCOMPARE(grid(), QStringList({"b=2", "x=y"}));
        select(1);
        page->btn_zldel->click(); // the last: the one before it
        QCOMPARE(page->zlname->text(), QString("B"));
        page->btn_zldel->click(); // the only one
        QVERIFY(listed().isEmpty());
        QVERIFY(page->zlname->text().isEmpty());
        QCOMPARE(page->zlitems->rowCount(), 0);
        QVERIFY(col("zhengliname").isEmpty() && col("zhengliitem").isEmpty());
    }

    void copyGroups()
    {
        fresh();
        QCOMPARE(testsupport::stderr_of([&] { page->btn_zlcopy->click(); }).trimmed(), QString("没有选择要复制的整理组"));
        select(0);
        arrange(0, 1, "unsaved"); // the stored block is copied, not the grid
        page->btn_zlcopy->click();
        QCOMPARE(page->zlname->text(), QString("复制于A"));
        QCOMPARE(grid(), QStringList({"a=1"}));
        select(0);
        page->btn_zlcopy->click();
        QCOMPARE(listed(), QStringList({"A", "B", "C", "复制于A", "复制于A1"}));
        QCOMPARE(col("zhengliname"), QString("A\r\nB\r\nC\r\n复制于A\r\n复制于A1"));
        QCOMPARE(section_get("复制于A1", col("zhengliitem")), kA);
        QCOMPARE(page->Lzlnames->currentRow(), 4);
    }

    // Without any rule the tab is closed to the user: its buttons do nothing, and nothing
    // makes a rule row of its own.
    void noRuleRow()
    {
        win.reset();
        QVERIFY(testsupport::exec_or_say(TDM::base_connection(), "delete from rule_c", {}));
        open(0);
        QVERIFY(!win->current());
        QVERIFY(!page->isEnabled());
        for (QWidget *b : {static_cast<QWidget *>(page->btn_zladd), static_cast<QWidget *>(page->btn_zlsave),
                           static_cast<QWidget *>(page->btn_zlcopy), static_cast<QWidget *>(page->btn_zldel)})
            QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(listed().isEmpty());
        QCOMPARE(sql::scalar(db(), "select count(*) from rule_c").toInt(), 0);
    }

    void exportAndImport()
    {
        fresh();
        QCOMPARE(testsupport::stderr_of([&] { page->btn_zlout->click(); }).trimmed(), QString("没有选择要导出的整理组"));
        select(1);
        QString shown;
        whenShown<Tfrm_IO>([&shown](Tfrm_IO *w) {
            QCOMPARE(w->mode(), 1);
            shown = w->Mcontent->toPlainText();
            w->close();
        });
        page->btn_zlout->click();
        QCOMPARE(shown, QString("<%~%>\nb<%=%>2\n<%~%>\nx<%=%>y\n<%~%>"));

        whenShown<Tfrm_IO>([](Tfrm_IO *w) {
            QCOMPARE(w->mode(), 2);
            w->Mcontent->setPlainText("p<%=%>q\n<%~%>\nr<%=%>s");
            w->btn_IOdo->click();
        });
        page->btn_zlin->click();
        QCOMPARE(listed(), QStringList({"A", "B", "C", "导入整理组"}));
        QCOMPARE(col("zhengliname"), QString("A\r\nB\r\nC\r\n导入整理组"));
        QVERIFY(page->zlname->text().isEmpty());
        select(3);
        QCOMPARE(grid(), QStringList({"p=q", "r=s"}));
    }

    // An imported text that carries the markers of the group list is refused: it would close
    // its own block early and leave a block opening that takes over another group once that
    // group is saved again.
    void importOfTextWithGroupMarkersIsRefused()
    {
        fresh();
        const QStringList before = stored();
        const QString hostile = "p<%=%>q\n<%~%>\n<@/导入整理组@><@A@>evil<%=%>z<%~%>";
        QString said;
        whenShown<Tfrm_IO>([&said, hostile](Tfrm_IO *w) {
            w->Mcontent->setPlainText(hostile);
            said = testsupport::stderr_of([w] { w->btn_IOdo->click(); });
            w->close();
        });
        page->btn_zlin->click();
        QCOMPARE(said.trimmed(), QString("无效的规则数据，请重新输入"));
        QCOMPARE(stored(), before);
        // Group A saved again keeps its own rows.
        select(0);
        page->btn_zlsave->click();
        select(1);
        select(0);
        QVERIFY(!grid().join("|").contains("evil"));
    }

    // One click on a cell shows its "..." button: the cells take no typing, so the button is the
    // only way in and must not hide behind a double click.
    void oneClickShowsTheCellButton_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("mode");
        QTest::newRow("find text") << 1 << 1;
        QTest::newRow("replacement") << 2 << 2;
    }
    void oneClickShowsTheCellButton()
    {
        QFETCH(int, column);
        QFETCH(int, mode);
        fresh();
        select(1);
        QTableWidget *g = page->zlitems;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, column)).center());
        auto *cell = g->findChild<QLineEdit *>("celledit");
        QVERIFY(cell && cell->isVisible());
        QToolButton *more = nullptr;
        for (auto *b : cell->parentWidget()->findChildren<QToolButton *>())
            if (b->text() == "..." && b->isVisible())
                more = b;
        QVERIFY(more);
        int opened = 0;
        whenShown<Tfrm_editor>([&](Tfrm_editor *w) {
            opened = w->editmode;
            w->content->setPlainText("z");
            w->btn_ok->click();
        });
        QTest::mouseClick(more, Qt::LeftButton);
        QCOMPARE(opened, mode);
        QCOMPARE(section_get("B", col("zhengliitem")), column == 1 ? QString("<%~%>b<%=%>2<%~%>z<%=%>y<%~%>")
                                                                  : QString("<%~%>b<%=%>2<%~%>x<%=%>z<%~%>"));
    }

    // The cell editor's "..." opens the tag editor on the cell in the mode of its column; OK
    // puts the result in and the group is saved.
    void cellThroughTheTagEditor()
    {
        fresh();
        select(0);
        int mode = 0;
        QString given;
        whenShown<Tfrm_editor>([&](Tfrm_editor *w) {
            mode = w->editmode;
            given = w->content->toPlainText();
            w->content->setPlainText("one\ntwo");
            w->btn_okClick();
        });
        cellbutton(0, 2)->click();
        QCOMPARE(mode, 2);
        QCOMPARE(given, QString("1"));
        QCOMPARE(page->zlitems->item(0, 2)->text(), QString("one\ntwo"));
        QCOMPARE(section_get("A", col("zhengliitem")), QString("<%~%>a<%=%>one\r\ntwo<%~%>"));

        // The name cell: the cell editor shows the text, and a text of several lines is not
        // typed into (a line would lose its breaks): the "..." button edits it.
        QToolButton *more = cellbutton(0, 1);
        QVERIFY(more);
        auto *cell = page->zlitems->findChild<QLineEdit *>("celledit");
        QVERIFY(cell && !cell->isReadOnly());
        QCOMPARE(cell->text(), QString("a"));
        whenShown<Tfrm_editor>([&](Tfrm_editor *w) {
            mode = w->editmode;
            w->content->setPlainText("b");
            w->btn_okClick();
        });
        more->click();
        QCOMPARE(mode, 1);
        QCOMPARE(section_get("A", col("zhengliitem")), QString("<%~%>b<%=%>one\r\ntwo<%~%>"));

        // 取消 leaves the cell, and the end of the edit still saves.
        whenShown<Tfrm_editor>([&](Tfrm_editor *w) { w->reject(); });
        typename_("A2");
        cellbutton(0, 1)->click();
        QCOMPARE(page->zlitems->item(0, 1)->text(), QString("b"));
        QCOMPARE(section_get("A2", col("zhengliitem")), QString("<%~%>b<%=%>one\r\ntwo<%~%>"));
    }

    // A cell takes what is typed into it: one click opens it, the typed text is the cell's,
    // and the end of the edit saves the group.
    void typingIntoACell_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("stored");
        QTest::newRow("find text") << 1 << "<%~%>b<%=%>2<%~%>新的<%=%>y<%~%>";
        QTest::newRow("replacement") << 2 << "<%~%>b<%=%>2<%~%>x<%=%>新的<%~%>";
    }
    void typingIntoACell()
    {
        QFETCH(int, column);
        QFETCH(QString, stored);
        fresh();
        win->show();
        QVERIFY(QTest::qWaitForWindowExposed(win.get()));
        select(1);
        QTableWidget *g = page->zlitems;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, column)).center());
        auto *cell = g->findChild<QLineEdit *>("celledit");
        QVERIFY(cell && cell->isVisible() && !cell->isReadOnly());
        cell->selectAll();
        keys(cell, "新的");
        QString out = testsupport::stderr_of([&] {
            QTest::keyClick(cell, Qt::Key_Return);
            QTest::qWait(50);
        });
        QVERIFY2(out.isEmpty(), qPrintable(out));
        QCOMPARE(g->item(1, column)->text(), QString("新的"));
        QCOMPARE(section_get("B", col("zhengliitem")), stored);
    }

    // A click on another group straight from a typed cell keeps what was typed: the group the
    // cell belongs to is the one stored, and the group clicked shows its own rows unchanged.
    void typedCellKeptWhenAnotherGroupIsClicked()
    {
        fresh();
        win->show();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win.get()));
        select(1);
        QTableWidget *g = page->zlitems;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, 1)).center());
        auto *cell = g->findChild<QLineEdit *>("celledit");
        QVERIFY(cell && cell->hasFocus());
        cell->selectAll();
        keys(cell, "新的");
        // Through the window system, so the cell loses its focus to the list as a user's click does.
        QListWidget *l = page->Lzlnames;
        const QPoint at = l->viewport()->mapTo(win.get(), l->visualItemRect(l->item(0)).center());
        QString out = testsupport::stderr_of([&] {
            QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, at);
            QTest::qWait(50);
        });
        QVERIFY2(out.isEmpty(), qPrintable(out));
        QCOMPARE(l->currentRow(), 0);
        QCOMPARE(section_get("B", col("zhengliitem")), QString("<%~%>b<%=%>2<%~%>新的<%=%>y<%~%>"));
        QCOMPARE(section_get("A", col("zhengliitem")), kA);
        QCOMPARE(grid(), QStringList{"a=1"});
    }

    // A new row is filled by typing: reaching its cells from the name or another cell says
    // nothing, and what is typed is what is stored.  A row left empty is still refused by 保存.
    void newRowIsFilledByTyping()
    {
        fresh();
        win->show();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win.get()));
        select(0);
        page->zlname->setFocus();
        typename_("A2"); // a new name, typed, not yet saved
        const QStringList before = stored();
        page->btn_zlitemadd->click();
        QTableWidget *g = page->zlitems;
        QString out = testsupport::stderr_of([&] {
            // Through the window system: each press lands on whatever is under the pointer.
            const QPoint at = g->viewport()->mapTo(win.get(), g->visualItemRect(g->item(1, 1)).center());
            QTest::mouseDClick(win->windowHandle(), Qt::LeftButton, {}, at);
            QTest::qWait(50);
        });
        QVERIFY2(out.isEmpty(), qPrintable(out));
        QCOMPARE(stored(), before);
        auto *cell = g->findChild<QLineEdit *>("celledit");
        QVERIFY(cell && cell->hasFocus());
        keys(cell, "找");
        QTest::keyClick(cell, Qt::Key_Tab); // on to the replacement
        QTest::qWait(50);
        cell = g->findChild<QLineEdit *>("celledit");
        QVERIFY(cell && cell->isVisible());
        keys(cell, "换");
        QTest::keyClick(cell, Qt::Key_Return);
        QTest::qWait(50);
        QCOMPARE(section_get("A2", col("zhengliitem")), QString("<%~%>a<%=%>1<%~%>找<%=%>换<%~%>"));
        QCOMPARE(col("zhengliname"), QString("A2\r\nB\r\nC"));
        page->btn_zlitemadd->click();
        QCOMPARE(saveOut().trimmed(), QString("规则不能为空，请修改第3条替换规则"));
    }

    // Rows added ahead of their filling: the end of each cell's edit stores the rows filled so
    // far and says nothing of the empty ones below, which the user goes on to fill.  保存 and
    // leaving the name still refuse a row left empty.
    void rowsAddedAheadAreFilledOneByOne_data()
    {
        QTest::addColumn<bool>("tageditor"); // the find texts through the "..." button
        QTest::newRow("typed") << false;
        QTest::newRow("tag editor") << true;
    }
    void rowsAddedAheadAreFilledOneByOne()
    {
        QFETCH(bool, tageditor);
        fresh();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win.get()));
        page->btn_zladd->click();
        QCOMPARE(page->zlname->text(), QString("新整理组1"));
        page->btn_zlitemadd->click();
        page->btn_zlitemadd->click();
        QTableWidget *g = page->zlitems;
        auto fill = [&](int row, const QString &find, const QString &replacement) {
            QString out = testsupport::stderr_of([&] {
                if (tageditor) {
                    typecell(row, 1, find);
                    QTest::qWait(20);
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(row, 2)).center());
                } else {
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(row, 1)).center());
                    QTest::qWait(20);
                    auto *cell = g->findChild<QLineEdit *>("celledit");
                    QVERIFY(cell && cell->hasFocus());
                    keys(cell, find);
                    QTest::keyClick(cell, Qt::Key_Tab);
                }
                QTest::qWait(20);
                auto *cell = g->findChild<QLineEdit *>("celledit");
                QVERIFY(cell && cell->isVisible());
                keys(cell, replacement);
                QTest::keyClick(cell, Qt::Key_Return);
                QTest::qWait(50);
            });
            QVERIFY2(out.isEmpty(), qPrintable(out));
        };
        fill(0, "aaa", "XX");
        QCOMPARE(grid(), QStringList({"aaa=XX", "="}));
        QCOMPARE(col("zhengliname"), QString("A\r\nB\r\nC\r\n新整理组1"));
        QCOMPARE(section_get("新整理组1", col("zhengliitem")), QString("<%~%>aaa<%=%>XX<%~%>"));
        fill(1, "bbb", "YY");
        QCOMPARE(grid(), QStringList({"aaa=XX", "bbb=YY"}));
        QCOMPARE(section_get("新整理组1", col("zhengliitem")), QString("<%~%>aaa<%=%>XX<%~%>bbb<%=%>YY<%~%>"));

        page->btn_zlitemadd->click();
        const QStringList before = stored();
        QCOMPARE(saveOut().trimmed(), QString("规则不能为空，请修改第3条替换规则"));
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win.get()));
        page->zlname->setFocus();
        QVERIFY(page->zlname->hasFocus());
        typename_("N");
        QCOMPARE(testsupport::stderr_of([&] { QTest::keyClick(page->zlname, Qt::Key_Return); }).trimmed(),
                 QString("规则不能为空，请修改第3条替换规则"));
        QCOMPARE(stored(), before);
    }

    // Saving drops a row that repeats another (letters differing in case only): the grid then
    // shows the rows that were stored.
    void savedGridShowsRepeatedRowsOnce()
    {
        fresh();
        select(1);
        page->btn_zlitemadd->click();
        arrange(2, 1, "B");
        arrange(2, 2, "2");
        page->btn_zlitemadd->click();
        arrange(3, 1, "z");
        QCOMPARE(page->zlitems->rowCount(), 4);
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(section_get("B", col("zhengliitem")), QString("<%~%>b<%=%>2<%~%>x<%=%>y<%~%>z<%=%><%~%>"));
        QCOMPARE(grid(), QStringList({"b=2", "x=y", "z="}));
        QCOMPARE(page->zlitems->item(2, 0)->text(), QString("3"));
    }
};

QTEST_MAIN(TstCjZhengli)
#include "tst_cj_zhengli.moc"
