/*
 * A read-only line edit and an arrow button open a popup tree, and the chosen rule is kept as an
 * id in m_id with its caption in the edit. fill() builds the tree that pick() and idOfCaption()
 * search, so both find nothing before it has run. A click or activation in the tree goes through
 * choose(), a dismissal through closeUp() or the popup's own Hide event, and the outcome is
 * reported by closedUp after m_id is up to date.
 */
#include "editors/pz_plan_picker.h"
#include "core/grouptree.h"
#include "core/ui/grouptree_ui.h"
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TRulePicker::TRulePicker(const QString &kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setReadOnly(true);
    // A read-only edit does nothing on a click by itself; eventFilter() turns the press into
    // opening or closing the tree.
    m_edit->installEventFilter(this);
    m_button = new QToolButton(this);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(m_edit, 1);
    lay->addWidget(m_button);
    setFocusProxy(m_edit);

    m_popup = new QWidget(this, Qt::Popup);
    auto *pl = new QVBoxLayout(m_popup);
    pl->setContentsMargins(1, 1, 1, 1);
    m_tree = new QTreeWidget(m_popup);
    m_tree->setHeaderHidden(true);
    m_tree->setObjectName(QStringLiteral("pickertree"));
    pl->addWidget(m_tree);
    m_popup->installEventFilter(this);

    connect(m_button, &QToolButton::clicked, this, [this] { droppedDown() ? closeUp(false) : dropDown(); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *n) { choose(n); });
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *n) { choose(n); });
}

void TRulePicker::fill()
{
    // A copy is needed: pick() takes its id by reference and clears m_id first, so passing m_id
    // itself would pick nothing.
    const QString keep = m_id;
    m_tree->clear();
    QTreeWidgetItem *root = nullptr;
    const QIcon groupicon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon ruleicon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const ItemRow &r : grouptree_items(m_kind)) {
        // A new root starts whenever the group id changes, so rows of one group must arrive next
        // to each other.
        if (!root || node_data(root).Gid != r.gid) {
            root = new TCaptionNode(m_tree, {r.gname});
            set_node_data(root, {r.gid, QStringLiteral("0")});
            root->setIcon(0, groupicon);
            // Without the selectable flag a group cannot be selected, yet it still expands.
            root->setFlags(Qt::ItemIsEnabled);
        }
        auto *n = new TCaptionNode(root, {r.name});
        set_node_data(n, {r.gid, r.id});
        n->setIcon(0, ruleicon);
        QCoreApplication::processEvents();
    }
    m_tree->sortItems(0, Qt::AscendingOrder);
    m_tree->expandAll();
    pick(keep);
}

void TRulePicker::pick(const QString &id)
{
    m_id.clear();
    m_edit->clear();
    if (id.isEmpty())
        return;
    for (QTreeWidgetItem *n : tree_nodes(m_tree)) {
        // Roots carry the id "0", so the parent test keeps pick("0") from selecting a group.
        if (n->parent() && node_data(n).id == id) {
            m_id = id;
            m_edit->setText(n->text(0));
            m_tree->setCurrentItem(n);
            return;
        }
    }
}

QString TRulePicker::text() const { return m_edit->text(); }

QString TRulePicker::idOfCaption(const QString &caption) const
{
    for (QTreeWidgetItem *n : tree_nodes(m_tree))
        if (n->parent() && n->text(0) == caption)
            return node_data(n).id;
    return {};
}

bool TRulePicker::droppedDown() const { return m_popup->isVisible(); }

void TRulePicker::dropDown()
{
    // A picker 150 wide opens a popup of 220, one 300 wide a popup of 300.
    m_popup->resize(qMax(width(), 220), 260);
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_tree->setFocus();
}

void TRulePicker::closeUp(bool accept)
{
    if (!droppedDown())
        return;
    QTreeWidgetItem *n = m_tree->currentItem();
    const bool picked = accept && n && n->parent();
    // The pick comes before the signal, so that receivers of closedUp already read the new
    // pickedId().
    if (picked)
        pick(node_data(n).id);
    // hide() sends the Hide event to eventFilter() at once; the flag stops it from emitting a
    // second closedUp(false).
    m_closing = true;
    m_popup->hide();
    m_closing = false;
    emit closedUp(picked);
}

void TRulePicker::choose(QTreeWidgetItem *node)
{
    if (!node || !node->parent())
        return; // groups cannot be picked
    m_tree->setCurrentItem(node);
    // closeUp() returns silently when the popup is hidden, so the pick and its signal are made
    // here.
    if (!droppedDown()) {
        pick(node_data(node).id);
        emit closedUp(true);
        return;
    }
    closeUp(true);
}

bool TRulePicker::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_edit && e->type() == QEvent::MouseButtonPress && isEnabled()) {
        droppedDown() ? closeUp(false) : dropDown();
        return true;
    }
    if (o == m_popup && e->type() == QEvent::Hide && !m_closing) {
        // Closed by a click outside: nothing picked.
        emit closedUp(false);
        return false;
    }
    if (o == m_popup && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Escape) {
            closeUp(false);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}
