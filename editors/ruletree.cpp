/*
 * Gives the rule lists their tree behaviour: asking before a node is left, dragging rules onto
 * other nodes, renaming in place and a common look. The tree decides little itself. Mouse and key
 * moves are put to the changing callback, a drop is passed to ondrop, and the rename delegate
 * hands the typed text to its own callback. For storing a name, rule_renamed has rulename_check
 * test it against the database, writes it, and only then updates the node.
 */
#include "editors/ruletree.h"
#include "core/cleanuptags.h"
#include "core/dm.h"
#include "core/grouptree.h"
#include "core/msg.h"
#include "core/sqldb.h"
#include "core/text.h"
#include "core/ui/grouptree_ui.h"
#include "core/ui/qxcontrols.h"
#include "editors/binding.h"
#include <QDrag>
#include <QMimeData>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QSqlQuery>

TRuleTree::TRuleTree(QWidget *parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setAutoScroll(true);
    setAutoScrollMargin(22);
}

// The user's moves are asked about before the view moves anything, so a refused move leaves
// the selection, the highlight and the shown row on the old node.
bool TRuleTree::mayleave(const QModelIndex &to)
{
    // These moves need no question: no callback set, a click on blank space, another column of the
    // current row, or no current node to leave.
    if (!changing || !to.isValid() || to.siblingAtColumn(0) == currentIndex().siblingAtColumn(0) || !currentItem())
        return true;
    return changing(itemFromIndex(to));
}

void TRuleTree::mousePressEvent(QMouseEvent *e)
{
    // A refused press never reaches the base class, so it can neither select the node nor begin a
    // drag.
    if (!mayleave(indexAt(e->position().toPoint()))) {
        e->accept();
        return;
    }
    QTreeWidget::mousePressEvent(e);
}

