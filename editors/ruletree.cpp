#include "editors/ruletree.h"
#include "core/ui/grouptree_ui.h"
#include <QDropEvent>
#include <QLineEdit>

TRuleTree::TRuleTree(QWidget *parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setAutoScroll(true);
    setAutoScrollMargin(22);
}

bool TRuleTree::dragging(const QDropEvent *e) const
{
    if (e->source() != this)
        return false;
    const QTreeWidgetItem *node = currentItem();
    return draggable ? draggable(node) : node && !node_isgroup(node);
}

void TRuleTree::dragEnterEvent(QDragEnterEvent *e)
{
    if (dragging(e))
        QTreeWidget::dragEnterEvent(e);
    else
        e->ignore();
}

void TRuleTree::dragMoveEvent(QDragMoveEvent *e)
{
    if (!dragging(e) || !itemAt(e->position().toPoint())) {
        e->ignore();
        return;
    }
    QTreeWidget::dragMoveEvent(e);
    if (!viewdecides)
        e->acceptProposedAction();
}

void TRuleTree::dropEvent(QDropEvent *e)
{
    QTreeWidgetItem *target = itemAt(e->position().toPoint());
    if (!dragging(e) || !target) {
        e->ignore();
        return;
    }
    // The move is made by the window, not by the view, so the model never sees a half-done move.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (ondrop)
        ondrop(currentItem(), target);
}

TRuleRenameDelegate::TRuleRenameDelegate(TRuleTree *tree, Rename onrename)
    : QStyledItemDelegate(tree), m_tree(tree), m_onrename(std::move(onrename))
{
}

void TRuleRenameDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    QTreeWidgetItem *node = m_tree->itemFromIndex(index);
    if (e && node && m_onrename)
        m_onrename(node, e->text());
}
