// The editors' rule tree: an in-place caption edit reaches the window, and only the window
// changes the caption.
#include "editors/ruletree.h"
#include <QLineEdit>
#include <QtTest>

class TstRuleTree : public QObject {
    Q_OBJECT
private slots:
    // What is typed into the node's editor and the key that ends the edit.
    void editEndsAtTheWindow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("reported");
        QTest::newRow("Enter hands the text over as typed") << QString("  新名  ") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape hands nothing over") << QString("新名") << int(Qt::Key_Escape) << false;
    }
    void editEndsAtTheWindow()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(bool, reported);
        TRuleTree tree;
        auto *group = new QTreeWidgetItem(&tree, {QStringLiteral("组")});
        auto *rule = new QTreeWidgetItem(group, {QStringLiteral("旧名")});
        rule->setFlags(rule->flags() | Qt::ItemIsEditable);
        group->setExpanded(true);
        QList<QPair<QTreeWidgetItem *, QString>> calls;
        tree.setItemDelegate(new TRuleRenameDelegate(&tree, [&](QTreeWidgetItem *n, const QString &t) { calls.append({n, t}); }));
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));

        tree.editItem(rule, 0);
        auto *editor = tree.viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key(key));
        // The view commits and closes the editor through a queued call.
        QTRY_VERIFY(!tree.viewport()->findChild<QLineEdit *>());

        QCOMPARE(calls.size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(calls.first().first, rule);
            QCOMPARE(calls.first().second, typed);
        }
        // The delegate never writes the caption: a window that refuses the name changes nothing.
        QCOMPARE(rule->text(0), QString("旧名"));
    }
};

QTEST_MAIN(TstRuleTree)
#include "tst_ruletree.moc"
