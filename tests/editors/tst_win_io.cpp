// Rule texts, cleanup groups and parameter values through the import and export window:
// round trips of every rule kind, texts of older versions, refusals and the text files.
#include "core/appdir.h"
#include "core/charset.h"
#include "core/dm.h"
#include "core/grouptree.h"
#include "core/hashtext.h"
#include "core/ruletext.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "editors/binding.h"
#include "editors/pz_post_grid.h"
#include "editors/win_editor.h"
#include "editors/win_io.h"
#include "support/testsupport.h"
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlField>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeWidget>
#include <QtTest>

using Rows = QList<QPair<QString, QString>>;
// Test data columns store their values by meta type; this lets addColumn<Rows> and QFETCH carry
// whole lists of name and value pairs.
Q_DECLARE_METATYPE(Rows)

class TstWinIO : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;

    // The connection is asked for on each use and not kept, because init() opens the database anew
    // before each test.
    static QSqlDatabase db() { return DM->FConnbase(); }
    static int count(const QString &statement) { return sql::scalar(db(), statement).toInt(); }
    // Every column of a row but id as text, by lower-cased name.
    static QMap<QString, QString> row(const QString &table, const QString &id)
    {
        // A null column turns into an empty string here, so comparing two rows does not tell null
        // from empty. An id that is not found gives an empty map, which then differs from any real
        // row.
        QSqlQuery q(db());
        sql::exec(q, "select * from " + table + " where id=:id", {{":id", id.toLongLong()}});
        QMap<QString, QString> out;
        if (q.next())
            for (int i = 1; i < q.record().count(); ++i)
                out.insert(q.record().fieldName(i).toLower(), q.value(i).toString());
        return out;
    }
    // A rule of the kind named A in group 1 with a distinct value in every column.
    static QString makeRule(const QString &table)
    {
        // The highest id is taken for the row just inserted, which holds because nothing else
        // writes to the database in between.
        sql::exec(db(), "insert into " + table + "(name,g_id) values('A',1)");
        const QString id = sql::scalar(db(), "select max(id) from " + table).toString();
        const QSqlRecord rec = db().record(table);
        // The first three columns are left alone, so the name stays 'A', which roundTrip() counts
        // on when it expects "A" or "A(1)".
        for (int i = 3; i < rec.count(); ++i) {
            // Text columns get a quote, a line break, characters outside GBK and a trailing blank,
            // so a loss in encoding, quoting or trimming shows. The column's index is part of each
            // value (column 5 gets 35 if it is a number), so two swapped columns show as well.
            const bool text = rec.field(i).metaType().id() == QMetaType::QString;
            const QVariant v = text ? QVariant(QString("值'%1\r\n第二行 ✓😀 \"q\" ").arg(i)) : QVariant(i * 7);
            // A column name cannot be bound as a parameter and is joined into the statement; the
            // value is bound, so its quotes do no harm.
            sql::exec(db(), "update " + table + " set " + rec.fieldName(i) + "=:v where id=:id",
                      {{":v", v}, {":id", id.toLongLong()}});
        }
        return id;
    }
    // A hand-made rule text: blocks of already encoded values.
    static QString ruleText(const QString &word, const QString &version, const QList<QPair<QString, QString>> &blocks)
    {
        // The layout that an import reads: a first line naming the kind, comment lines, a lone "#"
        // that ends the head, then one [column]...[/column] block per value. The caller chooses
        // the encoding of the values, so texts of any version can be built.
        QString t = "# QX" + word + "规则文本\r\n# " + word + "规则名称：x\r\n";
        if (!version.isEmpty())
            t += "# 版本号：" + version + "\r\n";
        t += "# 生成时间：2020-1-1 10:00:00\r\n#\r\n";
        for (const auto &b : blocks)
            t += "[" + b.first + "]\r\n" + b.second + "\r\n[/" + b.first + "]\r\n";
        return t;
    }
    static QString b64(const QString &s) { return base64_encode(s); }
    // For texts older than 3.1.10, whose values are Base64 of code page 936 bytes; versions()
    // covers where the change lies.
    static QString b64gbk(const QString &s) { return QString::fromLatin1(codepage_encode(s, 936).toBase64()); }

    // Runs f once the modal window shows.
    static void whenShown(const std::function<void(Tfrm_IO *)> &f)
    {
        // Must be called before the window is opened, since opening blocks until it closes. The
        // lambda copies f, so temporaries passed in stay usable.
        QTimer::singleShot(0, [f] {
            auto *w = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget());
            // Falls back to the global window pointer when the active modal widget is something
            // else or there is none.
            if (!w)
                w = frm_IO;
            QVERIFY(w);
            f(w);
        });
    }

