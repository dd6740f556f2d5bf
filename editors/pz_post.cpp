#include "editors/pz_post.h"
#include "core/checks.h"
#include "core/dm.h"
#include "core/grouptree.h"
#include "core/msg.h"
#include "core/saverefusal.h"
#include "core/ruletext.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "editors/help.h"
#include "editors/binding.h"
#include "editors/pz_post_grid.h"
#include "editors/ruletree.h"
#include "editors/win_io.h"
#include "engine/work.h"
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrm_pz_post *Frm_pz_post = nullptr;

static const QString kKind = QStringLiteral("post");

TFrm_pz_post::TFrm_pz_post(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("发布配置"));
    setObjectName(QStringLiteral("Frm_pz_post"));
    QFont f = font();
    f.setFamily(datafont);
    setFont(f);
    bind = std::make_unique<RowBinding>(QStringLiteral("rule_post"));
    buildtree();
    buildpages();
    buildcontrols();
    // Enter ends the typing in a box; it presses no button (a new rule, the login browser or
    // closing the window would come unasked).
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    // The main window's article grid stays empty while the rules may change.
    if (DM && DM->FQwork)
        DM->FQwork->clear();
    if (!bind->open()) {
        msgbox(QStringLiteral("数据初始失败，请确认没有其他应用程序打开数据库！"));
        return;
    }
    ruletree_init(T_post, kKind, treeready);
    if (!bind->current())
        clearrule();
    m_initok = true;
}

TFrm_pz_post::~TFrm_pz_post()
{
    ruletree_endrenames(T_post);
    if (!m_closed)
        closing();
}

void TFrm_pz_post::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_initok)
        QTimer::singleShot(0, this, &QDialog::reject);
}

void TFrm_pz_post::buildtree()
{
    // Rules are dragged between groups; captions are edited in place and checked before
    // they are taken.
    auto *tree = new TRuleTree(this);
    T_post = tree;
    T_post->setObjectName(QStringLiteral("T_post"));
    ruletree_setlook(tree);
    T_post->setItemDelegate(new TRuleRenameDelegate(tree, [this](QTreeWidgetItem *node, const QString &typed) {
        if (renamenode(node, typed))
            node->setText(0, typed.trimmed());
    }));
    tree->ondrop = [this](QTreeWidgetItem *rule, QTreeWidgetItem *target) { movenode(rule, target); };

    auto action = [this](QAction *&a, const QString &caption, const QKeySequence &key, auto slot) {
        a = new QAction(caption, this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
    };
    action(A_add, QStringLiteral("添加规则"), QKeySequence(Qt::ALT | Qt::Key_I), &TFrm_pz_post::cmd_additem);
    action(A_copy, QStringLiteral("复制规则"), QKeySequence(Qt::ALT | Qt::Key_C), &TFrm_pz_post::cmd_copyitem);
    action(A_group, QStringLiteral("添加组"), QKeySequence(Qt::ALT | Qt::Key_G), &TFrm_pz_post::cmd_addgroup);
    action(A_expand, QStringLiteral("展开全部"), QKeySequence(Qt::ALT | Qt::Key_E), [this] { cmd_expand(true); });
    action(A_collapse, QStringLiteral("折叠全部"), QKeySequence(Qt::ALT | Qt::Key_L), [this] { cmd_expand(false); });
    action(A_rename, QStringLiteral("重命名"), QKeySequence(Qt::ALT | Qt::Key_R), &TFrm_pz_post::cmd_rename);
    action(A_delete, QStringLiteral("删除"), QKeySequence(Qt::ALT | Qt::Key_Delete), &TFrm_pz_post::cmd_delete);
    action(A_import, QStringLiteral("导入..."), QKeySequence(Qt::ALT | Qt::Key_N), &TFrm_pz_post::cmd_import);
    action(A_export, QStringLiteral("导出..."), QKeySequence(Qt::ALT | Qt::Key_O), &TFrm_pz_post::cmd_export);
    Menu_tree = new QMenu(this);
    Menu_tree->addActions({A_add, A_copy, A_group});
    Menu_tree->addSeparator();
    Menu_tree->addActions({A_expand, A_collapse});
    Menu_tree->addSeparator();
    Menu_tree->addActions({A_rename, A_delete});
    Menu_tree->addSeparator();
    Menu_tree->addActions({A_import, A_export});

    connect(T_post, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QTreeWidgetItem *node = T_post->itemAt(at);
        if (!ruletree_menuselect(T_post, node))
            return;
        menustates(node);
        Menu_tree->popup(T_post->viewport()->mapToGlobal(at));
    });
    // The menu's states are for the node it opened on; the shortcuts act whatever they were.
    connect(Menu_tree, &QMenu::aboutToHide, this, [this] {
        A_copy->setVisible(true);
        for (QAction *a : {A_rename, A_delete, A_export})
            a->setEnabled(true);
    });
    connect(T_post, &QTreeWidget::currentItemChanged, this, &TFrm_pz_post::selectionchanged);
    connect(T_post, &QTreeWidget::itemDoubleClicked, this, [this] { cmd_rename(); });
}

