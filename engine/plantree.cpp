// The plan tree of the main window: plan groups and plans, ticked for work, the
// current plan drawn in red.
#include "core/checks.h"
#include "core/dm.h"
#include "core/records.h"
#include "core/grouptree.h"
#include "core/logsink.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "engine/work.h"
#include "engine/worklog.h"
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>

// Fills the plan tree, turns ticks into checked plans and keeps curplanid on the plan in use. A
// changed box arrives in CT_workStateChange, which compares it with the state stored on the node,
// hands a group's tick down to its plans, sends a single plan through chkplan and has
// updateGroupState recount the group. A changed row arrives in CT_workChange, which may move
// curplanid. buildTree has to run before CT_work_init, since restored ticks are checked only
// through the signals it connects. While treeready is false, box changes are ignored.
bool treeready = false;

namespace {

// The check state last handled for a node. itemChanged does not say what changed, so
// CT_workStateChange compares the box with this value to recognise a real tick.
constexpr int kLastStateRole = Qt::UserRole + 10;

// The current plan is drawn in red.
class PlanTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(o, index);
        // The parent test keeps a group from turning red when its id happens to equal the plan's.
        if (!curplanid.isEmpty() && index.parent().isValid() &&
            index.data(Qt::UserRole + 2).toString() == curplanid.trimmed()) {
            o->palette.setColor(QPalette::Text, QColor(255, 0, 0));
            // A selected row is painted with HighlightedText, so without this the current plan
            // would lose its red when selected.
            o->palette.setColor(QPalette::HighlightedText, QColor(255, 0, 0));
        }
    }
};

} // namespace

void TFrm_work::buildTree()
{
    CT_work->setHeaderHidden(true);
    CT_work->setIndentation(20);
    // The view does not take ownership of a delegate; the parent given here frees it with the
    // tree.
    CT_work->setItemDelegate(new PlanTreeDelegate(CT_work));
    CT_work->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CT_work->setContextMenuPolicy(Qt::CustomContextMenu);

    treemenu = new QMenu(this);
    editplan = treemenu->addAction(QStringLiteral("编辑方案"), this, &TFrm_work::editplanExecute);
    editplan->setShortcut(QKeySequence(QStringLiteral("Alt+P")));
    // Only with the plan editor in the program.
    editplan->setEnabled(haswindow(QStringLiteral("N4")));
    treemenu->addSeparator();
    treemenu->addAction(QStringLiteral("全部选中"), this, &TFrm_work::selallExecute)->setShortcut(QKeySequence(QStringLiteral("Alt+S")));
    treemenu->addAction(QStringLiteral("全部取消"), this, &TFrm_work::unselallExecute)->setShortcut(QKeySequence(QStringLiteral("Alt+U")));
    treemenu->addSeparator();
    treemenu->addAction(QStringLiteral("展开全部"), this, &TFrm_work::ExpandExecute)->setShortcut(QKeySequence(QStringLiteral("Alt+E")));
    treemenu->addAction(QStringLiteral("折叠全部"), this, &TFrm_work::CollapseExecute)->setShortcut(QKeySequence(QStringLiteral("Alt+L")));
    for (QAction *a : treemenu->actions())
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcuts work without the menu open only because the actions also belong to the tree,
    // whose focus their context requires.
    CT_work->addActions(treemenu->actions());

    connect(CT_work, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidgetItem *n = CT_work->itemAt(pos);
        // editplanExecute works on the current item, so the clicked row is made current before the
        // menu opens.
        if (n)
            CT_work->setCurrentItem(n);
        editplan->setVisible(n && n->parent());
        treemenu->exec(CT_work->viewport()->mapToGlobal(pos));
    });
    connect(CT_work, &QTreeWidget::itemChanged, this, &TFrm_work::CT_workStateChange);
    connect(CT_work, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *cur, QTreeWidgetItem *) { CT_workChange(cur); });
    connect(CT_work, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *n, int) {
        if (n && n->parent())
            editplanExecute();
    });
}