void TRuleTree::keyPressEvent(QKeyEvent *e)
{
    // The keys are mapped to cursor actions so that moveCursor can work out the target row before
    // anything moves. During in-place editing the question is skipped, as the keys then belong to
    // the editor.
    static const QHash<int, CursorAction> moves = {
        {Qt::Key_Up, MoveUp},     {Qt::Key_Down, MoveDown},         {Qt::Key_Home, MoveHome},
        {Qt::Key_End, MoveEnd},   {Qt::Key_PageUp, MovePageUp},     {Qt::Key_PageDown, MovePageDown}};
    if (state() != EditingState && moves.contains(e->key()) && !mayleave(moveCursor(moves.value(e->key()), e->modifiers()))) {
        e->accept();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

void TRuleTree::startDrag(Qt::DropActions supported)
{
    const QModelIndexList picked = selectedIndexes();
    if (picked.isEmpty() || !model())
        return;
    QMimeData *data = model()->mimeData(picked);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap cursor = screen_cursor(kDragCopyCursor).pixmap();
    for (Qt::DropAction a : {Qt::MoveAction, Qt::CopyAction})
        drag->setDragCursor(cursor, a);
    // The window makes the move on the drop; the view removes nothing afterwards.
    drag->exec(supported, Qt::MoveAction);
}

bool TRuleTree::dragging(const QDropEvent *e) const
{
    if (e->source() != this)
        return false;
    // Without a draggable callback only rules can be dragged, not groups.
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
    // The base class accepts or refuses by the drop position on the node. Unless viewdecides is
    // set, that is overruled and any node under the pointer is a valid target.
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
    // The dragged node is the current item, not something read from the mime data, so the current
    // item must not change during a drag.
    if (ondrop)
        ondrop(currentItem(), target);
}

TRuleRenameDelegate::TRuleRenameDelegate(TRuleTree *tree, Rename onrename)
    : QStyledItemDelegate(tree), m_tree(tree), m_onrename(std::move(onrename))
{
}

void TRuleRenameDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    // Nothing is written to the model here. The callback must set the node's text itself, so a
    // refused name leaves the old one showing.
    auto *e = qobject_cast<QLineEdit *>(editor);
    QTreeWidgetItem *node = m_tree->itemFromIndex(index);
    if (e && node && m_onrename)
        m_onrename(node, e->text());
}

void ruletree_endrenames(QTreeWidget *tree)
{
    if (auto *d = tree ? dynamic_cast<TRuleRenameDelegate *>(tree->itemDelegate()) : nullptr)
        d->disarm();
}

bool rule_renamed(const QString &kind, QTreeWidgetItem *node, const QString &typed, RowBinding &rule,
                  QLineEdit *namebox, const std::function<void()> &changed)
{
    bool lookupfailed = false;
    const QString s = rulename_check(kind, node, typed, &lookupfailed);
    if (s.isEmpty()) {
        if (lookupfailed)
            node->setText(0, typed.trimmed());
        return false;
    }
    const TNData d = node_data(node);
    if (node_isgroup(node)) {
        if (!group_rename(d.Gid, s))
            return false;
    } else {
        changed();
        // The rule open in the editor is renamed through its binding, so the record, the name box
        // and the database agree. Any other rule is written directly by its id.
        if (rule.current() && rule.id() == d.id.toLongLong()) {
            rule.setfield(QStringLiteral("name"), s);
            if (!rule.post())
                return false;
            namebox->setText(s);
        } else if (!item_rename(kind, d.id, s)) {
            return false;
        }
    }
    // Reached only after the name was stored; each failed write returns earlier and leaves the
    // node as it was.
    node->setText(0, s);
    return true;
}

QString rulename_check(const QString &kind, QTreeWidgetItem *node, const QString &typed, bool *lookupfailed)
{
    if (lookupfailed)
        *lookupfailed = false;
    // Returns the trimmed name when it may be used and an empty string otherwise. Typing "abc " on
    // the node "abc" counts as no change and ends without a message or a query.
    const QString s = typed.trimmed();
    if (!node || s == node->text(0))
        return QString();
    if (s.isEmpty()) {
        msgbox(QStringLiteral("名称不能为空"));
        return QString();
    }
    if (keyword_any(s, QStringLiteral("< > = [ ] / @ %"))) {
        msgbox(QStringLiteral("名称不能含有“< > [ ] = / @ %”等符号"));
        return QString();
    }
    const QString table = kind_table(kind);
    if (table.isEmpty())
        return QString();
    // A group name must be unique among the groups of its kind, a rule name in the whole table of
    // its kind. The two are not compared with each other, so a group and a rule may share a name.
    QSqlQuery q(sql::db(TDM::base_connection()));
    // The table name comes from the fixed list of item tables, never from a value.
    const bool ok = node_isgroup(node)
                        ? sql::exec(q, QStringLiteral("select g_id from glist where g_type=:k and g_name=:n limit 1"),
                                    {{QStringLiteral(":k"), kind}, {QStringLiteral(":n"), s}})
                        : sql::exec(q, QStringLiteral("select id from %1 where name=:n limit 1").arg(table),
                                    {{QStringLiteral(":n"), s}});
    if (!ok) {
        if (lookupfailed)
            *lookupfailed = true;
        return QString();
    }
    if (q.next()) {
        msgbox(QStringLiteral("名称不能重复"));
        return QString();
    }
    return s;
}

void ruletree_setlook(TRuleTree *tree)
{
    tree->setHeaderHidden(true);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view opens no editor by itself on a double click or key, so a rename starts only when
    // the code asks for it.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setStyleSheet(
        QStringLiteral("QTreeWidget::item:selected { background: rgb(153,180,209); color: palette(highlighted-text); }"));
    tree->setFixedWidth(200);
}

bool ruletree_menuselect(QTreeWidget *tree, QTreeWidgetItem *node)
{
    // A menu opened on blank space goes ahead with the current node unchanged.
    if (!node)
        return true;
    tree->setCurrentItem(node);
    // Selecting can be undone by whoever handles the change, so success is judged by the node that
    // is current afterwards.
    return tree->currentItem() == node;
}

void rulename_box(QLineEdit *box)
{
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setFrame(false);
    box->setCursor(Qt::ArrowCursor);
    QPalette p = box->palette();
    // The window's background colour makes the read-only box look like a label.
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    p.setColor(QPalette::Text, Qt::blue);
    box->setPalette(p);
    box->setToolTip(QStringLiteral("规则名称在左侧列表中修改：双击规则，或单击鼠标右键选择“重命名”"));
}
