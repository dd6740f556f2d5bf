// The collection rule editor's tag buttons: each rule field has a drop-down button whose
// face inserts the field's first tag and whose menu offers the field's other tags.
#include "core/msg.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/ui/inputdlg.h"
#include "editors/pz_cj.h"
#include <QComboBox>
#include <QLabel>
#include "editors/win_editor.h"
#include <QLineEdit>
#include <QListWidget>
#include <QEvent>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// One menu entry. once makes insertTag refuse a second copy of the tag in the same field, and an
// empty tag sends the menu action to insertItemTag instead.
struct TagEntry {
    QString caption;
    QString tag;
    bool once;
};

QString datatag(const QString &item)
{
    QString t;
    tag_make(item, QStringLiteral("data"), t);
    return t;
}

// Numbers the caption and the tag alike: the caption 附加信息 gives 附加信息1 with <%itemdata1%> up to
// 附加信息3 with <%itemdata3%>. The result is joined onto other entry lists, so its order must agree
// with the positions or names in the button table.
QList<TagEntry> itemdata(const QString &caption, bool once)
{
    QList<TagEntry> out;
    for (int i = 1; i <= 3; ++i)
        out.append({caption + QString::number(i), QStringLiteral("<%itemdata%1%>").arg(i), once});
    return out;
}

} // namespace

// Lists the data items that have a value by the time the given page is read: 标题 and 缩略图 when they
// are candidates, then the items of the pages from the first up to and including that page. With
// pages A, B and C, asking for B gives the items of A and B but not those of C.
QString TFrm_pz_cj::signitemdata_init(const QString &page) const
{
    QStringList out;
    const QStringList candidates = pages_candidates();
    for (const QString &n : {QStringLiteral("标题"), QStringLiteral("缩略图")})
        if (candidates.contains(n))
            out << n;
    const QStringList pages = text_lines(col(QStringLiteral("pagesname")).trimmed());
    // An unknown or empty page name gives -1 from indexOf and is raised to 0, so the first page's
    // items are still offered. The second test in the loop below covers a rule without pages,
    // where even index 0 does not exist.
    const qsizetype last = qMax<qsizetype>(0, pages.indexOf(page));
    for (qsizetype i = 0; i <= last && i < pages.size(); ++i)
        out += text_lines(section_get(pages[i], col(QStringLiteral("pagesitem"))).trimmed());
    return out.join(QLatin1Char('\n'));
}

// Runs for a menu entry with an empty tag: the user picks a data item and its tag goes through
// insertTag with once off, so the same item may be inserted repeatedly. Cancelling or choosing
// nothing leaves the field untouched.
void TFrm_pz_cj::insertItemTag(QWidget *field, const QString &page)
{
    auto *dlg = new TInputDlg(this);
    setDlgmodal(7);
    dlg->ltip->setText(QStringLiteral("请选择可用数据项："));
    const QString items = signitemdata_init(page);
    // Splitting an empty string gives a list with one empty string, which would show up as a blank
    // line to choose.
    if (!items.isEmpty())
        dlg->msglist->addItems(items.split(QLatin1Char('\n')));
    if (dlg->exec() != QDialog::Accepted || inputresult.isEmpty())
        return;
    insertTag(field, datatag(inputresult), false);
}

// Puts the tag at the cursor of the field, replacing any selection, and returns false when a once
// tag is refused. The field must be a QLineEdit or a QPlainTextEdit: whatever fails the first cast
// is treated as the second without a check.
bool TFrm_pz_cj::insertTag(QWidget *field, const QString &tag, bool once)
{
    const QString text = qobject_cast<QLineEdit *>(field) ? static_cast<QLineEdit *>(field)->text()
                                                         : memo_plain(static_cast<QPlainTextEdit *>(field));
    if (once && posci(tag, text) > 0) {
        msgbox(QStringLiteral("此标记已存在，不能重复插入"));
        return false;
    }
    if (auto *e = qobject_cast<QLineEdit *>(field)) {
        e->insert(tag);
        // QLineEdit::insert raises textChanged but not textEdited, which Qt keeps for typing. It
        // is sent by hand so that handlers waiting for the user's edits see the tag too; a
        // QPlainTextEdit has no such split and needs nothing extra.
        emit e->textEdited(e->text());
    } else {
        auto *m = static_cast<QPlainTextEdit *>(field);
        m->insertPlainText(tag);
    }
    // The page editors count an inserted tag as the user's own change.
    if (field == MRange || field == Mlistfx || field == Mlisturl) {
        // These three fields belong to one list page. The reset mark is set in any case, but the
        // page counts as edited only while a row is loaded (m_listrow is 0 or more), and its save
        // button needs a selected row to save into.
        m_listreset = true;
        if (m_listrow >= 0)
            m_listedited = true;
        btn_listpagesave->setEnabled(Llistpages->currentRow() >= 0);
        changed();
    } else if (field == itemrule) {
        btn_parasave->setEnabled(userparalist->currentItem() != nullptr);
    } else if (field == pagesrule) {
        btn_pagessave->setEnabled(Lpages->currentItem() != nullptr);
    }
    field->setFocus();
    return true;
}

