/*
 * Fills two-level trees of groups and items from the stored rows and carries out the add, copy and
 * delete commands on them. Both ids of a node travel in its column 0 data, so a command goes from
 * the current node to its ids, then to the store, and touches the tree only once the store has
 * accepted the change. The two fills process events while they run, and the caller's ready flag
 * stays false until the tree is complete.
 */
#include "core/ui/grouptree_ui.h"
#include "core/saverefusal.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/text.h"
#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

static constexpr int kGidRole = Qt::UserRole + 1;
static constexpr int kIdRole = Qt::UserRole + 2;

// A null node gives empty ids rather than failing.
TNData node_data(const QTreeWidgetItem *node)
{
    if (!node)
        return {};
    return {node->data(0, kGidRole).toString(), node->data(0, kIdRole).toString()};
}

void set_node_data(QTreeWidgetItem *node, const TNData &data)
{
    node->setData(0, kGidRole, data.Gid);
    node->setData(0, kIdRole, data.id);
}

bool node_isgroup(const QTreeWidgetItem *node) { return node && !node->parent(); }

bool TCaptionNode::operator<(const QTreeWidgetItem &other) const
{
    // A node outside a tree has no sort column to ask for, so column 0 stands in.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return chinese_compare(text(column), other.text(column)) < 0;
}

static QIcon group_icon() { return QApplication::style()->standardIcon(QStyle::SP_DirIcon); }
static QIcon item_icon() { return QApplication::style()->standardIcon(QStyle::SP_FileIcon); }

static QTreeWidgetItem *make_group(QTreeWidget *tree, const QString &gid, const QString &name)
{
    auto *n = new TCaptionNode(tree, {name});
    // The "0" fills the item id slot of every group, so it does not tell groups apart; the Gid
    // does.
    set_node_data(n, {gid, QStringLiteral("0")});
    n->setIcon(0, group_icon());
    n->setFlags(n->flags() | Qt::ItemIsEditable);
    return n;
}

static QTreeWidgetItem *make_item(QTreeWidgetItem *group, const QString &gid, const QString &id, const QString &name)
{
    auto *n = new TCaptionNode(group, {name});
    set_node_data(n, {gid, id});
    n->setIcon(0, item_icon());
    n->setFlags(n->flags() | Qt::ItemIsEditable);
    return n;
}

QTreeWidgetItem *ruletree_additem(QTreeWidgetItem *group, const TNData &data, const QString &name)
{
    return make_item(group, data.Gid, data.id, name);
}

// Each group comes directly before its children. The list holds plain pointers, which dangle once
// a node is deleted.
QList<QTreeWidgetItem *> tree_nodes(QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        out << *it;
    return out;
}

void ruletree_init(QTreeWidget *tree, const QString &kind, bool &ready)
{
    ready = false;
    const int rec = kind_recitem(kind);
    // Must come before the reads below, so that adopted items are already listed under their new
    // group.
    grouptree_adopt(kind);
    const QList<ItemRow> items = grouptree_items(kind);
    const QList<GroupRow> groups = grouptree_groups(kind);
    tree->setUpdatesEnabled(false);
    tree->clear();
    QTreeWidgetItem *selected = nullptr, *lastitem = nullptr;
    qsizetype i = 0;
    for (const GroupRow &g : groups) {
        QTreeWidgetItem *gn = make_group(tree, g.gid, g.name);
        // A single index walks the items alongside the groups, so both lists must follow the same
        // group order. With groups 1, 2, 3 and items of groups 1, 1, 3, group 2 takes none, i
        // stays at 2 and group 3 takes the last. An item whose group never comes up would hold
        // back all after it.
        for (; i < items.size() && items[i].gid == g.gid; ++i) {
            lastitem = make_item(gn, items[i].gid, items[i].id, items[i].name);
            if (rec != 0 && items[i].id.toLongLong() == rec)
                selected = lastitem;
        }
        QCoreApplication::processEvents();
    }
    tree->sortItems(0, Qt::AscendingOrder);
    // The fallback is the last item read, which after sorting need not be the lowest in the tree.
    // Without items nothing is selected, even if there are groups.
    if (!selected)
        selected = lastitem;
    if (selected) {
        tree->setCurrentItem(selected);
        tree->scrollToItem(selected, QAbstractItemView::PositionAtTop);
    }
    tree->setUpdatesEnabled(true);
    ready = true;
}

