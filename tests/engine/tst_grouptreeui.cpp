// Group trees as the editors and the main window show them: fills, add, copy and delete
// through the tree, with the messages the user sees.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "support/testsupport.h"
#include <QTreeWidget>
#include <QtTest>

class TstGroupTreeUi : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    TDM *dm = nullptr;
    QStringList messages;
    // Runs f and collects the message boxes it showed.
    void collect(const std::function<void()> &f)
    {
        const QString out = testsupport::stderr_of(f);
        messages += out.split('\n', Qt::SkipEmptyParts);
    }

    QSqlDatabase db() { return DM->FConnbase(); }
    void run(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(db(), s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    int count(const QString &sql) { return sql::scalar(db(), sql).toInt(); }
    static QStringList captions(QTreeWidget &t)
    {
        QStringList out;
        for (QTreeWidgetItem *n : tree_nodes(&t))
            out << (n->parent() ? "  " : "") + n->text(0);
        return out;
    }

private slots:
    void initTestCase()
    {
        dm = new TDM(this);
    }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"qx.sdb", "data.sdb", "qxmain.sql"}));
        set_app_dir(tmp->path());
        QVERIFY(db_openbase());
        rdatabase = TRDATABASE();
        messages.clear();
        run({"insert into glist(g_id,g_name,g_type) values (1,'甲','cj'),(2,'乙','cj'),(3,'组空','cj')",
             "insert into rule_c(id,name,g_id) values (10,'b',1),(11,'a',1),(12,'c',2)"});
    }
    void cleanup() { sql::close(TDM::base_connection()); }

    void fillSelectsTheRememberedItem_data()
    {
        QTest::addColumn<int>("remembered");
        QTest::addColumn<QString>("selected");
        QTest::newRow("remembered item") << 11 << "a";
        QTest::newRow("missing: the last item added") << 99 << "c";
    }
    void fillSelectsTheRememberedItem()
    {
        QFETCH(int, remembered);
        QFETCH(QString, selected);
        rdatabase.reccj = remembered;
        QTreeWidget t;
        bool ready = false;
        ruletree_init(&t, "cj", ready);
        QVERIFY(ready);
        // Groups in the Chinese order: 甲 (jia), 乙 (yi), 组空 (zukong) by pinyin, not by code point.
        QCOMPARE(captions(t), QStringList({"甲", "  a", "  b", "乙", "  c", "组空"}));
        QCOMPARE(t.currentItem()->text(0), selected);
    }

    void treesSortInTheChineseOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("甲乙丙") << QStringList{"乙", "甲", "丙"} << QStringList{"丙", "甲", "乙"};
        QTest::newRow("family names") << QStringList{"张三", "李四", "王五", "赵六"}
                                      << QStringList{"李四", "王五", "张三", "赵六"};
        QTest::newRow("cities") << QStringList{"上海", "北京", "广州"} << QStringList{"北京", "广州", "上海"};
    }
    void treesSortInTheChineseOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        run({"delete from rule_c", "delete from glist"});
        for (int i = 0; i < names.size(); ++i)
            run({QString("insert into glist(g_id,g_name,g_type) values (%1,'%2','plan')").arg(i + 1).arg(names[i]),
                 QString("insert into plan(id,name,g_id) values (%1,'%2',1)").arg(i + 1).arg(names[i])});
        // The editors' trees and the main window's check tree alike.
        QTreeWidget editor, check;
        bool ready = false;
        ruletree_init(&editor, "plan", ready);
        ruletree_initcheck(&check, "plan", ready);
        QStringList groups, plans;
        for (int i = 0; i < editor.topLevelItemCount(); ++i)
            groups << editor.topLevelItem(i)->text(0);
        for (int i = 0; i < check.topLevelItem(0)->childCount(); ++i)
            plans << check.topLevelItem(0)->child(i)->text(0);
        QCOMPARE(groups, sorted);
        QCOMPARE(plans, sorted);
    }

    // Without a group that holds plans the check tree is empty: no node without a caption
    // (a box to tick and a folder that stand for nothing).
    void checkTreeOfAKindWithoutItems()
    {
        QTreeWidget t;
        bool ready = false;
        ruletree_initcheck(&t, "plan", ready);
        QVERIFY(ready);
        QCOMPARE(t.topLevelItemCount(), 0);
    }

    void addCopyAndDeleteThroughTheTree()
    {
        QTreeWidget t;
        bool ready = false;
        ruletree_init(&t, "cj", ready);
        t.setCurrentItem(nullptr);
        QString none = "x";
        collect([&] { none = rule_additem(&t, "cj"); });
        QVERIFY(none.isEmpty());
        // The message says what to choose and how to make a group when there is none.
        QCOMPARE(messages.join('\n'), kChooseGroup.split('\n', Qt::SkipEmptyParts).join('\n'));
        QVERIFY(kChooseGroup.startsWith("请选择分组\n"));
        QVERIFY(kChooseGroup.contains("单击鼠标右键，选择“添加组”"));

        // New items are named "新建项", then "新建项(1)", in the selected node's group.
        t.setCurrentItem(ruletree_find("12", &t));
        const QString first = rule_additem(&t, "cj");
        QCOMPARE(t.currentItem()->text(0), QString("新建项"));
        QCOMPARE(t.currentItem()->parent()->text(0), QString("乙"));
        t.setCurrentItem(ruletree_find("12", &t)->parent()); // the group node 乙
        const QString second = rule_additem(&t, "cj");
        QCOMPARE(t.currentItem()->text(0), QString("新建项(1)"));
        QCOMPARE(sql::scalar(db(), "select name from rule_c where id=:i", {{":i", second.toInt()}}).toString(),
                 QString("新建项(1)"));

        t.setCurrentItem(ruletree_find("11", &t));
        const QString copy = rule_copyitem(&t, "cj");
        QCOMPARE(t.currentItem()->text(0), QString("a(1)"));
        QCOMPARE(node_data(t.currentItem()).id, copy);

        // A group that holds items is refused; the tree and the table keep it.
        messages.clear();
        t.setCurrentItem(ruletree_find("11", &t)->parent());
        collect([&t] { rule_delete(&t, "cj"); });
        QCOMPARE(messages, QStringList({"该分组非空，不能删除"}));
        QCOMPARE(count("select count(*) from glist where g_id=1"), 1);

        // Deleting an item deletes its own row, whatever row an editor shows, and selects the next node.
        QTreeWidgetItem *b = ruletree_find("10", &t);
        t.setCurrentItem(b);
        QTreeWidgetItem *after = tree_nodes(&t).value(tree_nodes(&t).indexOf(b) + 1);
        collect([&t] { rule_delete(&t, "cj"); });
        QCOMPARE(count("select count(*) from rule_c where id=10"), 0);
        QCOMPARE(count("select count(*) from rule_c where id=11"), 1);
        QVERIFY(!ruletree_find("10", &t));
        QCOMPARE(after->text(0), QString("a(1)"));
        QCOMPARE(t.currentItem(), after);

        // An empty group goes; the last node of the tree then selects the one before it.
        QTreeWidgetItem *empty = t.topLevelItem(t.topLevelItemCount() - 1);
        QCOMPARE(empty->text(0), QString("组空"));
        t.setCurrentItem(empty);
        QTreeWidgetItem *before = tree_nodes(&t).value(tree_nodes(&t).indexOf(empty) - 1);
        collect([&t] { rule_delete(&t, "cj"); });
        QCOMPARE(count("select count(*) from glist where g_id=3"), 0);
        QCOMPARE(t.currentItem(), before);
        QCOMPARE(messages, QStringList({"该分组非空，不能删除"}));
        Q_UNUSED(first);
    }
};

QTEST_MAIN(TstGroupTreeUi)
#include "tst_grouptreeui.moc"