// Appends what the tag editor made to the list addresses on a line of its own. Without a current
// rule, or when the editor is cancelled, the addresses stay as they are.
void TFrm_pz_cj::autolistClick()
{
    if (!m_rule.current())
        return;
    QString made;
    if (!open_tageditor(this, 3, made))
        return;
    QString text = memo_plain(DBMUrllist);
    // A break is added only where one is missing: "a" becomes "a\n" before the new text, while
    // "a\n" and an empty memo are left alone, so no blank line appears.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    DBMUrllist->setPlainText(text + made);
}

namespace {

// Prepares the shared menu when a tag button is pressed, before its arrow opens the menu.
class SignMenuOpener : public QObject {
public:
    // The window is the filter's parent, so Qt deletes the filter together with it and w stays
    // valid for as long as events arrive.
    explicit SignMenuOpener(TFrm_pz_cj *window) : QObject(window), w(window) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The cast is unchecked, so this filter may be installed on QToolButtons only. Returning
        // false afterwards lets the button handle the same press and open the menu, by then
        // reduced to its own entries.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress)
            w->signmenu_for(static_cast<QToolButton *>(o));
        return false;
    }

private:
    TFrm_pz_cj *w;
};

} // namespace

// Hides the whole menu, then shows the actions whose index is listed: "3,4,5" shows the fourth to
// the sixth. Parts that are not numbers or lie outside the menu are skipped. An action inserted in
// front of the numbered ones would shift all that follow it.
void TFrm_pz_cj::showmenuitems(QMenu *menu, const QString &positions)
{
    const QList<QAction *> all = menu->actions();
    for (QAction *a : all)
        a->setVisible(false);
    for (const QString &p : positions.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int i = p.trimmed().toInt(&ok);
        if (ok && i >= 0 && i < all.size())
            all[i]->setVisible(true);
    }
}

// Names are compared exactly and, unlike the positions above, are not trimmed, so a blank beside a
// comma would hide that entry.
void TFrm_pz_cj::showmenuitemsbyname(QMenu *menu, const QString &names)
{
    const QStringList wanted = names.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QAction *a : menu->actions())
        a->setVisible(wanted.contains(a->objectName()));
}

// Reads the property that tagButtons_init left on the button. Positions win when present; a button
// with neither property ends up with an empty name list and so with every entry hidden.
void TFrm_pz_cj::signmenu_for(QToolButton *button)
{
    const QString positions = button->property("signitems").toString();
    if (!positions.isEmpty())
        showmenuitems(PM_sign, positions);
    else
        showmenuitemsbyname(PM_sign, button->property("signnames").toString());
}

