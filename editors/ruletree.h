#pragma once
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>

class QLineEdit;
class RowBinding;

// The tree of groups and rules (or plans) of an editor window. Only the nodes `draggable`
// admits are dragged, and only onto a node; the view never moves anything itself: a drop
// goes to `ondrop`, which rearranges the tree (or refuses) as the window decides.
class TRuleTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TRuleTree(QWidget *parent = nullptr);
    using QTreeWidget::itemFromIndex;

    // Which node may be dragged; unset: any node under a group.
    std::function<bool(const QTreeWidgetItem *node)> draggable;
    // Called with the dragged node and the node it was dropped on.
    std::function<void(QTreeWidgetItem *item, QTreeWidgetItem *target)> ondrop;
    // True: the view's own rules decide whether the node under the pointer takes the drop
    // (the dragged node itself refuses it). False: every node takes it.
    bool viewdecides = false;
    // Asked before a click or a cursor key moves the selection from the current node to
    // another one; false keeps the current node (the press is used up).
    std::function<bool(QTreeWidgetItem *to)> changing;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    // A drag shows the program's drag cursor.
    void startDrag(Qt::DropActions supported) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    bool dragging(const QDropEvent *e) const;
    bool mayleave(const QModelIndex &to);
};

// The tree as the rule and plan editors show it: no header, a context menu of the
// window's own, captions edited only when the window asks, the selection in a light blue and a
// fixed width.
void ruletree_setlook(TRuleTree *tree);

// The checks of a caption typed for a group or rule node of the given kind ("cj", "key"…):
// the text is trimmed; an unchanged one gives nothing, an empty one "名称不能为空", refused
// characters "名称不能含有“< > [ ] = / @ %”等符号", a name the kind already holds (groups among
// the kind's groups, rules among its rules) "名称不能重复".  Answers the name to store, or an
// empty text when there is nothing to store.  A failing lookup stores nothing either and says
// nothing; it sets lookupfailed, and the window's node then keeps the typed caption.
QString rulename_check(const QString &kind, QTreeWidgetItem *node, const QString &typed, bool *lookupfailed = nullptr);

// The box that shows the open rule's name: it takes no typing (names change in the tree), so
// it looks like a label, takes no focus and shows no caret, and its hint says where the name
// is changed.
void rulename_box(QLineEdit *box);

// A caption typed for a node of an editor whose open rule the binding holds: checked by
// rulename_check, then stored (through the binding when the node is the open rule, after
// changed has marked the editor) and shown in the node and in namebox.  A failing lookup leaves
// the typed caption in the node.  True only when the name was stored and shown.
bool rule_renamed(const QString &kind, QTreeWidgetItem *node, const QString &typed, RowBinding &rule,
                  QLineEdit *namebox, const std::function<void()> &changed);

// Ends an in-place caption edit of a TRuleTree by handing the typed text to the window; the
// delegate itself never writes the caption, so a refused name leaves the node as it was.
class TRuleRenameDelegate : public QStyledItemDelegate {
public:
    using Rename = std::function<void(QTreeWidgetItem *node, const QString &typed)>;
    TRuleRenameDelegate(TRuleTree *tree, Rename onrename);
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // From now on an edit that ends is dropped instead of handed over.
    void disarm() { m_onrename = nullptr; }

private:
    TRuleTree *m_tree;
    Rename m_onrename;
};

// A window that goes away first stops the renames of its tree from calling back into it: an edit
// still open when the window is destroyed ends while the window's controls are freed, and was
// handed to a window already half destroyed.  That edit is dropped.
void ruletree_endrenames(QTreeWidget *tree);

// A right click selects the node under the pointer before the tree's menu opens.  False when the
// selection stayed where it was (the rule shown could not be left, and its refused check or save
// has said why): the menu must not open then, or its commands would act on the rule still
// selected instead of the node clicked.  No node (empty space) is always true.
bool ruletree_menuselect(QTreeWidget *tree, QTreeWidgetItem *node);
