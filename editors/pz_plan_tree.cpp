// The plan editor's tree: selection, the group and plan commands, rename and moves.
#include "core/dm.h"
#include "core/grouptree.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "editors/pz_plan.h"
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

QSqlDatabase base_db() { return sql::db(TDM::base_connection()); }

bool isplan(const QTreeWidgetItem *n)
{
    if (!n || !n->parent())
        return false;
    const QString id = node_data(n).id;
    return !id.isEmpty() && id != QLatin1String("0");
}

// A plan id is recorded once, as "new:" or "old:".
void planchanges_add(const QString &kind, const QString &id)
{
    if (!planchanges.contains(QLatin1Char(':') + id + QLatin1Char(','), Qt::CaseInsensitive))
        planchanges += kind + QLatin1Char(':') + id + QLatin1Char(',');
}

} // namespace

void TFrm_plan::wireTree()
{
    // The end of an in-place edit goes to the window's rename, which sets the caption itself.
    T_plan->setItemDelegate(new TRuleRenameDelegate(T_plan, [this](QTreeWidgetItem *n, const QString &t) { renamenode(n, t); }));
    // Plans move between groups by drag and drop; a plan dropped on itself is refused by the view.
    T_plan->draggable = [](const QTreeWidgetItem *n) { return isplan(n); };
    T_plan->viewdecides = true;
    T_plan->ondrop = [this](QTreeWidgetItem *n, QTreeWidgetItem *target) { movenode(n, target); };
    // The user's clicks and keys are asked about before the tree moves.
    T_plan->changing = [this](QTreeWidgetItem *) { return !m_treeready || !plan.current() || saveplan(); };
    connect(T_plan, &QTreeWidget::currentItemChanged, this, &TFrm_plan::treechange);
    connect(T_plan, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *, int) {
        if (T_plan->topLevelItemCount() > 0)
            renameExecute();
    });
    connect(Btn_newplan, &QPushButton::clicked, this, &TFrm_plan::additemExecute);
    connect(T_plan, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidgetItem *n = T_plan->itemAt(pos);
        if (n)
            T_plan->setCurrentItem(n);
        copyitem->setVisible(isplan(n));
        renameitem->setEnabled(n != nullptr);
        deleteitem->setEnabled(n && (n->parent() || n->childCount() == 0));
        treemenu->exec(T_plan->viewport()->mapToGlobal(pos));
        // The shortcuts act whatever the menu showed last.
        copyitem->setVisible(true);
        renameitem->setEnabled(true);
        deleteitem->setEnabled(true);
    });
}

void TFrm_plan::treechange(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (!m_treeready)
        return;
    // Before the selection moves: the plan shown is saved.  A save the database refuses
    // keeps the tree on it, with its edits, which the move would otherwise drop.
    if (previous && current && previous != current && plan.current() && !saveplan()) {
        m_treeready = false;
        T_plan->setCurrentItem(previous);
        m_treeready = true;
        return;
    }
    if (isplan(current) && plan.isopen())
        moveto(node_data(current).id);
    showplan();
}

void TFrm_plan::additemExecute()
{
    const QString id = rule_additem(T_plan, QStringLiteral("plan"));
    if (!id.isEmpty())
        planchanges_add(QStringLiteral("new"), id);
    enableapply();
}

void TFrm_plan::copyitemExecute()
{
    const QString id = rule_copyitem(T_plan, QStringLiteral("plan"));
    if (!id.isEmpty())
        planchanges_add(QStringLiteral("new"), id);
    enableapply();
}

void TFrm_plan::addgroupExecute()
{
    rule_addgroup(T_plan, QStringLiteral("plan"));
    enableapply();
}

void TFrm_plan::expandExecute()
{
    T_plan->expandAll();
    if (T_plan->topLevelItemCount())
        T_plan->scrollToItem(T_plan->topLevelItem(0), QAbstractItemView::PositionAtTop);
}

void TFrm_plan::collapseExecute()
{
    T_plan->collapseAll();
    if (T_plan->topLevelItemCount())
        T_plan->scrollToItem(T_plan->topLevelItem(0), QAbstractItemView::PositionAtTop);
}