void TFrm_pz_post::menustates(QTreeWidgetItem *node)
{
    const bool rule = node && !node_isgroup(node);
    A_copy->setVisible(rule);
    A_export->setEnabled(rule);
    A_rename->setEnabled(node != nullptr);
    A_delete->setEnabled(rule || (node && node->childCount() == 0));
}

void TFrm_pz_post::enableapply() { Btn_apply->setEnabled(true); }

// --- Selecting and showing ------------------------------------------------------------

void TFrm_pz_post::selectionchanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_moving)
        return;
    if (treeready && current && previous && bind->current()) {
        savecycle();
        if (!checkflag) {
            // The rule stays shown until its fields pass.
            m_moving = true;
            T_post->setCurrentItem(previous);
            m_moving = false;
            return;
        }
    }
    const QString id = node_data(current).id;
    if (current && !id.isEmpty() && id != QLatin1String("0") && bind->locate(id.toLongLong()))
        showrule();
}

// --- Save cycle ---------------------------------------------------------------------

ParaNames TFrm_pz_post::paranames() const
{
    return {ptitle->text(), pcontent->text(), puser->text(), ppsw->text(), psurl->text(), pfiles->text()};
}

bool TFrm_pz_post::savegrid()
{
    QString list, values;
    if (!Grid->save(paranames(), list, values))
        return false;
    if (!bind->current())
        return true;
    bind->setfield(QStringLiteral("paralist"), list);
    bind->setfield(QStringLiteral("paralistvalue"), values);
    if (postrule())
        return true;
    // Not written: the grid is still to be saved.
    Grid->Btn_save->setEnabled(true);
    return false;
}

bool TFrm_pz_post::postrule()
{
    return bind->save(QStringLiteral("规则保存失败，修改未保存"));
}

void TFrm_pz_post::refused()
{
    // Nothing was written and the edits stay pending in the window.
    report_refused(QStringLiteral("规则保存失败，修改未保存"), bind->lasterror());
}

bool TFrm_pz_post::savecycle()
{
    if (!bind->current())
        return true;
    checkflag = true;
    const bool gridpending = Grid->Btn_save->isEnabled();
    const bool edited = bind->editing() || gridpending;
    // Every write of the cycle goes out in one statement: a failure leaves the rule as it was.
    bind->begin();
    const QList<QPair<QLineEdit *, QString>> names = {{ptitle, QStringLiteral("ptitle")},
                                                      {pcontent, QStringLiteral("pcontent")},
                                                      {puser, QStringLiteral("puser")},
                                                      {psurl, QStringLiteral("psurl")},
                                                      {pfiles, QStringLiteral("pfiles")}};
    for (const auto &[box, column] : names)
        if (!checkname(box, column))
            break;
    if (checkflag) {
        bind->setfield(QStringLiteral("usercodepage"), usercodepage->text());
        writetranslang();
    }
    if (checkflag) {
        if (Btn_apply->isEnabled())
            writeconfigs();
        if (Grid->Btn_save->isEnabled())
            savegrid();
        TransParas->setPlainText(tidy_lines(memo_plain(TransParas)));
        bind->post();
    }
    if (!bind->end()) {
        // The edits stay in the window to be saved again: the grid too, and Apply stays on so
        // that the next save writes the settings object as well.
        checkflag = false;
        Grid->Btn_save->setEnabled(gridpending);
        refused();
        return false;
    }
    // Saved as it is; an account queue that is never sent is not left without a word.
    if (edited && checkflag)
        if (const QString lost = postaccount_warning(puser->text(), ppsw->text(), memo_plain(userlist)); !lost.isEmpty())
            msgbox(lost, QString(), MsgKind::Warning);
    return true;
}

