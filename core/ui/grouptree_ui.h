#pragma once
#include <functional>
#include "core/grouptree.h"
#include <QString>

#include <QTreeWidgetItem>

class QTreeWidget;

// A node of a plan or rule tree: sorting puts captions in the Chinese order.
class TCaptionNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override;
};

// Group trees of plans and rules: root nodes are groups, their children items.  Every
// node carries its TNData (group id, item id; "0" on a group node).
TNData node_data(const QTreeWidgetItem *node);
void set_node_data(QTreeWidgetItem *node, const TNData &data);
bool node_isgroup(const QTreeWidgetItem *node);

// Fills an editor's tree: orphans adopted into the kind's last group, every group (also
// empty ones), items by name, the remembered item selected (else the last item added).
// ready is cleared on entry and set at the end.
void ruletree_init(QTreeWidget *tree, const QString &kind, bool &ready);
// Fills a check tree (the main window's plans): only groups that hold items, every
// node unticked.
void ruletree_initcheck(QTreeWidget *tree, const QString &kind, bool &ready);

// What adding an item without a selected node says: choose a group, and how to make one.
inline const QString kChooseGroup = QStringLiteral(
    "请选择分组\n\n请先在左侧列表中单击一个分组；还没有分组时，在列表空白处单击鼠标右键，选择“添加组”新建一个分组。");
// Editor commands over the tree; each answers the new id (empty when nothing was made).
// fill, when given, completes the new row (its id) before the node is made and selected.
QString rule_additem(QTreeWidget *tree, const QString &kind,
                     const std::function<void(const QString &id)> &fill = {});
void rule_addgroup(QTreeWidget *tree, const QString &kind);
QString rule_copyitem(QTreeWidget *tree, const QString &kind);
void rule_delete(QTreeWidget *tree, const QString &kind);
// A new item node under the group node, made as the fills make theirs (sorted in the tree's
// order, caption editable, the item picture).
QTreeWidgetItem *ruletree_additem(QTreeWidgetItem *group, const TNData &data, const QString &name);
// The first node, in tree order, whose item id is the text.
QTreeWidgetItem *ruletree_find(const QString &id, QTreeWidget *tree);
// Every node in tree order.
QList<QTreeWidgetItem *> tree_nodes(QTreeWidget *tree);