void TFrm_plan::renameExecute()
{
    if (QTreeWidgetItem *n = T_plan->currentItem())
        T_plan->editItem(n, 0);
}

bool TFrm_plan::renamenode(QTreeWidgetItem *node, const QString &typed)
{
    bool lookupfailed = false;
    const QString name = rulename_check(QStringLiteral("plan"), node, typed, &lookupfailed);
    if (name.isEmpty()) {
        // Nothing stored; after a failed lookup the node shows what was typed until the tree
        // is filled again.
        if (lookupfailed)
            node->setText(0, typed.trimmed());
        return false;
    }
    const bool group = node_isgroup(node);
    const QString was = node->text(0);
    node->setText(0, name);
    if (group) {
        group_rename(node_data(node).Gid, name);
        return true;
    }
    const QString id = node_data(node).id;
    planchanges_add(QStringLiteral("old"), id);
    enableapply();
    if (moveto(id)) {
        plan.setfield(QStringLiteral("name"), name);
        if (!plan.save(QStringLiteral("方案保存失败，修改未保存"))) {
            // Not stored: the tree shows the name the plan still has.
            plan.restore(QStringLiteral("name"));
            node->setText(0, was);
            return false;
        }
        plan.refresh();
        Lname->setText(plan.shown(QStringLiteral("name")).toString());
    }
    return true;
}

void TFrm_plan::movenode(QTreeWidgetItem *node, QTreeWidgetItem *target)
{
    QTreeWidgetItem *group = target->parent() ? target->parent() : target;
    if (!isplan(node) || node->parent() == group)
        return;
    const TNData from = node_data(node);
    const QString gid = node_data(group).Gid;
    T_plan->setUpdatesEnabled(false);
    const bool ready = m_treeready;
    m_treeready = false; // the node is taken out and put back: not a change of plan
    node->parent()->removeChild(node);
    group->addChild(node);
    set_node_data(node, {gid, from.id});
    T_plan->sortItems(0, Qt::AscendingOrder);
    T_plan->setCurrentItem(node);
    m_treeready = ready;
    T_plan->setUpdatesEnabled(true);
    if (!item_move(QStringLiteral("plan"), from.id, gid)) {
        // The tree shows what the database holds, not a move that did not happen.
        ruletree_init(T_plan, QStringLiteral("plan"), m_treeready);
        T_plan->setCurrentItem(ruletree_find(from.id, T_plan));
        return;
    }
    planchanges_add(QStringLiteral("old"), from.id);
}

void TFrm_plan::deleteExecute()
{
    QTreeWidgetItem *n = T_plan->currentItem();
    if (!n)
        return;
    if (!msgbox(QStringLiteral("是否要删除？"), QStringLiteral("询问"), MsgKind::Question))
        return;
    const bool planNode = isplan(n);
    const QString id = node_data(n).id;
    // A delete the database refuses keeps the plan with its pending edits; a plan that goes
    // away takes them with it (their save on the way out finds no row to write).
    if (planNode && !moveto(id))
        return;
    rule_delete(T_plan, QStringLiteral("plan"));
    if (planNode && !sql::scalar(base_db(), QStringLiteral("select count(*) from plan where id=:id"),
                                 {{QStringLiteral(":id"), id.toLongLong()}})
                         .toLongLong()) {
        // The plan is gone: so are its articles.
        if (!DM->FconnData().isOpen())
            db_opendata();
        sql::exec(DM->FconnData(), QStringLiteral("delete from list where planid=:p"), {{QStringLiteral(":p"), id.toLongLong()}});
        if (id == curplanid.trimmed() && !workflag)
            curplanid.clear();
        const QString entry = QStringLiteral("new:") + id + QLatin1Char(',');
        if (planchanges.contains(entry, Qt::CaseInsensitive))
            planchanges.remove(entry, Qt::CaseInsensitive);
        else
            planchanges_add(QStringLiteral("old"), id);
        // The plan query leaves the deleted row.
        if (planid() == id) {
            openplans();
            if (isplan(T_plan->currentItem()))
                moveto(node_data(T_plan->currentItem()).id);
            showplan();
        }
    }
    enableapply();
}