void TFrm_pz_post::applyclick()
{
    if (bind->current()) {
        // A refused write skips the refresh; its edits stay pending and Apply stays enabled.
        if (!savecycle())
            return;
        bind->refresh();
    }
    Btn_apply->setEnabled(false);
}

void TFrm_pz_post::okclick()
{
    if (bind->current())
        savecycle();
    if (checkflag)
        accept();
}

void TFrm_pz_post::cancelclick()
{
    bind->cancel();
    reject();
}

// --- Tree commands --------------------------------------------------------------------

void TFrm_pz_post::cmd_additem()
{
    rule_additem(T_post, kKind);
    enableapply();
}

void TFrm_pz_post::cmd_copyitem()
{
    // The copy is made from the stored row, so what the rule shows is saved first; a rule that
    // cannot be saved (a refused name or a refused write) is not copied.
    QTreeWidgetItem *node = T_post->currentItem();
    if (node && !node_isgroup(node) && bind->current()) {
        savecycle();
        if (!checkflag)
            return;
    }
    rule_copyitem(T_post, kKind);
    enableapply();
}

void TFrm_pz_post::cmd_addgroup()
{
    rule_addgroup(T_post, kKind);
    enableapply();
}

void TFrm_pz_post::cmd_expand(bool expand)
{
    T_post->setUpdatesEnabled(false);
    if (expand)
        T_post->expandAll();
    else
        T_post->collapseAll();
    if (T_post->topLevelItemCount() > 0)
        T_post->scrollToItem(T_post->topLevelItem(0), QAbstractItemView::PositionAtTop);
    T_post->setUpdatesEnabled(true);
}

void TFrm_pz_post::cmd_rename()
{
    if (QTreeWidgetItem *node = T_post->currentItem())
        T_post->editItem(node, 0);
}

void TFrm_pz_post::cmd_delete()
{
    QTreeWidgetItem *node = T_post->currentItem();
    if (!node)
        return;
    if (!msgbox(QStringLiteral("是否要删除？"), QStringLiteral("询问"), MsgKind::Question))
        return;
    // rule_delete frees the node: what is needed of it is read first.
    const QString id = node_data(node).id;
    const bool group = node_isgroup(node);
    // A group selected leaves the rule shown and editable; the deletion moves the selection on
    // to another node, so that rule's edits are saved first, as by any move of the selection.
    if (group && bind->current()) {
        savecycle();
        if (!checkflag)
            return;
    }
    // The rule being deleted is not saved on its way out.
    treeready = false;
    rule_delete(T_post, kKind);
    treeready = true;
    if (!group && QString::number(bind->id()) == id && !ruletree_find(id, T_post)) {
        // The shown rule is gone: show the rule now selected, or nothing.
        bind->unload();
        QTreeWidgetItem *now = T_post->currentItem();
        if (!(now && !node_isgroup(now) && bind->locate(node_data(now).id.toLongLong())))
            clearrule();
        else
            showrule();
    }
    enableapply();
}

void TFrm_pz_post::clearrule()
{
    // No rule is shown: the pages take no edits that would go nowhere.
    Lname->clear();
    Pages->setEnabled(false);
}

void TFrm_pz_post::cmd_import()
{
    if (!T_post->currentItem()) {
        msgbox(QStringLiteral("请选择方案组"));
        return;
    }
    // A new rule was selected by the import (the rule left was saved then), or stays unselected
    // when the rule shown cannot be left.  A rule overwritten while shown is shown again, with
    // what the import wrote: the window's own values of the old text must not be saved over it.
    QString id;
    if (IO_importrule(this, T_post, kKind, &id) && bind->current() && QString::number(bind->id()) == id &&
        bind->locate(id.toLongLong()))
        showrule();
}

