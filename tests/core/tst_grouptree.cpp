// Groups and items of plans and rules, unique names, id lists and the rule text.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/grouptree.h"
#include "core/ruletext.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "support/testsupport.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// Runs the tree, id-list and rule-text functions against a real copy of the program's databases in
// a temporary folder. Before each test function and each data row, init makes a new folder, points
// the program at it and reopens the base, so rows written by one test never reach the next. The
// tests then call the function under test and read the result back with plain SQL through db().
// That connection comes from the global DM, so initTestCase has to create the TDM before anything
// else runs.
class TstGroupTree : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    TDM *dm = nullptr;

    QSqlDatabase db() { return DM->FConnbase(); }
    // QVERIFY2 returns only from this helper: after a failed statement the remaining ones are
    // skipped, but the calling test goes on with the rows it has.
    void run(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(db(), s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    // A row that does not exist reads as an empty string, which copyRenameMoveDelete uses to see
    // that an item is gone. The table name is joined into the SQL, so pass only literals.
    QString name(const QString &table, const QString &id)
    {
        return sql::scalar(db(), "select name from " + table + " where id=:id", {{":id", id.toInt()}}).toString();
    }

private slots:
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"qx.sdb", "data.sdb", "qxmain.sql"}));
        // The folder must be filled and set before db_openbase, which opens the base from there.
        set_app_dir(tmp->path());
        QVERIFY(db_openbase());
        rdatabase = TRDATABASE();
    }
    void cleanupTestCase()
    {
        // Closed before the folder goes, so that no open database file is left in it while it is
        // removed.
        sql::close(TDM::base_connection());
        delete tmp;
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("word");
        QTest::newRow("plan") << "plan" << "plan" << "";
        // The mixed case here and the lower-case "cj" of the other tests name the same kind.
        QTest::newRow("cj") << "CJ" << "rule_c" << "采集";
        QTest::newRow("key") << "key" << "rule_key" << "中间";
        QTest::newRow("post") << "Post" << "rule_post" << "发布";
        // An unknown kind gives an empty table and an empty word, not an error.
        QTest::newRow("other") << "list" << "" << "";
    }
    void kinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, table);
        QFETCH(QString, word);
        QCOMPARE(kind_table(kind), table);
        QCOMPARE(kind_word(kind), word);
    }

    void newItemsGetNumberedNames()
    {
        const QString g1 = group_add("cj", "新建分组");
        const QString g2 = group_add("cj", "新建分组");
        QVERIFY(!g1.isEmpty());
        QCOMPARE(sql::scalar(db(), "select g_name from glist where g_id=:g", {{":g", g2.toInt()}}).toString(),
                 QString("新建分组(1)"));
        // Group names are unique within their kind only.
        const QString g3 = group_add("key", "新建分组");
        QCOMPARE(sql::scalar(db(), "select g_name from glist where g_id=:g", {{":g", g3.toInt()}}).toString(),
                 QString("新建分组"));
        QString n;
        QVERIFY(!item_add("cj", g1, &n).isEmpty());
        QCOMPARE(n, QString("新建项"));
        // Names are unique across the table, not per group.
        QVERIFY(!item_add("cj", g2, &n).isEmpty());
        QCOMPARE(n, QString("新建项(1)"));
        QVERIFY(!item_add("cj", g1, &n).isEmpty());
        QCOMPARE(n, QString("新建项(2)"));
    }

    void uniqueValueBindsQuotes()
    {
        // The doubled quote is SQL's way to write one, so the stored name is it's.
        run({"insert into plan(name) values ('it''s')"});
        // A quote neither breaks the statement nor escapes the test.
        QCOMPARE(unique_value("plan", "it's", "name"), QString("it's(1)"));
        // Joined into the SQL as text, this value would make the condition true for the row above
        // and come back with a number. Bound, it matches no row and returns unchanged.
        QCOMPARE(unique_value("plan", "x' or '1'='1", "name"), QString("x' or '1'='1"));
        QCOMPARE(unique_value("plan; drop table plan", "a", "name"), QString("a"));
        // Each quote is doubled on its own: one becomes two, and two become four.
        QCOMPARE(sql_quote("a'b''c"), QString("a''b''''c"));
    }

    void copyRenameMoveDelete()
    {
        const QString g1 = group_add("plan", "组一");
        const QString g2 = group_add("plan", "组二");
        // The 17 in rulecj is there to show that the copy takes over the other columns, not just
        // the name and group.
        run({"insert into plan(id,name,g_id,rulecj) values (4,'A'," + g1 + ",17)"});
        QString n;
        const QString copy = item_copy("plan", "4", "A", &n);
        QVERIFY(!copy.isEmpty());
        QCOMPARE(n, QString("A(1)"));
        QCOMPARE(sql::scalar(db(), "select rulecj from plan where id=:id", {{":id", copy.toInt()}}).toInt(), 17);
        QCOMPARE(sql::scalar(db(), "select g_id from plan where id=:id", {{":id", copy.toInt()}}).toString(), g1);
        // An empty name falls back to the default one, which is still free in plan and so gets no
        // number.
        const QString fromEmpty = item_copy("plan", "4", "", &n);
        QCOMPARE(n, QString("新建项"));
        QVERIFY(item_copy("plan", "999", "A").isEmpty());

        QVERIFY(item_rename("plan", copy, "B'1"));
        QCOMPARE(name("plan", copy), QString("B'1"));
        QVERIFY(group_rename(g2, "组'二"));
        QVERIFY(item_move("plan", copy, g2));
        QCOMPARE(sql::scalar(db(), "select g_id from plan where id=:id", {{":id", copy.toInt()}}).toString(), g2);

        QVERIFY(!group_delete(g2));   // still holds B'1
        QVERIFY(item_delete("plan", copy));
        QVERIFY(name("plan", copy).isEmpty());
        QVERIFY(!name("plan", "4").isEmpty());
        // Works now because the only item of g2 was deleted; item 4 and the second copy are in g1.
        QVERIFY(group_delete(g2));
        QCOMPARE(sql::scalar(db(), "select count(*) from glist where g_id=:g", {{":g", g2.toInt()}}).toInt(), 0);
        Q_UNUSED(fromEmpty);
    }

    void treeDataAndOrphans()
    {
        // Item 12 sits in a group of another kind and item 13 in a group that does not exist. Both
        // count as orphans of cj and go to group 2, its last one.
        run({"insert into glist(g_id,g_name,g_type) values (1,'甲','cj'),(2,'乙','cj'),(3,'丙','key')",
             "insert into rule_c(id,name,g_id) values (10,'b',1),(11,'a',1),(12,'c',3),(13,'d',99),(14,'e',NULL)"});
        grouptree_adopt("cj");
        const QList<ItemRow> items = grouptree_items("cj");
        QStringList seen;
        for (const ItemRow &r : items)
            seen << r.gid + ":" + r.name;
        // Items of no group of the kind move to its last group; a NULL group stays unseen.
        QCOMPARE(seen, QStringList({"1:a", "1:b", "2:c", "2:d"}));
        QCOMPARE(grouptree_groups("cj").size(), 2);
        // Without a group of the kind nothing moves.
        run({"insert into rule_post(id,name,g_id) values (20,'p',1)"});
        grouptree_adopt("post");
        QCOMPARE(sql::scalar(db(), "select g_id from rule_post where id=20").toInt(), 1);
    }

    void idLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("has");
        QTest::newRow("member") << ",12,15," << "15" << true;
        // The id is compared between commas: 1 begins 12 but is no entry itself.
        QTest::newRow("prefix is no member") << ",12,2," << "1" << false;
        QTest::newRow("empty list") << "," << "1" << false;
        QTest::newRow("names ignore case") << ",Title,Content," << "title" << true;
    }
    void idLists()
    {
        QFETCH(QString, list);
        QFETCH(QString, id);
        QFETCH(bool, has);
        QCOMPARE(idlist_has(list, id), has);
    }

    void recplanselIsSplit()
    {
        // The leading comma yields no empty first entry.
        QCOMPARE(recplansel_ids(",3,5,9"), QStringList({"3", "5", "9"}));
        QCOMPARE(recplansel_ids(""), QStringList());
    }

    void ruleText()
    {
        // Base64 turns 3 bytes into 4 characters, so 57 bytes fill exactly one line of 76, and the
        // closing marker must follow with no empty line between.
        const QString v57 = QString(57, 'a');
        const QString v58 = QString(58, 'a');
        run({"insert into rule_key(id,name,g_id,key_title) values (5,'关键''词',1,'" + v57 + "')"});
        QSqlQuery q(db());
        QVERIFY(sql::exec(q, "select * from rule_key where id=5") && q.next());
        QSqlRecord r = q.record();
        // The time is passed in to make the date line predictable.
        const QString text = rule_totext(r, "key", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        const QStringList lines = text.split("\r\n");
        QCOMPARE(lines[0], QString("# QX中间规则文本"));
        QCOMPARE(lines[1], QString("# 中间规则名称：关键'词"));
        QCOMPARE(lines[2], QString("# 版本号：3.1.11"));
        // The date as the program writes dates, whatever the system's language.
        QCOMPARE(lines[3], QString("# 生成时间：2024-01-02 03:04:05"));
        QCOMPARE(lines[4], QString("#"));
        QCOMPARE(lines[5], QString("[name]"));
        QCOMPARE(lines[6], QString::fromLatin1(QString("关键'词").toUtf8().toBase64()));
        QCOMPARE(lines[7], QString("[/name]"));
        QVERIFY(!text.contains("[id]"));
        // The text ends with a line break, so the last entry of lines is empty.
        QVERIFY(text.endsWith("]\r\n"));
        const qsizetype k = lines.indexOf("[key_title]");
        // indexOf gives -1 for a missing marker; checked before k is used as an index.
        QVERIFY(k > 0);
        QCOMPARE(lines[k + 1].size(), 76);
        QCOMPARE(lines[k + 2], QString("[/key_title]"));
        // An empty column: an empty line between the markers.
        const qsizetype g = lines.indexOf("[mg_title]");
        if (g > 0)
            QCOMPARE(lines[g + 1], QString());
        // 58 bytes: lines of 76 and 4 characters.
        run({"update rule_key set key_title='" + v58 + "' where id=5"});
        // This overload reads the row from the database again and so sees the update; r still
        // holds the old values.
        const QStringList l2 = rule_totext("key", "5").split("\r\n");
        const qsizetype k2 = l2.indexOf("[key_title]");
        QCOMPARE(l2[k2 + 1].size(), 76);
        // The 58th byte is left over after 57 and is padded to a full group of 4 characters.
        QCOMPARE(l2[k2 + 2].size(), 4);
        QCOMPARE(l2[k2 + 3], QString("[/key_title]"));
    }
};

QTEST_GUILESS_MAIN(TstGroupTree)
#include "tst_grouptree.moc"