void ruletree_initcheck(QTreeWidget *tree, const QString &kind, bool &ready)
{
    ready = false;
    const QList<ItemRow> items = grouptree_items(kind);
    // Setting captions and ticks would otherwise emit itemChanged for nodes the user never
    // touched. The earlier state is restored at the end, so a caller's own block survives.
    const bool blocked = tree->blockSignals(true);
    tree->setUpdatesEnabled(false);
    tree->clear();
    QTreeWidgetItem *root = nullptr;
    // Only groups that hold items are shown; without any the tree stays empty (a node without
    // a caption would stand for nothing the user could tick or open).
    for (const ItemRow &r : items) {
        // A new group starts whenever the gid changes, so rows of one group must be adjacent; gids
        // 1, 2, 1 would give three group nodes.
        if (!root || node_data(root).Gid != r.gid) {
            root = make_group(tree, r.gid, r.gname);
            root->setCheckState(0, Qt::Unchecked);
        }
        make_item(root, r.gid, r.id, r.name)->setCheckState(0, Qt::Unchecked);
        QCoreApplication::processEvents();
    }
    tree->sortItems(0, Qt::AscendingOrder);
    tree->setUpdatesEnabled(true);
    tree->blockSignals(blocked);
    ready = true;
}

QString rule_additem(QTreeWidget *tree, const QString &kind, const std::function<void(const QString &id)> &fill)
{
    QTreeWidgetItem *sel = tree->currentItem();
    if (!sel) {
        // A fresh program has no group at all, and the way to make one is easy to miss.
        msgbox(kChooseGroup);
        return {};
    }
    QTreeWidgetItem *group = node_isgroup(sel) ? sel : sel->parent();
    group->setExpanded(true);
    QString name;
    const QString id = item_add(kind, node_data(group).Gid, &name);
    if (id.isEmpty())
        return {};
    // Runs before setCurrentItem, whose selection signals may lead a handler to read the new row.
    if (fill)
        fill(id);
    QTreeWidgetItem *n = make_item(group, node_data(group).Gid, id, name);
    tree->setCurrentItem(n);
    tree->editItem(n, 0);
    return id;
}

void rule_addgroup(QTreeWidget *tree, const QString &kind)
{
    const QString name = unique_groupname(kind, QStringLiteral("新建分组"));
    const QString gid = group_add(kind, name);
    if (gid.isEmpty())
        return;
    QTreeWidgetItem *n = make_group(tree, gid, name);
    tree->sortItems(0, Qt::AscendingOrder);
    tree->setCurrentItem(n);
    tree->editItem(n, 0);
}

QString rule_copyitem(QTreeWidget *tree, const QString &kind)
{
    QTreeWidgetItem *sel = tree->currentItem();
    if (!sel || node_isgroup(sel)) {
        msgbox(QStringLiteral("请选择要复制的项"));
        return {};
    }
    QTreeWidgetItem *group = sel->parent();
    group->setExpanded(true);
    QString name;
    // The copy's caption comes back through name, and the node must show that one, not the
    // source's.
    const QString id = item_copy(kind, node_data(sel).id, sel->text(0), &name);
    if (id.isEmpty())
        return {};
    QTreeWidgetItem *n = make_item(group, node_data(group).Gid, id, name);
    tree->setCurrentItem(n);
    tree->editItem(n, 0);
    return id;
}

void rule_delete(QTreeWidget *tree, const QString &kind)
{
    QTreeWidgetItem *sel = tree->currentItem();
    if (!sel)
        return;
    // A group that holds rows is refused as such; a delete the database refuses says why.
    QSqlError why;
    // A group with children never reaches group_delete, so why stays invalid and the "not empty"
    // message is shown; a valid error is reported as a database refusal instead.
    if (node_isgroup(sel)) {
        if (sel->childCount() > 0 || !group_delete(node_data(sel).Gid, &why)) {
            if (why.isValid())
                report_refused(QStringLiteral("删除失败"), why);
            else
                msgbox(QStringLiteral("该分组非空，不能删除"));
            return;
        }
    } else if (!item_delete(kind, node_data(sel).id, &why)) {
        report_refused(QStringLiteral("删除失败"), why);
        return;
    }
    // The next node in tree order, else the one before, becomes selected.
    const QList<QTreeWidgetItem *> all = tree_nodes(tree);
    const qsizetype at = all.indexOf(sel);
    QTreeWidgetItem *next = nullptr;
    // In the order G1, a, b, G2, deleting b selects G2, and deleting G2 selects b. A sole node
    // leaves nothing to select.
    for (qsizetype i = at + 1; i < all.size() && !next; ++i)
        if (all[i]->parent() != sel)
            next = all[i];
    if (!next && at > 0)
        next = all[at - 1];
    if (next)
        tree->setCurrentItem(next);
    // Comes last because the search above still compares against sel; the destructor also takes
    // the node out of the tree.
    delete sel;
}

// Group nodes are searched too, so the id "0" finds the first group. No match gives null.
QTreeWidgetItem *ruletree_find(const QString &id, QTreeWidget *tree)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (node_data(*it).id == id)
            return *it;
        delay(1);
    }
    return nullptr;
}
