#pragma once
#include <QWidget>

class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// A drop-down tree of the rules of one kind: groups as roots, rules as their children.
// Only rules can be picked; the picked node's item id is the picker's value.
class TRulePicker : public QWidget {
    Q_OBJECT
public:
    explicit TRulePicker(const QString &kind, QWidget *parent = nullptr);

    // Fills the tree again from the database (groups without rules do not appear) and
    // picks the node of the value it held, when it is still there.
    void fill();
    // Picks the rule of that id; none (an empty text) when no rule has it.
    void pick(const QString &id);
    QString pickedId() const { return m_id; }
    QString text() const;
    // The id of the rule whose caption is the text, empty when none.
    QString idOfCaption(const QString &caption) const;

    QTreeWidget *tree() const { return m_tree; }
    bool droppedDown() const;
    void dropDown();
    // Closes the drop-down; accept picks the node under the cursor when it is a rule.
    void closeUp(bool accept);
    // What a click on a node of the drop-down does.
    void choose(QTreeWidgetItem *node);

signals:
    // The drop-down closed; picked tells whether a rule was chosen.
    void closedUp(bool picked);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QString m_kind;
    QString m_id;
    bool m_closing = false;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_button = nullptr;
    QWidget *m_popup = nullptr;
    QTreeWidget *m_tree = nullptr;
};
