// The cleanup-group tab of the collection rule editor, driven through its buttons over a
// rule row held in memory.
#include "core/tags.h"
#include "editors/cj_editor.h"
#include "editors/cj_zhengli.h"
#include "editors/win_editor.h"
#include "editors/win_io.h"
#include "support/testsupport.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {
// The rule row of an editor: setValue keeps the change pending until post().
class RowEditor : public TCjEditor {
public:
    QHash<QString, QVariant> row, pending;
    bool hasrow = true;
    bool wroteWithoutRow = false;
    int posts = 0, changes = 0;
    TRDataCj rec;
    QWidget win;

    bool current() const override { return hasrow; }
    QVariant value(const QString &column) const override
    {
        return pending.contains(column) ? pending.value(column) : row.value(column);
    }
    void setValue(const QString &column, const QVariant &value) override
    {
        wroteWithoutRow |= !hasrow;
        pending.insert(column, value);
    }
    bool post() override
    {
        wroteWithoutRow |= !hasrow;
        for (auto it = pending.cbegin(); it != pending.cend(); ++it)
            row.insert(it.key(), it.value());
        pending.clear();
        ++posts;
        return true;
    }
    TRDataCj &record() override { return rec; }
    void reload() override {}
    QString mlistpages() const override { return QString(); }
    QWidget *window() override { return &win; }
    void changed() override { ++changes; }

    QString col(const QString &c) const { return row.value(c).toString(); }
};

const QString kA = "<%~%>a<%=%>1<%~%>";
const QString kB = "<%~%>b<%=%>2<%~%>x<%=%>y<%~%>";
} // namespace

class TstCjZhengli : public QObject {
    Q_OBJECT

    RowEditor *ed = nullptr;
    TCjZhengliPage *page = nullptr;