// Builds the shared menu from one table and wires the buttons to it. The table copies the button
// and field pointers, so the window's controls must already exist, and the buttons found by name
// must carry these object names.
void TFrm_pz_cj::tagButtons_init()
{
    const TagEntry content{QStringLiteral("区域标记"), QStringLiteral("<%content%>"), true};
    const TagEntry var{QStringLiteral("变量标记"), QStringLiteral("<%var%>"), false};
    const TagEntry fileid{QStringLiteral("页面地址"), QStringLiteral("<%fileid%>"), true};
    const TagEntry title{QStringLiteral("文章标题"), QStringLiteral("<%title%>"), true};
    const TagEntry litpic{QStringLiteral("缩略图"), QStringLiteral("<%litpic%>"), true};
    // Same caption and tag as fileid, but without the once limit. The row of a field in the table
    // below decides which of the two it gets.
    const TagEntry fileidmany{QStringLiteral("页面地址"), QStringLiteral("<%fileid%>"), false};
    const QList<TagEntry> listfx = QList<TagEntry>{fileid, title, litpic, var} + itemdata(QStringLiteral("附加信息"), true);
    // The order here must match the positions given for TB12. The ten entries are the page address
    // at 20, the three itemdata tags at 40 to 42, the three article items at 51 to 53 and the
    // three list items at 54 to 56.
    QList<TagEntry> nexturl = QList<TagEntry>{fileidmany} + itemdata(QStringLiteral("辅助地址"), false);
    nexturl += {{QStringLiteral("文章网址"), datatag(QStringLiteral("文章网址")), false},
                {QStringLiteral("文章标题"), datatag(QStringLiteral("标题")), false},
                {QStringLiteral("缩略图"), datatag(QStringLiteral("缩略图")), false}};
    for (int i = 1; i <= 3; ++i)
        nexturl.append({QStringLiteral("列表附加信息%1").arg(i), datatag(QStringLiteral("附加信息%1").arg(i)), false});

    const TagEntry spurl{QStringLiteral("分页地址"), QStringLiteral("<%fileid%>"), true};
    const TagEntry spurlmany{QStringLiteral("分页地址"), QStringLiteral("<%fileid%>"), false};
    // An empty tag: the item is chosen when the entry runs.
    const TagEntry items{QStringLiteral("数据项"), QString(), false};
    auto own = [this](const QString &name) { return findChild<QToolButton *>(name); };
    // Each button with its field, its entries in menu order, and where they stand in the
    // shared menu: positions (counted from 0) or names.
    struct SignButton {
        QToolButton *button;
        QWidget *field;
        // entries[i] belongs to at[i], and an entry without a partner is left out of the menu. The
        // first entry is also the button's caption and what a click on its face inserts, so a row
        // needs at least one entry and its first tag must not be empty.
        QList<TagEntry> entries;
        QStringList at; // numbers: positions; otherwise the entries' names
    };
    const QList<SignButton> buttons = {
        {own(QStringLiteral("TB6")), subpageRL2, {spurl}, {QStringLiteral("10")}},
        {own(QStringLiteral("TB7")), subpageurl2,
         {spurlmany, {QStringLiteral("分页增量"), QStringLiteral("<%step%>"), false}, items},
         {QStringLiteral("mn_InSign_7_fydz"), QStringLiteral("mn_InSign_7_fyzl"), QStringLiteral("mn_InSign_7_userpara")}},
        {own(QStringLiteral("TB8")), DBMRLpage, {content, var}, {QStringLiteral("13"), QStringLiteral("14")}},
        {own(QStringLiteral("TB9")), DBMRLpageurl, {spurl, var}, {QStringLiteral("15"), QStringLiteral("16")}},
        {own(QStringLiteral("TB10")), dbeURLpage, {spurlmany, items},
         {QStringLiteral("mn_InSign_10_fydz"), QStringLiteral("mn_InSign_10_userpara")}},
        {TB2, DBRLlist, {content, var}, {QStringLiteral("1"), QStringLiteral("2")}},
        {TB3, DBMemo4, listfx, QStringLiteral("3,4,5,6,43,44,45").split(QLatin1Char(','))},
        {TB4, dbedit4, QList<TagEntry>{fileidmany} + itemdata(QStringLiteral("附加信息"), false),
         QStringLiteral("7,46,47,48").split(QLatin1Char(','))},
        {btn_MRange, MRange, {content, var}, {QStringLiteral("PM_MRange_qybj"), QStringLiteral("PM_MRange_blbj")}},
        {btn_listfx, Mlistfx, listfx,
         QStringLiteral("PM_Mlistfx_wzdz,PM_Mlistfx_wzbt,PM_Mlistfx_slt,PM_Mlistfx_blbj,PM_Mlistfx_itemdata1,"
                        "PM_Mlistfx_itemdata2,PM_Mlistfx_itemdata3")
             .split(QLatin1Char(','))},
        {btn_listurl, Mlisturl, QList<TagEntry>{fileid} + itemdata(QStringLiteral("附加信息"), true),
         QStringLiteral("PM_Mlisturl_wzdz,PM_Mlisturl_itemdata1,PM_Mlisturl_itemdata2,PM_Mlisturl_itemdata3")
             .split(QLatin1Char(','))},
        {TB5, itemrule, {{QStringLiteral("项目内容"), QStringLiteral("<%content%>"), true}, var},
         {QStringLiteral("8"), QStringLiteral("9")}},
        {TB11, pagesrule, QList<TagEntry>{fileid, var} + itemdata(QStringLiteral("辅助地址"), true),
         QStringLiteral("18,19,37,38,39").split(QLatin1Char(','))},
        {TB12, pagesurl, nexturl, QStringLiteral("20,40,41,42,51,52,53,54,55,56").split(QLatin1Char(','))},
    };
    // The shared menu: the numbered entries first, in the order of their positions (a
    // position no field uses holds a hidden placeholder), then the named ones.
    PM_sign = new QMenu(this);
    PM_sign->setObjectName(QStringLiteral("PM_sign"));
    // The map sorts by position and holds one entry for each, so a position used twice would lose
    // its first entry. Text such as mn_InSign_7_fydz fails the number test below and goes to the
    // named list instead.
    QMap<int, std::pair<QWidget *, TagEntry>> numbered;
    QList<std::tuple<QString, QWidget *, TagEntry>> named;
    for (const SignButton &b : buttons)
        for (qsizetype i = 0; i < b.entries.size() && i < b.at.size(); ++i) {
            bool isnumber = false;
            const int pos = b.at[i].toInt(&isnumber);
            if (isnumber)
                numbered.insert(pos, {b.field, b.entries[i]});
            else
                named.append({b.at[i], b.field, b.entries[i]});
        }
    auto addentry = [this](const QString &name, QWidget *f, const TagEntry &e) {
        QAction *a = PM_sign->addAction(e.caption);
        a->setObjectName(name);
        // f and e are copied because the table is gone when the action runs. An entry with an
        // empty tag asks for a data item, and the page whose items are offered is read from the
        // combo box at that moment, so it follows the current choice.
        connect(a, &QAction::triggered, this, [this, f, e] {
            if (!e.tag.isEmpty())
                insertTag(f, e.tag, e.once);
            else
                insertItemTag(f, f == subpageurl2 ? spfrompage->currentText() : spfrompage2->currentText());
        });
    };
    const int last = numbered.isEmpty() ? -1 : numbered.lastKey();
    // Exactly one action is added for each position, so an action's index equals its position,
    // which showmenuitems relies on. With 56 as the highest position this makes 57 actions, with
    // placeholders at 0, 11 and 17 among others. The named entries must come after this loop.
    for (int pos = 0; pos <= last; ++pos) {
        if (numbered.contains(pos)) {
            addentry(QStringLiteral("PM_sign_%1").arg(pos), numbered[pos].first, numbered[pos].second);
        } else {
            QAction *gap = PM_sign->addAction(QString());
            gap->setObjectName(QStringLiteral("PM_sign_%1").arg(pos));
            gap->setEnabled(false);
        }
    }
    for (const auto &[name, f, e] : named)
        addentry(name, f, e);

    auto *opener = new SignMenuOpener(this);
    for (const SignButton &b : buttons) {
        QToolButton *button = b.button;
        bool isnumber = false;
        // The first element decides for the whole row whether it is kept as positions or names, so
        // a row must not mix the two.
        b.at.value(0).toInt(&isnumber);
        button->setProperty(isnumber ? "signitems" : "signnames", b.at.join(QLatin1Char(',')));
        button->setMenu(PM_sign);
        button->installEventFilter(opener);
        button->setText(b.entries.first().caption);
        button->setToolTip(QStringLiteral("插入标记"));
        const TagEntry first = b.entries.first();
        QWidget *f = b.field;
        connect(button, &QToolButton::clicked, this, [this, f, first] { insertTag(f, first.tag, first.once); });
    }
    connect(btn_autolist, &QToolButton::clicked, this, &TFrm_pz_cj::autolistClick);
}