void TFrm_work::CT_work_init()
{
    // The tree is filled again when plans or groups may have changed (the plan editor, the
    // database management); the plans ticked in it stay ticked, since they are what automatic
    // mode works (each is checked again as it is ticked; a plan that is gone is gone).  The
    // remembered selection of the last session is for the first filling only.
    const QStringList ticked = recplansel_ids(collect_recplansel());
    // False after the first filling and true from the second on, which is how init_work knows that
    // the remembered selection no longer applies.
    m_treerefilled = m_treefilled;
    m_treefilled = true;
    ruletree_initcheck(CT_work, QStringLiteral("plan"), treeready);
    for (QTreeWidgetItem *n : tree_nodes(CT_work))
        n->setData(0, kLastStateRole, int(Qt::Unchecked));
    CT_work->expandAll();
    for (QTreeWidgetItem *n : tree_nodes(CT_work))
        if (n->parent() && ticked.contains(node_data(n).id))
            n->setCheckState(0, Qt::Checked);
}

void TFrm_work::init_work(bool restore)
{
    if (!restore || rdatabase.recplansel.isEmpty() || m_treerefilled)
        return;
    const QStringList ids = recplansel_ids(rdatabase.recplansel);
    // Each tick runs CT_workStateChange, so a remembered plan that fails its check ends up
    // unticked again. Ids no longer in the tree are passed over.
    for (QTreeWidgetItem *n : tree_nodes(CT_work))
        if (n->parent() && ids.contains(node_data(n).id))
            n->setCheckState(0, Qt::Checked);
}

void TFrm_work::updateGroupState(QTreeWidgetItem *group)
{
    if (!group)
        return;
    int on = 0;
    for (int i = 0; i < group->childCount(); ++i)
        if (group->child(i)->checkState(0) == Qt::Checked)
            ++on;
    // With three plans, 0 ticked gives unchecked, 3 checked and 2 partial. Zero is tested first,
    // so an empty group is unchecked although 0 also equals its child count.
    const Qt::CheckState s = on == 0 ? Qt::Unchecked
                             : on == group->childCount() ? Qt::Checked
                                                         : Qt::PartiallyChecked;
    // Unblocked, this change would enter CT_workStateChange as a tick of the whole group and
    // overwrite the plans' own boxes.
    const bool b = CT_work->blockSignals(true);
    group->setCheckState(0, s);
    // The handler did not see this change, so the state is stored here; otherwise the next click
    // on the group could look like no change.
    group->setData(0, kLastStateRole, int(s));
    CT_work->blockSignals(b);
    CT_work->viewport()->update();
}

void TFrm_work::CT_workStateChange(QTreeWidgetItem *node, int)
{
    if (!node || !treeready)
        return;
    const Qt::CheckState now = node->checkState(0);
    const int last = node->data(0, kLastStateRole).toInt();
    if (int(now) == last)
        return;   // some other change of the node (its caption)
    // Stored before acting: setData raises itemChanged again, and that nested call must find both
    // states equal and return.
    node->setData(0, kLastStateRole, int(now));
    if (!node->parent()) {
        // A whole group: its plans follow without being checked one by one.
        node->setExpanded(true);
        if (now == Qt::PartiallyChecked)
            return;
        // While this is set, the nested calls for the plans only store their state; they skip
        // chkplan and the recount of the group.
        m_groupticking = true;
        for (int i = 0; i < node->childCount(); ++i)
            node->child(i)->setCheckState(0, now);
        m_groupticking = false;
        // A ticked group without plans falls back to unchecked here.
        updateGroupState(node);
        return;
    }
    if (now == Qt::Checked && !m_groupticking) {
        const QString id = node_data(node).id;
        if (chkplan(id, 1)) {
            // If the row was selected while still unticked, CT_workChange left curplanid alone, so
            // the tick makes it current now.
            if (CT_work->currentItem() == node)
                curplanid = id;
        } else {
            // This re-enters the handler with the unchecked state, which is stored there. The log
            // page is then shown because chkplan wrote the reason to it.
            node->setCheckState(0, Qt::Unchecked);
            Pageinfo->setCurrentWidget(log->Info);
        }
    }
    if (!m_groupticking)
        updateGroupState(node->parent());
}

void TFrm_work::CT_workChange(QTreeWidgetItem *node)
{
    if (!node || !node->parent())
        return;
    const QString id = node_data(node).id;
    // An unticked plan can be looked at (the grid shows its articles) but does not become the
    // current plan; nor does it take the turn of the current one, which keeps it.
    if (chkplanselect(id))
        curplanid = id;
    // While workflag is set, selecting a row leaves the open article query as it is.
    if (!workflag)
        openworkquery(id);
    // A new curplanid changes no item data, so the old and new red rows need an explicit repaint.
    CT_work->viewport()->update();
}