    // A fresh tab over a rule with the groups A, B and C (C named but never stored).
    void fresh(const QString &names = "A\r\nB\r\nC",
               const QString &items = "<@A@>" + kA + "<@/A@>\r\n<@B@>" + kB + "<@/B@>")
    {
        delete page;
        delete ed;
        ed = new RowEditor;
        ed->row = {{"zhengliname", names}, {"zhengliitem", items}};
        page = static_cast<TCjZhengliPage *>(cj_zhengli_page(ed, nullptr));
        cj_zhengli_init(page);
    }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < page->Lzlnames->count(); ++i)
            out << page->Lzlnames->item(i)->text();
        return out;
    }
    void select(int i) { page->Lzlnames->setCurrentRow(i); }
    QStringList grid() const
    {
        QStringList out;
        for (const ZlRow &r : page->rows())
            out << r.first + "=" + r.second;
        return out;
    }
    void setcell(int row, int col, const QString &text) { page->zlitems->item(row, col)->setText(text); }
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
    void cleanupTestCase()
    {
        delete page;
        delete ed;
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
        page->zlname->setText(" A(.+) ");
        page->btn_zlitemadd->click();
        setcell(1, 1, "X");
        setcell(1, 2, "line1\nline2");
        page->btn_zlitemadd->click();
        setcell(2, 1, "A"); // the first row again, in another case
        setcell(2, 2, "1");
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(listed(), QStringList({"A(.+)", "B", "C"}));
        QCOMPARE(ed->col("zhengliname"), QString("A(.+)\r\nB\r\nC"));
        const QString body = "<%~%>a<%=%>1<%~%>X<%=%>line1\r\nline2<%~%>";
        QCOMPARE(ed->col("zhengliitem"), "<@B@>" + kB + "<@/B@>\r\n<@A(.+)@>" + body + "<@/A(.+)@>");
        QCOMPARE(ed->posts, 1);
        QCOMPARE(ed->changes, 1);

        // A second save of a name with pattern characters keeps one block.
        page->zlitems->setCurrentCell(1, 1);
        page->btn_zlitemdel->click();
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(ed->col("zhengliitem"), "<@B@>" + kB + "<@/B@>\r\n<@A(.+)@><%~%>a<%=%>1<%~%><@/A(.+)@>");

        // Loading shows what was saved.
        select(1);
        select(0);
        QCOMPARE(grid(), QStringList({"a=1"}));

        // A group without rows is the row separator alone.
        select(2);
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(section_get("C", ed->col("zhengliitem")), QString("<%~%>"));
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
        page->zlname->setText(name);
        for (int i = 0; i < 3; ++i) {
            page->btn_zlitemadd->click();
            setcell(i + 1, 1, i + 2 == emptyrow ? QString() : "f" + QString::number(i));
        }
        const QHash<QString, QVariant> before = ed->row;
        QCOMPARE(saveOut().trimmed(), message);
        QCOMPARE(ed->row, before);
        QCOMPARE(ed->posts, 0);
        QCOMPARE(listed(), listafter);
        if (emptyrow)
            QCOMPARE(page->zlitems->currentRow(), emptyrow - 1);
    }

    void saveWhenLeavingTheName()
    {
        fresh();
        select(1);
        page->zlname->setText("B2");
        QVERIFY(QMetaObject::invokeMethod(page->zlname, "editingFinished"));
        QCOMPARE(ed->col("zhengliname"), QString("A\r\nB2\r\nC"));
        QCOMPARE(section_get("B2", ed->col("zhengliitem")), kB);
        QVERIFY(section_get("B", ed->col("zhengliitem")).isEmpty());
    }

    void rowMoves()
    {
        fresh();
        select(1);
        page->btn_zlitemadd->click();
        setcell(2, 1, "z");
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
        QCOMPARE(ed->posts, 0); // nothing stored until saved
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
        a->trigger();
        QCOMPARE(grid(), QStringList{"a=1"} + rows);
        QCOMPARE(ed->posts, 0);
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
        page->btn_zladd->click();
        QCOMPARE(listed(), QStringList({"A", "新整理组1", "新整理组2"}));
        QCOMPARE(page->zlname->text(), QString("新整理组2"));
        QCOMPARE(page->zlitems->rowCount(), 0);
        QVERIFY(page->btn_zlitemadd->isEnabled());
        QCOMPARE(ed->posts, 0);
        // Adding again refills the list first: the unsaved group is dropped.
        page->btn_zladd->click();
        QCOMPARE(listed(), QStringList({"A", "新整理组1", "新整理组2"}));
        QVERIFY(saveOut().isEmpty());
        QCOMPARE(ed->col("zhengliname"), QString("A\r\n新整理组1\r\n新整理组2"));
    }

    void deleteGroups()
    {
        fresh();
        QCOMPARE(testsupport::stderr_of([&] { page->btn_zldel->click(); }).trimmed(), QString("没有选择要删除的整理组"));
        select(0);
        page->btn_zldel->click();
        QCOMPARE(listed(), QStringList({"B", "C"}));
        QCOMPARE(ed->col("zhengliname"), QString("B\r\nC"));
        QCOMPARE(ed->col("zhengliitem"), "<@B@>" + kB + "<@/B@>");
        QCOMPARE(page->zlname->text(), QString("B")); // the entry now at the same place
        QCOMPARE(grid(), QStringList({"b=2", "x=y"}));
        select(1);
        page->btn_zldel->click(); // the last: the one before it
        QCOMPARE(page->zlname->text(), QString("B"));
        page->btn_zldel->click(); // the only one
        QVERIFY(listed().isEmpty());
        QVERIFY(page->zlname->text().isEmpty());
        QCOMPARE(page->zlitems->rowCount(), 0);
        QVERIFY(ed->col("zhengliname").isEmpty() && ed->col("zhengliitem").isEmpty());
        QCOMPARE(ed->posts, 3);
    }

    void copyGroups()
    {
        fresh();
        QCOMPARE(testsupport::stderr_of([&] { page->btn_zlcopy->click(); }).trimmed(), QString("没有选择要复制的整理组"));
        select(0);
        setcell(0, 1, "unsaved"); // the stored block is copied, not the grid
        page->btn_zlcopy->click();
        QCOMPARE(page->zlname->text(), QString("复制于A"));
        QCOMPARE(grid(), QStringList({"a=1"}));
        select(0);
        page->btn_zlcopy->click();
        QCOMPARE(listed(), QStringList({"A", "B", "C", "复制于A", "复制于A1"}));
        QCOMPARE(ed->col("zhengliname"), QString("A\r\nB\r\nC\r\n复制于A\r\n复制于A1"));
        QCOMPARE(section_get("复制于A1", ed->col("zhengliitem")), kA);
        QCOMPARE(page->Lzlnames->currentRow(), 4);
    }

    // Without a rule row nothing is written: a save changes the list only, and deleting or
    // copying must not make a row of its own.
    void noRuleRow()
    {
        fresh();
        ed->hasrow = false;
        page->btn_zladd->click();
        QCOMPARE(listed(), QStringList({"新整理组1"}));
        QVERIFY(saveOut().isEmpty());
        page->btn_zlcopy->click();
        QCOMPARE(listed(), QStringList({"新整理组1", "复制于新整理组1"}));
        page->btn_zldel->click();
        QCOMPARE(listed(), QStringList({"新整理组1"}));
        QVERIFY(!ed->wroteWithoutRow);
        QCOMPARE(ed->posts, 0);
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
        QCOMPARE(ed->col("zhengliname"), QString("A\r\nB\r\nC\r\n导入整理组"));
        QVERIFY(page->zlname->text().isEmpty());
        select(3);
        QCOMPARE(grid(), QStringList({"p=q", "r=s"}));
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
        page->editcell(0, 2);
        QCOMPARE(mode, 2);
        QCOMPARE(given, QString("1"));
        QCOMPARE(page->zlitems->item(0, 2)->text(), QString("one\ntwo"));
        QCOMPARE(section_get("A", ed->col("zhengliitem")), QString("<%~%>a<%=%>one\r\ntwo<%~%>"));

        // The same through the grid's own cell editor, which is read-only.
        page->show();
        page->zlitems->editItem(page->zlitems->item(0, 1));
        auto *cell = page->zlitems->findChild<QLineEdit *>("celledit");
        QVERIFY(cell && cell->isReadOnly());
        QCOMPARE(cell->text(), QString("a"));
        QToolButton *more = nullptr;
        for (auto *b : cell->parentWidget()->findChildren<QToolButton *>())
            if (b->text() == "...")
                more = b;
        QVERIFY(more);
        whenShown<Tfrm_editor>([&](Tfrm_editor *w) {
            mode = w->editmode;
            w->content->setPlainText("b");
            w->btn_okClick();
        });
        more->click();
        QCOMPARE(mode, 1);
        QCOMPARE(section_get("A", ed->col("zhengliitem")), QString("<%~%>b<%=%>one\r\ntwo<%~%>"));

        // 取消 leaves the cell, and the end of the edit still saves.
        whenShown<Tfrm_editor>([&](Tfrm_editor *w) { w->reject(); });
        page->zlname->setText("A2");
        page->editcell(0, 1);
        QCOMPARE(page->zlitems->item(0, 1)->text(), QString("b"));
        QCOMPARE(section_get("A2", ed->col("zhengliitem")), QString("<%~%>b<%=%>one\r\ntwo<%~%>"));
    }
};

QTEST_MAIN(TstCjZhengli)
#include "tst_cj_zhengli.moc"