private slots:
    // The data module is needed before init() opens a database through it; as a child of this
    // object it lives as long as the tests do.
    void initTestCase() { new TDM(this); }
    // Gives each test its own copy of the program folder. The folder must be set before
    // db_openbase(), which takes its files from there, and the settings go back to their defaults
    // so that no test sees another's.
    void init()
    {
        // The previous folder is removed only here, after cleanup() has closed the database that
        // lies in it.
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"qx.sdb", "data.sdb", "qxmain.sql"}));
        set_app_dir(tmp->path());
        QVERIFY(db_openbase());
        rdatabase = TRDATABASE();
        // Two groups for each kind of rule: 1 and 2 for cj, 3 and 4 for key, 5 and 6 for post. The
        // group numbers passed to the imports below refer to these, and both groups of a pair
        // carry the same two names in each kind.
        QVERIFY(sql::exec(db(), "insert into glist(g_id,g_name,g_type) values (1,'甲','cj'),(2,'乙','cj'),"
                                "(3,'甲','key'),(4,'乙','key'),(5,'甲','post'),(6,'乙','post')"));
    }
    void cleanup() { sql::close(TDM::base_connection()); }

    // A rule name that looks like the text's own markings still reads back as itself.
    void nameLikeTheMarkings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a block in the name") << "[name]5LmZ[/name]";
        QTest::newRow("a version in the name") << "规则# 版本号：2.0";
        // The name brings its own line break, version line and closing "#", so it imitates a
        // complete head and not just one marking.
        QTest::newRow("a line break and a version") << "规则\r\n# 版本号：2.0\r\n#";
        QTest::newRow("a block after a line break") << "规则\r\n[name]5LmZ[/name]";
    }
    void nameLikeTheMarkings()
    {
        QFETCH(QString, name);
        QSqlRecord rec;
        // Builds a rule record by hand, without a database row, because rule_totext() also takes a
        // record.
        for (const QString &c : {QString("id"), QString("name"), QString("body")}) {
            QSqlField f(c, QMetaType(QMetaType::QString));
            f.setValue(c == "id" ? QString("1") : c == "name" ? name : QString("正文"));
            rec.append(f);
        }
        const QString text = rule_totext(rec, "key");
        // The version must come from the text's own line: 3.1.11, not the 2.0 in the name.
        QCOMPARE(text_version(text), QString("3.1.11"));
        const QMap<QString, QString> back = text_values(text, "key", {"name", "body"});
        QCOMPARE(back.value("name"), name);
        QCOMPARE(back.value("body"), QString("正文"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("overwrite");
        // Each kind runs twice, once answering No to the question about the existing name and once
        // answering Yes.
        for (const QString k : {"cj", "key", "post"}) {
            QTest::newRow(qPrintable(k + " as a new rule")) << k << false;
            QTest::newRow(qPrintable(k + " over the rule of that name")) << k << true;
        }
    }
    void roundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(bool, overwrite);
        const QString table = kind_table(kind);
        const QString id = makeRule(table);
        const QMap<QString, QString> before = row(table, id);
        // Trimming takes off the closing line break, as pasting may do. Blanks at the end of a
        // value are inside its encoded block and have to survive.
        const QString text = rule_totext(kind, id).trimmed();
        // Gives group 2, 4 or 6 according to the kind, while makeRule() used group 1, so the
        // change of group can be seen.
        const QString othergroup = QString::number(sql::scalar(db(), "select max(g_id) from glist where g_type=:k",
                                                               {{":k", kind}}).toInt());
        if (overwrite) // the overwritten row takes every value of the text again
            QVERIFY(sql::exec(db(), "update " + table + " set " + db().record(table).fieldName(3) + "='changed'"));
        int asked = 0;
        // The callback is asked only because a rule of this name exists, and exactly once; its
        // answer decides between replacing that rule and adding a new one.
        const RuleImport r = ruletext_import(text, kind, othergroup, [&] { ++asked; return overwrite; });
        QVERIFY(r.done);
        QCOMPARE(asked, 1);
        QCOMPARE(r.overwritten, overwrite);
        // Overwriting keeps the id of the existing row, while a No leads to a new id and the first
        // free name, "A(1)".
        QCOMPARE(r.id == id, overwrite);
        QCOMPARE(r.name, overwrite ? QString("A") : QString("A(1)"));
        QCOMPARE(count("select count(*) from " + table), overwrite ? 1 : 2);
        // Starts from the row as it was before the export, so a column the text failed to carry
        // shows up as a difference. Only the name, the group and, for post, the upload folder
        // choice may change.
        QMap<QString, QString> expected = before;
        expected["name"] = r.name;
        expected["g_id"] = othergroup;
        if (kind == "post") // the upload folder choice is not carried over
            expected["ymupdir"] = "0";
        QCOMPARE(row(table, r.id), expected);
    }

    // A rule whose name reads like the version line of an older text is not taken for one:
    // its values come back as they were, not migrated.
    void nameLikeAnOlderVersion_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("collection rule") << "cj";
        QTest::newRow("publishing rule") << "post";
    }
    void nameLikeAnOlderVersion()
    {
        QFETCH(QString, kind);
        const QString table = kind_table(kind);
        const QString id = makeRule(table);
        // Contains the marking of version 2.0. If it were read as the version, the values would be
        // decoded as code page 936 and migrated, and the comparison at the end would fail.
        const QString name = "规则# 版本号：2.0";
        QVERIFY(sql::exec(db(), "update " + table + " set name=:n", {{":n", name}}));
        const QMap<QString, QString> before = row(table, id);
        const QString text = rule_totext(kind, id).trimmed();
        const RuleImport r = ruletext_import(text, kind, "1", [] { return true; });
        // Holds only if the name came back in full, since the existing rule is found by it.
        QVERIFY(r.overwritten);
        QMap<QString, QString> expected = before;
        expected["g_id"] = "1";
        if (kind == "post")
            expected["ymupdir"] = "0";
        QCOMPARE(row(table, r.id), expected);
    }

    void importThroughTheWindow()
    {
        const QString id = makeRule("rule_c");
        const QString text = rule_totext("cj", id);
        QTreeWidget tree;
        bool ready = false;
        ruletree_init(&tree, "cj", ready);
        // Finds the group by its caption, so the test does not depend on the order in which the
        // tree lists the groups.
        QTreeWidgetItem *group2 = tree.topLevelItem(0)->text(0) == "乙" ? tree.topLevelItem(0) : tree.topLevelItem(1);
        // The import puts the new rule into the group that is selected in the tree, so the
        // selection must be made before the window opens.
        tree.setCurrentItem(group2);
        QString newid;
        QString messages;
        // The same name is answered with No on this platform: a new rule A(1).
        whenShown([text](Tfrm_IO *w) {
            QCOMPARE(w->btn_IOdo->text(), QString("导入"));
            w->Mcontent->setPlainText(text);
            w->btn_IOdo->click();
        });
        // IO_importrule() returns only after its window has closed, so the tree, the id and the
        // row can be checked straight afterwards.
        messages = testsupport::stderr_of([&] { QVERIFY(IO_importrule(nullptr, &tree, "cj", &newid)); });
        QVERIFY(messages.contains("发现相同名称规则，是否覆盖？"));
        QVERIFY(!newid.isEmpty());
        QCOMPARE(sql::scalar(db(), "select count(*) from rule_c").toInt(), 2);
        // The import leaves the new rule's node selected. Its id, its parent and the g_id in the
        // database must all tell the same story.
        QTreeWidgetItem *node = tree.currentItem();
        QVERIFY(node);
        QCOMPARE(node->text(0), QString("A(1)"));
        QCOMPARE(node->parent(), group2);
        QCOMPARE(node_data(node).id, newid);
        QCOMPARE(row("rule_c", newid).value("g_id"), node_data(group2).Gid);
        // The global window pointer is null again once the window is gone, which whenShown() and
        // later imports depend on.
        QVERIFY(!frm_IO);
    }

    // The imported rule's node sorts among its group's nodes in the tree's own order, the one
    // the next fill of the tree shows.
    void importedNodeSortsLikeTheTree()
    {
        QVERIFY(sql::exec(db(), "insert into rule_c(name,g_id) values('甲',2),('丙',2)"));
        QTreeWidget tree;
        bool ready = false;
        ruletree_init(&tree, "cj", ready);
        QTreeWidgetItem *group2 = nullptr;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            if (node_data(tree.topLevelItem(i)).Gid == "2")
                group2 = tree.topLevelItem(i);
        QVERIFY(group2);
        // Selects a rule and not its group; the import must still land in the group that holds it.
        tree.setCurrentItem(group2->child(0));
        // A name block alone is enough for a rule to be imported.
        const QString text = ruleText("采集", "3.1.11", {{"name", b64("乙")}});
        whenShown([text](Tfrm_IO *w) {
            w->Mcontent->setPlainText(text);
            w->btn_IOdo->click();
        });
        QVERIFY(IO_importrule(nullptr, &tree, "cj"));
        auto captions = [](QTreeWidgetItem *group) {
            QStringList c;
            for (int i = 0; i < group->childCount(); ++i)
                c << group->child(i)->text(0);
            return c;
        };
        QCOMPARE(tree.currentItem()->text(0), QString("乙"));
        // The captions are copied before the tree is filled again, and the group is then looked up
        // anew, because the refill replaces the nodes that group2 pointed into.
        const QStringList shown = captions(group2);
        ruletree_init(&tree, "cj", ready);
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            if (node_data(tree.topLevelItem(i)).Gid == "2")
                group2 = tree.topLevelItem(i);
        QCOMPARE(shown, captions(group2));
        // The order is neither that of insertion (甲, 丙, 乙) nor that of the character codes (丙, 乙,
        // 甲), so a node simply appended after the others, or sorted by code, is told apart from
        // one in the tree's order where the two differ.
        QCOMPARE(shown, QStringList({"丙", "甲", "乙"}));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("no version line") << "" << false;
        // The change of encoding lies between 3.1.9 and 3.1.10, so the parts must be compared as
        // numbers: as text, "3.1.10" would sort before "3.1.9".
        QTest::newRow("3.1.9") << "3.1.9" << false;
        // The last part, 13, is greater than 10, yet the version is older because its middle part
        // is 0; the earlier parts decide first.
        QTest::newRow("3.0.13") << "3.0.13" << false;
        QTest::newRow("3.1.10") << "3.1.10" << true;
        QTest::newRow("3.1.11") << "3.1.11" << true;
    }
    void versions()
    {
        QFETCH(QString, version);
        QFETCH(bool, utf8);
        auto enc = [&](const QString &s) { return utf8 ? b64(s) : b64gbk(s); };
        // The blanks around the name are trimmed on import, while the line break inside the title
        // is kept.
        const QString text = ruleText("中间", version, {{"name", enc(" 中间规则 ")}, {"key_title", enc("标题\r\n二行")}});
        // An empty callback is enough here, as no rule of that name exists and nothing needs to be
        // asked.
        const RuleImport r = ruletext_import(text, "key", "3", {});
        QVERIFY(r.done);
        QCOMPARE(r.name, QString("中间规则"));
        const auto v = row("rule_key", r.id);
        QCOMPARE(v.value("key_title"), QString("标题\r\n二行"));
        QCOMPARE(v.value("g_id"), QString("3"));
        QCOMPARE(v.value("wordsplit"), QString("=")); // missing block: the column's default
    }

    // A column of megabytes (a large synonym list) comes back whole: the block was searched by a
    // pattern whose lazy run ended at the engine's match limit, and the column was left out of
    // the import without a word.
    void largeColumnImportsWhole()
    {
        QString syn;
        // Each line differs by its number, so a piece that is lost or repeated changes the text.
        // The loop ends at the first line that takes it to 8 million characters.
        for (int i = 0; syn.size() < 8'000'000; ++i)
            syn += QString("词语%1=同义词%1\r\n").arg(i);
        QVERIFY(sql::exec(db(), "insert into rule_key(name,g_id,synword) values('大',3,:s)", {{":s", syn}}));
        const QString id = sql::scalar(db(), "select max(id) from rule_key").toString();
        // The rule is exported and imported again under the same name; the No makes it a new rule,
        // so the original stays for the comparison.
        const RuleImport r = ruletext_import(rule_totext("key", id), "key", "4", [] { return false; });
        QVERIFY(r.done);
        QCOMPARE(r.name, QString("大(1)"));
        const QString back = row("rule_key", r.id).value("synword");
        // The length is compared first, so a column that was cut short is reported by its two
        // sizes before the whole texts are compared.
        QCOMPARE(back.size(), syn.size());
        QVERIFY(back == syn);
    }

    void blocksMissingAndEmpty()
    {
        QVERIFY(sql::exec(db(), "insert into rule_key(name,g_id,key_title,mg_title) values('x',3,'old','old')"));
        // The block for key_title is left out and the one for mg_title is there but empty.
        const QString text = ruleText("中间", "3.1.11", {{"name", b64("x")}, {"mg_title", ""}});
        const RuleImport r = ruletext_import(text, "key", "4", [] { return true; });
        QVERIFY(r.overwritten);
        const auto v = row("rule_key", r.id);
        // A missing block keeps what the overwritten rule had, while an empty block clears the
        // column. The two cases must not be treated alike.
        QCOMPARE(v.value("key_title"), QString("old"));
        QCOMPARE(v.value("mg_title"), QString(""));
        QCOMPARE(v.value("g_id"), QString("4"));
    }

    // The old numeric codes are turned into the present ones: a code page number, a translation
    // mode, a pair of languages as JSON, and an upload folder pattern stored in configs. The
    // ymupdir column ends up as 0 in each row.
    void publishingVersion2_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("old");      // codepage, transmod, translang, ymupdir ("-" absent)
        QTest::addColumn<QStringList>("expected"); // codepage, transmod, TransLang, configs, ymupdir
        const QString none = R"({"slang":"","dlang":""})";
        // Codepage 8 wins over the two other values: language code 6 would mean Chinese to
        // Japanese, as the row for Japanese shows, but the result is simplified to traditional
        // with mode 3. Codepage 9 does the same in the other direction.
        QTest::newRow("codepage 8 decides the translation")
            << "2.5" << QStringList{"8", "0", "6", "-"}
            << QStringList{"65001", "3", R"({"slang":"zh-CN","dlang":"zh-TW"})", "", "0"};
        QTest::newRow("codepage 9") << "2.5" << QStringList{"9", "1", "1", "-"}
                                    << QStringList{"65001", "3", R"({"slang":"zh-TW","dlang":"zh-CN"})", "", "0"};
        // With transmod 2 the language code means a script conversion: 2 gives zh-TW to zh-CN.
        // With another mode the same 2 means English to Chinese, as in the row with codepage 10.
        QTest::newRow("script conversion by transmod 2")
            << "2.0.1" << QStringList{"2", "2", "2", "-"}
            << QStringList{"950", "3", R"({"slang":"zh-TW","dlang":"zh-CN"})", "", "0"};
        // A negative mode is also taken as script conversion and becomes 3; code 7 names no pair
        // there, so both languages stay empty.
        QTest::newRow("negative transmod, other pair") << "2.0" << QStringList{"3", "-1", "7", "-"}
                                                       << QStringList{"936", "3", none, "", "0"};
        QTest::newRow("translation to Japanese") << "2.0" << QStringList{"0", "1", "6", "-"}
                                                 << QStringList{"936", "1", R"({"slang":"zh-CN","dlang":"ja"})", "", "0"};
        // A language code that has no pair gives the JSON with two empty languages, not an empty
        // column. The column is empty only when the block is absent, as in the upload folder rows.
        QTest::newRow("language 4: none") << "2.0" << QStringList{"5", "0", "4", "-"}
                                          << QStringList{"65001", "0", none, "", "0"};
        // Codepage 10 is beyond the known codes and becomes 0, while the "x" in transmod is passed
        // on as it is. Upload folder 3 turns into a pattern of year, month and day folders; the
        // slashes are escaped in the stored JSON.
        QTest::newRow("codepage out of range, not a number")
            << "2.0" << QStringList{"10", "x", "2", "3"}
            << QStringList{"0", "x", R"({"slang":"en","dlang":"zh-CN"})", R"({"filesubpath":"<[time=yyyy\/mm\/dd\/]>"})", "0"};
        // Folder choice 4 joins month and day into one folder name. The absent transmod takes 0.
        QTest::newRow("upload folder 4") << "2.0" << QStringList{"1", "-", "-", "4"}
                                         << QStringList{"65001", "0", "", R"({"filesubpath":"<[time=yyyy\/mmdd\/]>"})", "0"};
        // Folder choice 7 writes an empty pattern, which is not the same as the empty configs of
        // the rows without a ymupdir block.
        QTest::newRow("upload folder 7") << "2.0" << QStringList{"1", "-", "-", "7"}
                                         << QStringList{"65001", "0", "", R"({"filesubpath":""})", "0"};
        QTest::newRow("version 3 keeps its values, upload folder cleared")
            << "3.1.11" << QStringList{"936", "2", R"({"slang":"en","dlang":"ja"})", "4"}
            << QStringList{"936", "2", R"({"slang":"en","dlang":"ja"})", "", "0"};
    }
    void publishingVersion2()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, old);
        QFETCH(QStringList, expected);
        // The values have to be encoded as the version in the head promises: 2.x texts in code
        // page 936, the 3.1.11 row in UTF-8.
        const bool utf8 = version.startsWith("3.");
        auto enc = [&](const QString &s) { return utf8 ? b64(s) : b64gbk(s); };
        QList<QPair<QString, QString>> blocks{{"name", enc("发布")}};
        const QStringList cols{"codepage", "transmod", "translang", "ymupdir"};
        // "-" leaves the block out of the text altogether, which the import treats differently
        // from an empty value.
        for (int i = 0; i < cols.size(); ++i)
            if (old[i] != "-")
                blocks.append({cols[i], enc(old[i])});
        const RuleImport r = ruletext_import(ruleText("发布", version, blocks), "post", "5", {});
        QVERIFY(r.done);
        const auto v = row("rule_post", r.id);
        // The keys are in lower case because row() lowers the column names, so the TransLang
        // column is found under translang.
        QCOMPARE((QStringList{v["codepage"], v["transmod"], v["translang"], v["configs"], v["ymupdir"]}), expected);
    }

    void collectionVersion2Charset_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("expected");
        // In version 2 texts the charset is a short code: 1 becomes 65001 and 2 becomes 936. Any
        // other value tried here, a word included, becomes 0.
        QTest::newRow("1 UTF-8") << "1" << "65001";
        QTest::newRow("2 GBK") << "2" << "936";
        QTest::newRow("other") << "0" << "0";
        QTest::newRow("text") << "auto" << "0";
    }
    void collectionVersion2Charset()
    {
        QFETCH(QString, old);
        QFETCH(QString, expected);
        const RuleImport r =
            ruletext_import(ruleText("采集", "2.3", {{"name", b64gbk("采集")}, {"charset", b64gbk(old)}}), "cj", "1", {});
        QVERIFY(r.done);
        QCOMPARE(row("rule_c", r.id).value("charset"), expected);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // An empty message column means that the text is refused without a word; only a text of
        // the right kind that lacks a usable name is reported.
        QTest::newRow("empty") << "key" << "" << "";
        // The first line names the collection kind, so a middle rule import turns the text away
        // before it looks at the blocks.
        QTest::newRow("another kind's text") << "key" << ruleText("采集", "3.1.11", {{"name", b64("x")}}) << "";
        QTest::newRow("no name") << "key" << ruleText("中间", "3.1.11", {{"key_title", b64("x")}}) << "无效的规则文本";
        // A name of blanks is trimmed to nothing and counts as no name.
        QTest::newRow("a blank name") << "post" << ruleText("发布", "3.1.11", {{"name", b64("  ")}}) << "无效的规则文本";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, message);
        RuleImport r;
        const QString out = testsupport::stderr_of([&] { r = ruletext_import(text, kind, "3", {}); });
        QVERIFY(!r.done);
        QCOMPARE(out.trimmed(), message);
        // A refusal must not leave a half-written row behind.
        QCOMPARE(count("select count(*) from " + kind_table(kind)), 0);
    }

    // A collection rule whose list addresses read files of this machine is imported, and the
    // import names it with those addresses; a rule of web addresses is imported without a word.
    void localPathRuleIsNamed_data()
    {
        QTest::addColumn<QString>("urllist");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("key file") << "/home/u/.ssh/authorized_keys" << QStringList{"/home/u/.ssh/authorized_keys"};
        // The message shows the path with forward slashes, while the stored address keeps its
        // backslashes, as the check of the urllist column requires.
        QTest::newRow("drive path") << "C:\\Users\\u\\key.txt" << QStringList{"C:/Users/u/key.txt"};
        // Only the middle line is local. Its blanks are trimmed for the message, and the last
        // line, which starts with two slashes, is a web address without its scheme and not a path.
        QTest::newRow("one line of several")
            << "http://h.com/list_<%step=1,9%>.html\r\n  /etc/passwd  \r\n//h.com/x.html" << QStringList{"/etc/passwd"};
        QTest::newRow("web addresses only") << "http://h.com/list.html\r\nhttps://h.com/x.html" << QStringList{};
        // The list fetch asks for the line with its counters expanded: a counter that gives no
        // number leaves the path after it.
        QTest::newRow("path behind a counter tag") << "<%s=x%>/etc/passwd" << QStringList{"/etc/passwd"};
        // The counter here gives real numbers, and what stands before it is a web address, so
        // nothing is named.
        QTest::newRow("counted web addresses") << "http://h.com/<%s=noloop,1,3,1,1%>.html" << QStringList{};
    }
    void localPathRuleIsNamed()
    {
        QFETCH(QString, urllist);
        QFETCH(QStringList, named);
        const QString text =
            ruleText("采集", "3.1.11", {{"name", b64("共享规则")}, {"urllist", b64(urllist)}, {"rllisttitle", b64("<%fileid%>")}});
        QTreeWidget tree;
        bool ready = false;
        ruletree_init(&tree, "cj", ready);
        tree.setCurrentItem(tree.topLevelItem(0));
        whenShown([text](Tfrm_IO *w) {
            w->Mcontent->setPlainText(text);
            w->btn_IOdo->click();
        });
        QString newid;
        const QString messages = testsupport::stderr_of([&] { QVERIFY(IO_importrule(nullptr, &tree, "cj", &newid)); });
        // The rule is imported as it was written, whether or not it is named; the warning changes
        // nothing in the stored addresses.
        QCOMPARE(row("rule_c", newid).value("urllist"), urllist);
        if (named.isEmpty()) {
            // Looks only for the part of the warning about local files, because other messages may
            // appear during an import.
            QVERIFY2(!messages.contains("本机文件"), qPrintable(messages));
            return;
        }
        QVERIFY2(messages.contains("警告：导入的采集规则“共享规则”的列表网址读取本机文件："), qPrintable(messages));
        for (const QString &path : named)
            QVERIFY2(messages.contains(path), qPrintable(messages));
        // The web addresses from the same list must not appear among the named paths.
        QVERIFY(!messages.contains("h.com"));
    }

    // A write that the database refuses is rolled back and said, and the tree stays as it was.
    void failedWriteIsReportedAndLeavesTheTree()
    {
        // The trigger makes each insert into rule_key fail inside the database, which brings the
        // import to its error path with an otherwise valid text.
        QVERIFY(sql::exec(db(), "create trigger refuse before insert on rule_key begin select raise(abort,'refused'); end"));
        QTreeWidget tree;
        bool ready = false;
        ruletree_init(&tree, "key", ready);
        tree.setCurrentItem(tree.topLevelItem(0));
        const QString text = ruleText("中间", "3.1.11", {{"name", b64("x")}});
        // Starts as true, so the false that is checked below can only come from the import.
        bool ok = true;
        whenShown([text](Tfrm_IO *w) {
            w->Mcontent->setPlainText(text);
            const QString out = testsupport::stderr_of([w] { w->btn_IOdo->click(); });
            QVERIFY(out.contains("规则导入失败"));
            QVERIFY(frm_IO); // still open for another try
            // After a failure the window stays open and IO_importrule() keeps waiting; closing it
            // is what lets the call return false.
            w->close();
        });
        ok = IO_importrule(nullptr, &tree, "key");
        QVERIFY(!ok);
        // Neither of the two groups may have gained a node, so the tree and the empty table still
        // agree.
        QCOMPARE(tree.topLevelItem(0)->childCount() + tree.topLevelItem(1)->childCount(), 0);
        QCOMPARE(count("select count(*) from rule_key"), 0);
    }

    // Names holding quotes are compared as values, not spliced into the statement.
    void nameWithAQuoteFindsItsRule()
    {
        // The doubled quote is SQL's way of writing one, so the stored name is it's.
        QVERIFY(sql::exec(db(), "insert into rule_key(name,g_id) values('it''s',3)"));
        const RuleImport r = ruletext_import(ruleText("中间", "3.1.11", {{"name", b64("it's")}}), "key", "3", {});
        // The "(1)" shows that the existing rule was found despite the quote. No callback is given
        // here, and that counts as a No: a new rule is added and nothing is overwritten.
        QCOMPARE(r.name, QString("it's(1)"));
    }

    void cleanupGroups_data()
    {
        // The names column lists the groups that exist already. An empty name column means that
        // the text must be refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("body");
        // The line breaks around <%~%> are dropped and the rest is wrapped in CR LF: the two pairs
        // become one line, "a<%=%>b<%~%>c<%=%>d", with its own line break and another after it.
        QTest::newRow("first import") << "a<%=%>b\r\n<%~%>\r\nc<%=%>d\r\n" << QStringList{"组"} << "导入整理组"
                                      << "\r\na<%=%>b<%~%>c<%=%>d\r\n\r\n";
        QTest::newRow("second") << "a<%=%>b\r\n" << QStringList{"导入整理组"} << "导入整理组1" << "\r\na<%=%>b\r\n\r\n";
        // With the plain name and the one ending in 1 both taken, the next number is 2.
        QTest::newRow("third") << "x<%=%>\r\n" << QStringList{"导入整理组", "导入整理组1"} << "导入整理组2"
                               << "\r\nx<%=%>\r\n\r\n";
        QTest::newRow("no pair") << "a=b\r\n" << QStringList{} << "" << "";
        // A text holding the marks that separate groups in the stored list would break that list
        // when it is put in, so it is refused although it has valid pairs.
        QTest::newRow("block markers of the group list") << "a<%=%>b<@/导入整理组@><@A@>c<%=%>d\r\n" << QStringList{}
                                                       << "" << "";
        // After a lone "<@" and megabytes of text the markers went unseen: the pattern's lazy run
        // from it ended at the engine's match limit.
        QTest::newRow("block markers after a long run") << "a<%=%>b<@" + QString(11'000'000, 'x') +
                                                               "<@/导入整理组@><@A@>c<%=%>d\r\n"
                                                        << QStringList{} << "" << "";
        QTest::newRow("pair marker in other case") << "a<%=%>b" << QStringList{} << "导入整理组" << "\r\na<%=%>b\r\n";
    }
    void cleanupGroups()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QString, name);
        QFETCH(QString, body);
        QString n, b;
        bool ok = false;
        // Captures the refusal message together with the result; the name and body start empty and
        // must still be so after a refusal.
        const QString out = testsupport::stderr_of([&] { ok = cleanupgroup_fromtext(text, names, n, b); });
        QCOMPARE(ok, !name.isEmpty());
        QCOMPARE(out.trimmed(), ok ? QString() : QString("无效的规则数据，请重新输入"));
        QCOMPARE(n, name);
        QCOMPARE(b, body);
    }

    void cleanupGroupThroughTheWindow()
    {
        QString name, body;
        whenShown([](Tfrm_IO *w) {
            // The same window serves several jobs, and the heading, the menu entries and the
            // button depend on which; an import offers opening a file but not saving one.
            QCOMPARE(w->headP->text(), QString("导入整理规则数据，请粘贴规则文本或点击“文件”菜单打开规则文件"));
            QVERIFY(w->actOpen->isVisible());
            QVERIFY(!w->actSave->isVisible());
            // A find text of a no-break space is kept as pasted.
            w->Mcontent->setPlainText("a\u00a0<%=%>b\n<%~%>\nc<%=%>d");
            w->btn_IOdo->click();
        });
        // One group of the default name is passed in as existing, so the import gets the name with
        // a 1 added.
        QVERIFY(IO_importgroup(nullptr, {"导入整理组"}, name, body));
        QCOMPARE(name, QString("导入整理组1"));
        QCOMPARE(cleanupgroup_names({"甲"}, name), QString("甲\r\n导入整理组1"));
        // The blanks around the old list are trimmed and the new group is added on a line of its
        // own between its opening and closing marks. The memo's plain line breaks have become CR
        // LF, and the no-break space is still there.
        QCOMPARE(cleanupgroup_items(" <@甲@>x<@/甲@>\r\n", name, body),
                 QString("<@甲@>x<@/甲@>\r\n<@导入整理组1@>\r\na\u00a0<%=%>b<%~%>c<%=%>d\r\n\r\n<@/导入整理组1@>"));
    }

    void parameterValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Rows>("rows");
        // Only the first "=" divides the name from the value, so "c=y=z" gives c and "y=z". Blanks
        // around a value belong to it.
        QTest::newRow("exported rows") << "t= x \r\n<%~%>\r\nc=y=z" << Rows{{"t", " x "}, {"c", "y=z"}};
        // A line break inside a value is kept, but one inside a name is taken out: "n", a break
        // and "ame" read back as name.
        QTest::newRow("an entry over two lines") << "t=x\r\nline2\r\n<%~%>\r\nn\r\name=v"
                                                 << Rows{{"t", "x\r\nline2"}, {"name", "v"}};
        // The empty stretches between separators give no rows, and neither does "=2", which has no
        // name.
        QTest::newRow("separator in other case, empty parts") << "<%~%>\r\na=1\r\n<%~%>\r\n<%~%>\r\n=2"
                                                              << Rows{{"a", "1"}};
        // Without any separator each line is an entry of its own. A line without "=" becomes a
        // name with an empty value, while blank lines and lines without a name are skipped.
        QTest::newRow("plain lines") << "a=1\r\n=skipped\r\nb\r\n\r\nc=x=y" << Rows{{"a", "1"}, {"b", ""}, {"c", "x=y"}};
    }
    void parameterValues()
    {
        QFETCH(QString, text);
        QFETCH(Rows, rows);
        QCOMPARE(paramvalues_fromtext(text), rows);
    }

    // Exported through the window and imported again, the rows come back exactly, blanks and
    // line breaks at the ends of the last value included.
    void parameterValuesRoundTrip_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::newRow("two rows") << Rows{{"t", "x"}, {"body", "<[正文]>\r\n<[time=yyyy]>"}};
        QTest::newRow("last value ends with blanks") << Rows{{"t", "x"}, {"c", " y "}};
        QTest::newRow("last value ends with a line break") << Rows{{"t", "x"}, {"c", "y\r\n"}};
        QTest::newRow("one row ending with a blank") << Rows{{"c", "y "}};
    }
    void parameterValuesRoundTrip()
    {
        QFETCH(Rows, rows);
        // The separator stands between rows only and nothing follows the last value, so blanks or
        // a line break at the end of the text can be read as part of that value.
        QCOMPARE(paramvalues_totext({{"t", "x"}, {"c", "y"}}), QString("t=x\r\n<%~%>\r\nc=y"));
        Rows back;
        whenShown([rows](Tfrm_IO *w) {
            // The memo holds the line breaks as "\n"; the import has to turn them back into CR LF
            // for the rows to match.
            w->Mcontent->setPlainText(paramvalues_totext(rows));
            w->btn_IOdo->click();
        });
        QVERIFY(IO_importparams(nullptr, back));
        QCOMPARE(back, rows);
    }

    // Rows written as a parameter value text read back as they were, for every value made of
    // the pieces the format splits on (line breaks, "=", the block and tag marks around it),
    // in one row and in two, unless the parameter grid refuses the value before it can be
    // exported; the window's memo carries line breaks as CR LF.
    void parameterValuesReadBackAsWritten()
    {
        // Some pieces are halves of a mark: "<%" followed by "~%>" makes the row separator, and
        // "<%" followed by "br%>" makes the line break tag. Joining pieces therefore also covers
        // marks that come about only by combination.
        const QStringList pieces = {"\r\n", "\n", "\r", "=", " ", "x", "中", ",", "\"", "<%BR%>", "<@a@>", "#-0-#", "<[标题]>",
                                    "<%br%>", "<%~%>", "<%", "~%>", "br%>"};
        // The empty value, each of the 18 pieces, and their pairs and triples: 1 + 18 + 324 + 5832
        // = 6175 values, each tried in three sets of rows.
        QStringList values = {QString()};
        for (const QString &a : pieces) {
            values << a;
            for (const QString &b : pieces) {
                values << a + b;
                for (const QString &c : pieces)
                    values << a + b + c;
            }
        }
        for (const QString &v : values) {
            // The value stands alone, then in two rows at once, then last after a plain row, so it
            // is met both before a separator and at the end of the text.
            for (const Rows &rows : {Rows{{"t", v}}, Rows{{"t", v}, {"c", v}}, Rows{{"t", "x"}, {"c", v}}}) {
                QString list, stored, msg;
                if (!para_build(rows, ParaNames{}, list, stored, nullptr, &msg)) {
                    // A refusal is accepted only for values that contain one of these two marks;
                    // if the grid refused any other value, skipping it would hide a gap in the
                    // check.
                    QVERIFY2(v.contains("<%br%>") || v.contains("<%~%>"), qPrintable(msg));
                    continue;
                }
                QCOMPARE(paramvalues_fromtext(paramvalues_totext(rows)), rows);
            }
        }
        // Only a few values go through the real window, as opening it for each of the thousands
        // above would take far longer. The memo turns line breaks into its own form and back,
        // which the direct calls do not cover.
        for (const QString &v : {QString("a\r\nb"), QString("\r\n"), QString("a=b\r\nc=d"), QString("x\r\n")}) {
            const Rows rows{{"t", v}};
            Rows back;
            whenShown([rows](Tfrm_IO *w) {
                // Fills the memo with memo_settext() and not with setPlainText(), unlike the round
                // trip test above.
                memo_settext(w->Mcontent, paramvalues_totext(rows));
                w->btn_IOdo->click();
            });
            QVERIFY(IO_importparams(nullptr, back));
            QCOMPARE(back, rows);
        }
    }

    void exportWindow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("file");
        // The name is read from the name line in the head and trimmed, and the kind is put before
        // it.
        QTest::newRow("collection rule") << 3 << "# QX采集规则文本\r\n# 采集规则名称： 新闻 \r\n#" << "采集规则 - 新闻.txt";
        // The head has no name line, so the file name says that the rule is unnamed, together with
        // its kind. A cleanup group has no head at all and gets the bare word for unnamed.
        QTest::newRow("middle rule without name") << 5 << "# QX中间规则文本" << "未命名中间规则.txt";
        QTest::newRow("publishing rule") << 7 << "# 发布规则名称：论坛\r\n#" << "发布规则 - 论坛.txt";
        QTest::newRow("cleanup group") << 1 << "a<%=%>b" << "未命名.txt";
        // A name (from an imported text) is never a path: the dialog starts in its own folder.
        QTest::newRow("name with path characters") << 3 << "# 采集规则名称：../a/b\\c:d*?\"<>|\t\r\n#"
                                                    << "采集规则 - .._a_b_c_d______.txt";
    }
    void exportWindow()
    {
        QFETCH(int, mode);
        QFETCH(QString, content);
        QFETCH(QString, file);
        QString name;
        whenShown([&name](Tfrm_IO *w) {
            QCOMPARE(w->btn_IOdo->text(), QString("关闭"));
            QVERIFY(!w->actOpen->isVisible());
            // The proposed name is read while the window is still open, because IO_export()
            // returns only after it has closed.
            name = w->defaultFileName();
            w->btn_IOdo->click();
        });
        IO_export(nullptr, mode, content);
        QCOMPARE(name, file);
        QVERIFY(!frm_IO);
    }

    void exportRuleOpensTheModeOfItsKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::newRow("collection") << "cj" << 3;
        // The kind is recognised whatever its case, here in capitals and below with one capital.
        QTest::newRow("middle, any case") << "KEY" << 5;
        QTest::newRow("publishing") << "Post" << 7;
        // Mode 0 stands for no window at all: a kind without rules opens nothing.
        QTest::newRow("no rule kind") << "plan" << 0;
    }
    void exportRuleOpensTheModeOfItsKind()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        int shown = 0;
        // The answer is queued only if a window is expected; otherwise the timer would be left
        // over and fail for want of one.
        if (mode)
            whenShown([&shown](Tfrm_IO *w) {
                shown = w->mode();
                w->btn_IOdo->click();
            });
        // No rule with this id has been inserted; the window opens for the kind even so.
        IO_exportrule(nullptr, kind, "1");
        QCOMPARE(shown, mode);
        QVERIFY(!frm_IO);
    }

    void files_data()
    {
        QTest::addColumn<QByteArray>("opened"); // a file opened first
        QTest::addColumn<QString>("text");      // then the memo's text, saved
        QTest::addColumn<QByteArray>("saved");
        // Without a file opened before, the text is saved in code page 936, with CR LF and a
        // closing line break.
        QTest::newRow("system code page") << QByteArray() << "中文\n二" << codepage_encode("中文\r\n二\r\n", 936);
        // The emoji has no place in code page 936, so the whole file changes to UTF-8 and carries
        // a mark that tells a later reader so.
        QTest::newRow("beyond the code page: UTF-8 with its mark")
            << QByteArray() << "中文😀" << QByteArray("\xEF\xBB\xBF") + QString("中文😀\r\n").toUtf8();
        // The length 4 is given because the bytes contain a zero, at which a plain literal would
        // end. The file is UTF-16 with the low byte first, and the saved file keeps that form,
        // mark included.
        QTest::newRow("after a UTF-16 file") << QByteArray("\xFF\xFEx\0", 4) << "é"
                                             << QByteArray("\xFF\xFE\xE9\0\r\0\n\0", 8);
        // The character would fit into code page 936, but the encoding of the opened file is kept.
        QTest::newRow("after a UTF-8 file") << QByteArray("\xEF\xBB\xBFx") << "规"
                                            << QByteArray("\xEF\xBB\xBF") + QString("规\r\n").toUtf8();
        QTest::newRow("no-break space and line separator kept")
            << QByteArray("\xEF\xBB\xBFx") << "a\u00a0b\u2028c"
            << QByteArray("\xEF\xBB\xBF") + QString("a\u00a0b\u2028c\r\n").toUtf8();
    }
    void files()
    {
        QFETCH(QByteArray, opened);
        QFETCH(QString, text);
        QFETCH(QByteArray, saved);
        const QString in = tmp->filePath("in.txt"), out = tmp->filePath("out.txt");
        Tfrm_IO w;
        // The window lives on the stack, so it must not delete itself when it closes.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.prepare(3, "");
        if (!opened.isEmpty()) {
            QVERIFY(testsupport::write_file(in, opened));
            w.openFile(in);
            QCOMPARE(memo_plain(w.Mcontent), QString("x"));
        }
        // Replaces the opened content but not the remembered encoding, which is what the save
        // below has to use.
        w.Mcontent->setPlainText(text);
        w.saveFile(out);
        QCOMPARE(testsupport::read_file(out), saved);
        w.openFile(out); // every saved line ends with its line break
        // Reading the saved file back adds just the line break that saving put at the end; the
        // text itself, special blanks included, is the same.
        QCOMPARE(memo_plain(w.Mcontent), text + "\n");
        // A file that is not there leaves the memo as it was.
        w.openFile(tmp->filePath("missing.txt")); // ignored
        QCOMPARE(memo_plain(w.Mcontent), text + "\n");
    }

    // A file far larger than any rule text (a wrong file chosen, or one made to stall the
    // program) is not read into the window: the memo keeps its text.
    void fileTooLargeIsNotRead()
    {
        const qint64 was = iofile_limit;
        iofile_limit = 64;
        // A failed check returns from the test at once; the guard puts the limit back even then,
        // so the tests after this one are not affected.
        const auto back = qScopeGuard([was] { iofile_limit = was; });
        Tfrm_IO w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.prepare(4, "kept");
        const QString big = tmp->filePath("big.txt"), small = tmp->filePath("small.txt");
        // The limit itself is still allowed: 65 bytes are turned away and 64 are read.
        QVERIFY(testsupport::write_file(big, QByteArray(65, 'x')));
        QVERIFY(testsupport::write_file(small, QByteArray(64, 'y')));
        w.openFile(big);
        QCOMPARE(memo_plain(w.Mcontent), QString("kept"));
        w.openFile(small);
        QCOMPARE(memo_plain(w.Mcontent), QString(64, 'y'));
    }

    void fileWithoutMarkIsReadInTheSystemCodePage()
    {
        int cp = 0;
        // The bytes carry no mark, so they are taken as code page 936; the code page is also
        // reported through the pointer, which is how a later save can keep it.
        QCOMPARE(iofile_read(codepage_encode("规则\r\n", 936), &cp), QString("规则\r\n"));
        QCOMPARE(cp, 936);
        // The mark FE FF means UTF-16 with the high byte first, so 00 61 reads as "a". 1201 is the
        // code page number of that form, and the mark itself does not end up in the text.
        QCOMPARE(iofile_read(QByteArray("\xFE\xFF\0a", 4), &cp), QString("a"));
        QCOMPARE(cp, 1201);
    }
};

QTEST_MAIN(TstWinIO)
#include "tst_win_io.moc"