// Loads and checks a plan and its three rules; the first fault is shown (message mode 0)
// or written to 工作记录 in purple (message mode 1).
bool TFrm_work::chkplan(const QString &planid, int msgmode)
{
    QString errmsg;
    bool ok = false;
    // A hook replaces the whole chain of loads and checks, but its errmsg is reported in the same
    // way.
    if (chkplan_hook) {
        ok = chkplan_hook(planid, errmsg);
    } else {
        TRDataPlan plan;
        // The plan comes first because it holds the ids of the three rules. ok turns true only
        // after the last check, so any earlier fault leaves its own errmsg.
        plan_load(plan, planid);
        if (plan_check(plan) != 0) {
            errmsg = plan.errmsg;
        } else {
            TRDataCj cj;
            cjrule_load(cj, QString::number(plan.rulecj));
            if (cjrule_check(cj, plan.name) != 0) {
                errmsg = cj.errmsg;
            } else {
                TRDataKey key;
                keyrule_load(key, QString::number(plan.rulemg));
                if (keyrule_check(key, plan.name)) {
                    errmsg = key.errmsg;
                } else {
                    TRDataPost post;
                    postrule_load(post, QString::number(plan.rulepost));
                    if (postrule_check(post, plan.name) != 0)
                        errmsg = post.errmsg;
                    else
                        ok = true;
                }
            }
        }
    }
    if (ok)
        return true;
    if (msgmode == 0)
        msgbox(errmsg);
    else
        addlog(LogView::Info, QStringLiteral(" \r\n警告：") + errmsg, logcolor::purple);
    return false;
}

void TFrm_work::planselect(const QString &id, bool ticked)
{
    for (QTreeWidgetItem *n : tree_nodes(CT_work)) {
        if (node_data(n).id == id) {
            // Ticking goes through CT_workStateChange, so a plan asked to be ticked can still end
            // up unticked if chkplan refuses it.
            n->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
            return;
        }
    }
}

bool TFrm_work::chkplanselect(const QString &id) const
{
    if (id.isEmpty())
        return false;
    for (QTreeWidgetItem *n : tree_nodes(CT_work))
        if (node_data(n).id == id)
            return n->checkState(0) == Qt::Checked;
    return false;
}

QString TFrm_work::collect_recplansel() const
{
    QString s;
    // Each id gets a leading comma, so plans 3 and 7 give ",3,7" and no ticks give an empty
    // string. Groups are left out, as their state follows from their plans.
    for (QTreeWidgetItem *n : tree_nodes(CT_work))
        if (n->parent() && n->checkState(0) == Qt::Checked)
            s += QLatin1Char(',') + node_data(n).id;
    return s;
}

void TFrm_work::selallExecute()
{
    // Only the groups are set; the handler passes the tick down, and plans ticked this way do not
    // go through chkplan.
    for (int i = 0; i < CT_work->topLevelItemCount(); ++i)
        CT_work->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TFrm_work::unselallExecute()
{
    // A partly ticked group is cleared too, because its stored partial state differs from
    // unchecked.
    for (int i = 0; i < CT_work->topLevelItemCount(); ++i)
        CT_work->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void TFrm_work::ExpandExecute()
{
    CT_work->expandAll();
    if (CT_work->topLevelItemCount())
        CT_work->scrollToItem(CT_work->topLevelItem(0));
}

void TFrm_work::CollapseExecute()
{
    CT_work->collapseAll();
    if (CT_work->topLevelItemCount())
        CT_work->scrollToItem(CT_work->topLevelItem(0));
}

void TFrm_work::editplanExecute()
{
    QTreeWidgetItem *n = CT_work->currentItem();
    // A double click calls this directly and bypasses the action's disabled state, so it is tested
    // here as well as the row being a plan.
    if (!n || !n->parent() || !editplan->isEnabled())
        return;
    // The editor's plan is passed through rdatabase.recplan, so it is set before the window opens.
    rdatabase.recplan = node_data(n).id.toInt();
    openwindow(QStringLiteral("N4"));
}