void TFrm_pz_post::cmd_export()
{
    QTreeWidgetItem *node = T_post->currentItem();
    if (!node || node_isgroup(node))
        return;
    // The text is made from the stored row: what the window shows is written first.
    if (bind->current() && !postrule())
        return;
    QString text = rule_totext(kKind, node_data(node).id).trimmed();
    open_ruletextwindow(this, 7, text);
}

bool TFrm_pz_post::renamenode(QTreeWidgetItem *node, const QString &typed)
{
    bool lookupfailed = false;
    const QString name = rulename_check(kKind, node, typed, &lookupfailed);
    if (name.isEmpty())
        return lookupfailed; // the caption shows what was typed; nothing is stored
    const bool group = node_isgroup(node);
    const TNData d = node_data(node);
    if (group) {
        group_rename(d.Gid, name);
        return true;
    }
    enableapply();
    if (QString::number(bind->id()) == d.id) {
        bind->setfield(QStringLiteral("name"), name);
        if (!postrule()) {
            bind->restore(QStringLiteral("name"));
            return false;
        }
        Lname->setText(name);
    } else if (!item_rename(kKind, d.id, name)) {
        return false;
    }
    return true;
}

bool TFrm_pz_post::movenode(QTreeWidgetItem *rule, QTreeWidgetItem *target)
{
    if (!rule || node_isgroup(rule) || !target)
        return false;
    QTreeWidgetItem *group = node_isgroup(target) ? target : target->parent();
    if (group == rule->parent())
        return false;
    const TNData g = node_data(group);
    const TNData r = node_data(rule);
    // The rule stays the one shown, with its unsaved edits: the tree passes its selection over
    // the neighbours while the node is taken out and put back, and no rule is saved, left or
    // shown again on the way.
    const bool was = m_moving;
    m_moving = true;
    T_post->setUpdatesEnabled(false);
    rule->parent()->removeChild(rule);
    group->addChild(rule);
    set_node_data(rule, {g.Gid, r.id});
    T_post->sortItems(0, Qt::AscendingOrder);
    T_post->setCurrentItem(rule);
    T_post->setUpdatesEnabled(true);
    m_moving = was;
    QString err;
    if (!sql::exec(DM->FConnbase(), QStringLiteral("update rule_post set g_id=:g where id=:id"),
                   {{QStringLiteral(":g"), g.Gid.toLongLong()}, {QStringLiteral(":id"), r.id.toLongLong()}}, &err)) {
        msgbox(err, QString(), MsgKind::Error);
        return false;
    }
    return true;
}

// --- Closing ------------------------------------------------------------------------

void TFrm_pz_post::keyPressEvent(QKeyEvent *e)
{
    // Esc is 取消: the pending edit is dropped, not saved by the closing steps.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        cancelclick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_pz_post::done(int r)
{
    if (!m_closed) {
        // What the controls still hold is written before the window goes; a refused write
        // keeps it open (取消 drops the edits first, so it always closes).
        if (bind->current() && !postrule())
            return;
        closing();
    }
    QDialog::done(r);
}

void TFrm_pz_post::closing()
{
    m_closed = true;
    if (QTreeWidgetItem *node = T_post->currentItem(); node && !node_isgroup(node))
        rdatabase.recpost = node_data(node).id.toInt();
    if (bind->current())
        bind->post();
    if (DM) {
        sql::exec(DM->FConnbase(), QStringLiteral("update base set recpost=:recpost"),
                  {{QStringLiteral(":recpost"), rdatabase.recpost}});
        // The grid shows again what it showed before the window opened.
        if (Frm_work)
            Frm_work->refreshworkquery();
    }
    closehelpwin(this);
    if (Frm_pz_post == this)
        Frm_pz_post = nullptr;
}

void pz_post_show()
{
    if (!Frm_pz_post)
        Frm_pz_post = new TFrm_pz_post(nullptr);
    TFrm_pz_post *w = Frm_pz_post;
    w->exec();
    delete w;
}

void pz_post_register()
{
    TFrm_work::register_window(QStringLiteral("N3"), pz_post_show, TFrm_work::Guard::Full);
}
