// The collection rule editor's data items: the item list, the editor of one item with its
// sixteen options, and how an item is stored in the section lists of its rule row.
#include "core/article.h"
#include "core/cleanuptags.h"
#include "core/msg.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/tags.h"
#include "core/text.h"
#include "editors/help.h"
#include "editors/pz_cj.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tells the four built-in items from the user's own by an exact, case-sensitive match on the first
// four entries of itemnames. The order of that list therefore matters: userparalistClick also
// picks the entries out by index, and paradel refuses to delete them.
bool fixeditem(const QString &name) { return itemnames.mid(0, 4).contains(name); }

// A stored option: a whole number other than 0, or the word True.
bool flagbool(const QString &f)
{
    bool ok = false;
    // Both 1 and -1 count as on and 0 as off. Text that doesn't parse as a number, an empty field
    // included, falls through to the comparison with True and ends as off unless it matches.
    const qlonglong n = f.trimmed().toLongLong(&ok);
    if (ok)
        return n != 0;
    return f.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

// The extension as an item stores it: trimmed, without dots, and without commas, which part
// the fields of the item's option list (one would shift every later option).
QString extension(const QString &typed) { return trim32(typed).remove(QLatin1Char('.')).remove(QLatin1Char(',')); }

// Finds the first row with this text, ignoring case, or gives -1. A caller that renames a row
// passes that row as except, so that the item doesn't collide with itself; the default of -1
// excludes nothing.
int rowof(const QListWidget *list, const QString &text, int except = -1)
{
    for (int i = 0; i < list->count(); ++i)
        if (i != except && list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Selects a faulty stretch of a memo. X is the 1-based start and Y the length, so X = 5 and Y = 3
// select the characters from offset 4 up to offset 7.
void select_fault(QPlainTextEdit *memo, const TPosMsg &p)
{
    QTextCursor c = memo->textCursor();
    // A document's character count includes its closing paragraph separator, so count - 1 is the
    // last position a cursor can take. Both ends are clamped to it, because the position may have
    // been worked out on a text of another length.
    c.setPosition(qBound(0, p.X - 1, memo->document()->characterCount() - 1));
    c.setPosition(qBound(0, p.X - 1 + p.Y, memo->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
    memo->setFocus();
}

// Block replacement as the item and page columns store it: trimmed.
QString replaced(const QString &text, const QString &oldname, const QString &newname, const QString &value)
{
    return trim32(section_replace(text, oldname, newname, value));
}

} // namespace

QString TFrm_pz_cj::col(const QString &column) const { return var_text(m_rule.shown(column)); }

// Changes the row in memory only. The callers here set several columns this way and then call
// post() once, so that the rule, flag and name lists are written together.
void TFrm_pz_cj::setcol(const QString &column, const QString &value)
{
    m_rule.setfield(column, value);
    changed();
}

// Builds the item list on the left with the editor of one item on the right, then wires the list.
// Selecting a row leads to userparalistClick, which loads the item, and the save button leads to
// userparasave, which stores it.
QWidget *TFrm_pz_cj::buildItems()
{
    auto *tab = new QWidget;
    auto *l = new QVBoxLayout(tab);
    l->addWidget(new QLabel(QStringLiteral("从各级页面中采集各项信息，如文章标题、正文、日期、作者等所需资料"), tab));
    auto *h = new QHBoxLayout;
    l->addLayout(h, 1);
    auto *left = new QVBoxLayout;
    h->addLayout(left);
    auto *bar = new QHBoxLayout;
    btn_paraadd = new QToolButton(tab);
    btn_paraadd->setObjectName(QStringLiteral("btn_paraadd"));
    btn_paraadd->setText(QStringLiteral("+"));
    btn_paraadd->setToolTip(QStringLiteral("增加数据项"));
    btn_paradel = new QToolButton(tab);
    btn_paradel->setObjectName(QStringLiteral("btn_paradel"));
    btn_paradel->setText(QStringLiteral("-"));
    btn_paradel->setToolTip(QStringLiteral("删除数据项"));
    bar->addWidget(btn_paraadd);
    bar->addWidget(btn_paradel);
    bar->addStretch(1);
    auto *help = newhelpbutton(QStringLiteral("Imageitems"), tab, [this](const QString &w) { showHelp(w); });
    bar->addWidget(help);
    left->addLayout(bar);
    userparalist = new QListWidget(tab);
    userparalist->setObjectName(QStringLiteral("userparalist"));
    userparalist->setMaximumWidth(200);
    left->addWidget(userparalist, 1);
    btn_parasave = new QPushButton(QStringLiteral("保存"), tab);
    btn_parasave->setObjectName(QStringLiteral("btn_parasave"));
    left->addWidget(btn_parasave);
    h->addWidget(buildItemEditor(tab), 1);

    connect(btn_paraadd, &QToolButton::clicked, this, &TFrm_pz_cj::paraadd);
    connect(btn_paradel, &QToolButton::clicked, this, &TFrm_pz_cj::paradel);
    connect(btn_parasave, &QPushButton::clicked, this, [this] {
        userparasave();
        // A refused write leaves the edits pending: 保存 stays for the next try.
        if (m_rule.editing())
            return;
        btn_parasave->setEnabled(false);
        changed();
        Btn_do->setFocus();
    });
    // The signal comes for text changes as well as for check marks, so the state is worked out
    // afresh from all rows. A checked built-in item enables the button too; paradel is what skips
    // it.
    connect(userparalist, &QListWidget::itemChanged, this, [this] {
        bool any = false;
        for (int i = 0; i < userparalist->count(); ++i)
            any = any || userparalist->item(i)->checkState() == Qt::Checked;
        btn_paradel->setEnabled(any);
    });
    // A click on the row that is already current doesn't change the row, so only this signal
    // reloads it. Moves by keyboard come through currentRowChanged below. A click on another row
    // raises both and loads the item twice with the same result.
    connect(userparalist, &QListWidget::itemClicked, this, [this] { userparalistClick(); });
    connect(userparalist, &QListWidget::currentRowChanged, this, [this] {
        if (!m_itemloading)
            userparalistClick();
    });
    return tab;
}

// Creates the controls of one item and connects them. Check boxes go through itemoptionClick,
// which settles options that exclude each other; the other inputs go to the edited handler. The
// event filter installed on them serves the saving on leaving a control, but itemname doesn't get
// one here, so a typed name is stored with the next save of the item.
QWidget *TFrm_pz_cj::buildItemEditor(QWidget *tab)
{
    auto *box = new QWidget(tab);
    auto *g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("数据项名称:"), box), 0, 0);
    itemname = new QLineEdit(box);
    itemname->setObjectName(QStringLiteral("itemname"));
    itemname->setMaxLength(100);
    g->addWidget(itemname, 0, 1, 1, 3);
    auto *rh = new QHBoxLayout;
    rh->addWidget(new QLabel(QStringLiteral("数据项采集规则:"), box));
    rh->addStretch(1);
    TB5 = new QToolButton(box);
    TB5->setObjectName(QStringLiteral("TB5"));
    TB5->setText(QStringLiteral("项目内容"));
    TB5->setPopupMode(QToolButton::MenuButtonPopup);
    rh->addWidget(TB5);
    rh->addWidget(testButton(QStringLiteral("TB5_1"), box));
    g->addLayout(rh, 1, 0, 1, 4);
    itemrule = new QPlainTextEdit(box);
    itemrule->setObjectName(QStringLiteral("itemrule"));
    itemrule->setLineWrapMode(QPlainTextEdit::NoWrap);
    g->addWidget(itemrule, 2, 0, 1, 4);
    g->setRowStretch(2, 1);
    // The control pointers are taken by reference, so each call fills in the class members
    // themselves. Later code, such as the connections below, relies on these calls having run.
    auto combo = [&](const QString &name, QComboBox *&c, QToolButton *&jump, const QString &jumpname, int row,
                     const QString &caption) {
        g->addWidget(new QLabel(caption, box), row, 0);
        c = new QComboBox(box);
        c->setObjectName(name);
        g->addWidget(c, row, 1, 1, 2);
        jump = new QToolButton(box);
        jump->setObjectName(jumpname);
        jump->setText(QStringLiteral("..."));
        jump->setToolTip(QStringLiteral("转到数据整理"));
        g->addWidget(jump, row, 3);
    };
    combo(QStringLiteral("itemglz"), itemglz, btn_tozl, QStringLiteral("btn_tozl"), 3, QStringLiteral("前置整理组:"));
    combo(QStringLiteral("itemhzl"), itemhzl, btn_tohzl, QStringLiteral("btn_tohzl"), 4, QStringLiteral("后置整理组:"));

    auto check = [&](QCheckBox *&c, const QString &name, const QString &caption, const QString &hint) {
        c = new QCheckBox(caption, box);
        c->setObjectName(name);
        c->setToolTip(hint);
        return c;
    };
    auto *opts = new QGroupBox(QStringLiteral("选项"), box);
    auto *og = new QGridLayout(opts);
    og->addWidget(check(itemglobal, QStringLiteral("itemglobal"), QStringLiteral("匹配多条"),
                        QStringLiteral("采集所有匹配的内容，以“#-0-#”连接，否则只取第一条")), 0, 0);
    og->addWidget(check(itemfake, QStringLiteral("itemfake"), QStringLiteral("伪原创"),
                        QStringLiteral("用中间规则的伪原创处理本项")), 0, 1);
    og->addWidget(check(itemissp, QStringLiteral("itemissp"), QStringLiteral("有分页"),
                        QStringLiteral("在本采集页的各个分页中都采集本项，按顺序以“#-0-#”连接")), 0, 2);
    og->addWidget(check(itemtrim, QStringLiteral("itemtrim"), QStringLiteral("去首尾空白"),
                        QStringLiteral("去掉首尾的空白（多条时每条分别处理）")), 1, 0);
    og->addWidget(check(itemnull, QStringLiteral("itemnull"), QStringLiteral("不允许空"),
                        QStringLiteral("本项为空时不采集这篇文章")), 1, 1);
    og->addWidget(check(itemdecode, QStringLiteral("itemdecode"), QStringLiteral("字符解码"),
                        QStringLiteral("解码“%uXXXX”、“\\uXXXX”、“&#xXXXX;”等十进制或十六进制的Unicode编码和HTML实体")),
                  1, 2);
    og->addWidget(check(itempy, QStringLiteral("itempy"), QStringLiteral("转为拼音"),
                        QStringLiteral("把汉字转为拼音")), 2, 0);
    auto *lenrow = new QHBoxLayout;
    lenrow->addWidget(new QLabel(QStringLiteral("截取:"), opts));
    itemlen = new QSpinBox(opts);
    itemlen->setObjectName(QStringLiteral("itemlen"));
    // The upper limit is repeated in userparalistClick, which clamps the stored number to it;
    // change both together.
    itemlen->setRange(0, 9999999);
    itemlen->setToolTip(QStringLiteral("保留最终结果的前若干个字，0为全部保留"));
    lenrow->addWidget(itemlen);
    lenrow->addWidget(new QLabel(QStringLiteral("字"), opts));
    og->addLayout(lenrow, 2, 1, 1, 2);
    auto *caserow = new QHBoxLayout;
    caserow->addWidget(new QLabel(QStringLiteral("格式转换:"), opts));
    itemcharcase = new QButtonGroup(opts);
    itemcharcase->setObjectName(QStringLiteral("itemcharcase"));
    const QStringList cases = {QStringLiteral("保持"), QStringLiteral("小写"), QStringLiteral("大写")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(cases[i], opts);
        r->setObjectName(QStringLiteral("itemcharcase%1").arg(i));
        r->setToolTip(QStringLiteral("保持、转为小写或转为大写"));
        // The button ids 0, 1 and 2 are the values stored for the case option: userparasave reads
        // checkedId and userparalistClick looks the button up by the stored number. Reordering the
        // captions would change the meaning of stored items.
        itemcharcase->addButton(r, i);
        caserow->addWidget(r);
    }
    itemcharcase->button(0)->setChecked(true);
    og->addLayout(caserow, 3, 0, 1, 3);
    g->addWidget(opts, 5, 0, 1, 4);

    auto *files = new QGroupBox(QStringLiteral("文件选项"), box);
    auto *fg = new QGridLayout(files);
    fg->addWidget(check(itemdown, QStringLiteral("itemdown"), QStringLiteral("包含文件"),
                        QStringLiteral("按“文件下载”页的设置下载本项中的所有文件")), 0, 0);
    fg->addWidget(check(itemreferer, QStringLiteral("itemreferer"), QStringLiteral("文件无referer"),
                        QStringLiteral("下载文件时不发送来源网址")), 0, 1);
    fg->addWidget(check(itemisurl, QStringLiteral("itemisurl"), QStringLiteral("作为文件网址"),
                        QStringLiteral("本项的内容是要下载的文件的网址（完整或相对），多个以换行分隔")), 0, 2);
    fg->addWidget(new QLabel(QStringLiteral("扩展名:"), files), 1, 0);
    itemextname = new QLineEdit(files);
    itemextname->setObjectName(QStringLiteral("itemextname"));
    itemextname->setMaxLength(100);
    itemextname->setToolTip(QStringLiteral("下载的文件使用此扩展名"));
    fg->addWidget(itemextname, 1, 1, 1, 2);
    fg->addWidget(new QLabel(QStringLiteral("分隔符:"), files), 2, 0);
    itemsplitcode = new QLineEdit(files);
    itemsplitcode->setObjectName(QStringLiteral("itemsplitcode"));
    itemsplitcode->setMaxLength(100);
    itemsplitcode->setToolTip(QStringLiteral("发布时用它代替多个网址之间的“#-0-#”，为空时用换行"));
    fg->addWidget(itemsplitcode, 2, 1, 1, 2);
    g->addWidget(files, 6, 0, 1, 4);

    // Handlers: clicks and changes make the item savable; leaving a control saves it.
    const QList<QCheckBox *> boxes = {itemglobal, itemfake,   itemissp, itemtrim,    itemnull,
                                      itemdecode, itempy,     itemdown, itemreferer, itemisurl};
    for (QCheckBox *c : boxes) {
        // The clicked signal comes from the user only, not from setChecked. That lets
        // itemoptionClick untick other boxes without calling itself again, and it is why
        // userparalistClick has to call itemoptionClick by hand after setting a box.
        connect(c, &QCheckBox::clicked, this, [this, c] { itemoptionClick(c); });
        c->installEventFilter(this);
    }
    // Loading an item fills the rule memo and the length box, and both signal a change even when
    // code sets them. Without the check on m_itemloading, merely selecting an item would mark it
    // as edited.
    auto edited = [this] {
        if (m_itemloading)
            return;
        btn_parasave->setEnabled(true);
        changed();
    };
    connect(itemcharcase, &QButtonGroup::idClicked, this, edited);
    connect(itemlen, &QSpinBox::valueChanged, this, edited);
    connect(itemsplitcode, &QLineEdit::textEdited, this, edited);
    connect(itemrule, &QPlainTextEdit::textChanged, this, edited);
    for (QComboBox *c : {itemglz, itemhzl}) {
        connect(c, &QComboBox::activated, this, edited);
        c->installEventFilter(this);
    }
    // Line breaks go first, then the forbidden characters are looked for, and last the item is
    // marked as edited, even if the name was just cleared.
    connect(itemname, &QLineEdit::textEdited, this, [this, edited] {
        edit_droplinebreaks(itemname);
        refuseChars(itemname, QStringLiteral("< > = [ ] / @ % '"),
                    QStringLiteral("名称不能含有 < > [ ] = / @ % '等符号"));
        edited();
    });
    connect(itemextname, &QLineEdit::textEdited, this, [this, edited] {
        itemextnameCheck();
        edited();
    });
    for (QWidget *w : std::initializer_list<QWidget *>{itemrule, itemlen, itemextname, itemsplitcode})
        w->installEventFilter(this);
    for (QAbstractButton *b : itemcharcase->buttons())
        b->installEventFilter(this);
    connect(btn_tozl, &QToolButton::clicked, this, [this] { jumpToCleanup(itemglz); });
    connect(btn_tohzl, &QToolButton::clicked, this, [this] { jumpToCleanup(itemhzl); });
    return box;
}

// Empties the whole field if its text holds a refused character, instead of dropping that
// character alone. Since clear() doesn't raise textEdited, the handlers that call this aren't
// entered again.
void TFrm_pz_cj::refuseChars(QLineEdit *edit, const QString &chars, const QString &message)
{
    if (!keyword_any(edit->text(), chars))
        return;
    msgbox(message);
    edit->clear();
    edit->setFocus();
}

void TFrm_pz_cj::itemextnameCheck()
{
    // A comma would part the item's flag list: refused like the others, not dropped.
    refuseChars(itemextname, QStringLiteral("* \" | < > : / \\ ? . = [ ] @ % ' ,"),
                QStringLiteral("扩展名不能含有 * \" | < > : / \\ ? . [ ] = @ % ' 等符号"));
}

// Finds the first <@...@> marker and reports its 1-based start and its length, in the form
// select_fault uses. In "ab<@x@>" the start is 3 and the length 5. Either pointer may be null, and
// neither target is touched if there is no marker.
bool TFrm_pz_cj::blockmarker(const QString &text, int *start, int *length)
{
    // The lazy quantifier stops at the nearest @>, and the class [\s\S] lets a marker run over
    // line ends without a pattern option.
    static const QRegularExpression marker(QStringLiteral("<@[\\s\\S]*?@>"));
    const QRegularExpressionMatch m = marker.match(text);
    if (!m.hasMatch())
        return false;
    if (start)
        *start = int(m.capturedStart()) + 1;
    if (length)
        *length = int(m.capturedLength());
    return true;
}

// Handles one control according to which it is. The two list memos are only checked, the list
// address is cut to one line, the page fields are checked and saved, and the controls of an item
// lead to userparasave. A control that fits none of these is ignored.
void TFrm_pz_cj::checkAndSaveField(QObject *o)
{
    if (o == MRange || o == Mlistfx) {
        auto *m = static_cast<QPlainTextEdit *>(o);
        const TPosMsg p = template_check(memo_plain(m), 0);
        if (p.X > 0) {
            msgbox(QStringLiteral("规则标记使用错误，请修改"));
            select_fault(m, p);
        }
        return;
    }
    if (o == Mlisturl) {
        const QString text = memo_plain(Mlisturl);
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Only the first line is kept, trimmed: "a", a line end and "b" become "a". The text is
        // set only if it differs, since setPlainText would otherwise reset the cursor and the undo
        // history for nothing, and m_listloading is raised around the change made by code.
        if (!text.isEmpty() && text != trim32(lines.first())) {
            m_listloading = true;
            Mlisturl->setPlainText(trim32(lines.first()));
            m_listloading = false;
        }
        return;
    }
    if (o == pagesrule || o == pagesurl) {
        const QString text = o == pagesrule ? memo_plain(pagesrule) : pagesurl->text();
        const TPosMsg p = template_check(text, 0);
        if (p.X > 0) {
            msgbox(QStringLiteral("数据项采集规则标记使用错误，请修改") + p.Msg);
            if (o == pagesrule)
                select_fault(pagesrule, p);
            else
                pagesurl->setSelection(p.X - 1, p.Y);
            // Leaving here keeps a faulty rule or address from reaching pagessave; the selection
            // shows the user where to correct it.
            return;
        }
        pagessave();
        return;
    }
    if (m_itemloading || !userparalist->currentItem())
        return;
    if (o == itemextname) {
        // The field is rewritten before the save, so that it shows what will be stored: " .tar.gz
        // " becomes "targz".
        itemextname->setText(extension(itemextname->text()));
        userparasave();
        return;
    }
    const QList<QObject *> savers = {itemrule,   itemlen,  itemsplitcode, itemglz,     itemhzl,  itemglobal,
                                     itemfake,   itemissp, itemtrim,      itemnull,    itemdecode, itempy,
                                     itemdown,   itemreferer, itemisurl};
    // The cast gives null for anything that isn't a button, and null isn't in the group's list, so
    // controls of other kinds simply don't match.
    const bool item = savers.contains(o) || itemcharcase->buttons().contains(qobject_cast<QAbstractButton *>(o));
    if (item)
        userparasave();
}

// Refills both group boxes from the rule's list of cleanup groups and keeps each choice by its
// text, because the index may shift when groups are added or removed. A chosen group that no
// longer exists leaves the box without a selection.
void TFrm_pz_cj::cleanupCombos_fill()
{
    const QStringList groups = text_lines(trim32(col(QStringLiteral("zhengliname"))));
    for (QComboBox *c : {itemglz, itemhzl}) {
        const QString was = c->currentIndex() < 0 ? QString() : c->currentText();
        // No selection at all (-1) is kept apart from the blank first entry, so that a refill
        // doesn't turn one into the other.
        const bool had = c->currentIndex() >= 0;
        const QSignalBlocker b(c);
        c->clear();
        // This entry lets the user take a group off again. Its text is a single space, which
        // jumpToCleanup trims before testing whether a group is chosen.
        c->addItem(QStringLiteral(" "));
        c->addItems(groups);
        c->setCurrentIndex(had ? c->findText(was) : -1);
    }
}

// Shows the tab that holds the cleanup page, then selects the group named in the box. The tab is
// switched even if no group is chosen.
void TFrm_pz_cj::jumpToCleanup(QComboBox *combo)
{
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->widget(i)->isAncestorOf(zhenglipage))
            PageControl1->setCurrentIndex(i);
    const QString name = combo->currentText().trimmed();
    if (name.isEmpty())
        return;
    if (auto *list = zhenglipage->findChild<QListWidget *>(QStringLiteral("Lzlnames"))) {
        const QList<QListWidgetItem *> hits = list->findItems(combo->currentText(), Qt::MatchExactly);
        if (!hits.isEmpty()) {
            list->setCurrentItem(hits.first());
            list->setFocus();
        }
    }
}

// Rebuilds the list from the stored names and empties the editor, with no item selected. A row
// that was added but not yet stored disappears here. m_itemloading stays raised meanwhile, so that
// clearing the controls doesn't count as an edit.
void TFrm_pz_cj::userparalist_init()
{
    m_itemloading = true;
    userparalist->clear();
    for (const QString &n : text_lines(trim32(col(QStringLiteral("userparaname"))))) {
        auto *it = new QListWidgetItem(n, userparalist);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    for (QComboBox *c : {itemglz, itemhzl})
        c->setCurrentIndex(-1);
    cleanupCombos_fill();
    itemname->clear();
    itemname->setEnabled(true);
    itemrule->clear();
    for (QCheckBox *c : {itemglobal, itemfake, itemissp, itemtrim, itemnull, itemdecode, itempy, itemdown,
                         itemreferer, itemisurl})
        c->setChecked(false);
    itemextname->clear();
    itemextname->setEnabled(false);
    itemlen->setValue(0);
    // With no old name remembered, userparasave takes the typed name as the stored one.
    m_itemold.clear();
    m_itemloading = false;
    btn_paradel->setEnabled(false);
    btn_parasave->setEnabled(false);
    if (m_rule.current())
        changed();
}

// Keeps the options consistent: an item whose content is a file address can't also contain files,
// be rewritten or be turned into pinyin. Ticking itemisurl clears those three and opens the
// extension and separator fields; ticking itemdown or itemfake clears itemisurl. Also called while
// an item loads, when it adjusts the controls without marking an edit.
void TFrm_pz_cj::itemoptionClick(QCheckBox *box)
{
    if ((box == itemdown || box == itemissp) && itemdown->isChecked()) {
        itemisurl->setChecked(false);
        itemextname->setEnabled(false);
    } else if (box == itemisurl) {
        const bool on = itemisurl->isChecked();
        if (on) {
            itemdown->setChecked(false);
            itemfake->setChecked(false);
            itempy->setChecked(false);
        }
        itemextname->setEnabled(on);
        itemsplitcode->setEnabled(on);
    } else if (box == itemfake && itemfake->isChecked()) {
        itemisurl->setChecked(false);
        itemextname->setEnabled(false);
    }
    if (!m_itemloading) {
        btn_parasave->setEnabled(true);
        changed();
    }
}

// Loads the selected item into the editor: first every control is enabled, then the stored values
// are set in order, and last the locks are applied. The order of the set calls matters, as each
// one runs the rules of itemoptionClick: with itemdown and itemisurl both stored as on, itemisurl
// comes later and unticks itemdown.
void TFrm_pz_cj::userparalistClick()
{
    QListWidgetItem *row = userparalist->currentItem();
    if (!row)
        return;
    m_itemloading = true;
    // The item shown before may have been a built-in one with locked controls, so everything is
    // opened before the locks of this item are set.
    for (QWidget *w : std::initializer_list<QWidget *>{itemname, itemrule, TB5, itemglobal, itemfake, itemissp,
                                                      itemtrim, itemnull, itemdecode, itempy, itemdown, itemreferer,
                                                      itemisurl, itemlen})
        w->setEnabled(true);
    for (QAbstractButton *b : itemcharcase->buttons())
        b->setEnabled(true);
    const QString name = row->text();
    // Remembers the name the item is stored under, so that userparasave can find its sections
    // after a rename.
    m_itemold = name;
    itemname->setText(name);
    itemrule->setPlainText(to_lf(section_get(name, col(QStringLiteral("userpararule")))));
    const QStringList f = itemflags_fields(section_get(name, col(QStringLiteral("userparaflag"))));
    // A list of fewer than four fields counts as empty. Three fields give n = 0, and all check
    // boxes come out unticked.
    const int n = f.size() < 4 ? 0 : int(f.size());
    // An option is read only if the list has at least the needed number of fields, which also
    // guards the index. The need can exceed the position by more than one: itemtrim sits at index
    // 7 but asks for nine fields, so a list of eight leaves it off.
    auto set = [this, &f, n](QCheckBox *c, int i, int need) {
        c->setChecked(n >= need && flagbool(f[i]));
        itemoptionClick(c);
    };
    set(itemglobal, 0, 4);
    set(itemdown, 1, 4);
    set(itemisurl, 2, 4);
    cleanupCombos_fill();
    // Chooses an entry by text, ignoring case, and leaves the box without a selection if the
    // stored group isn't in the list. The boxes must have been refilled before this.
    auto pick = [](QComboBox *c, const QString &v) {
        int at = -1;
        for (int i = 0; i < c->count(); ++i)
            if (c->itemText(i).compare(v, Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        c->setCurrentIndex(at);
    };
    pick(itemglz, n >= 4 ? f[3] : QString());
    if (n < 4)
        itemglz->setCurrentIndex(-1);
    set(itemfake, 4, 5);
    itemextname->setText(n >= 6 ? f[5] : QString());
    set(itemissp, 6, 7);
    set(itemtrim, 7, 9);
    set(itemnull, 8, 9);
    set(itemdecode, 9, 10);
    if (n >= 11)
        itemsplitcode->setText(itemflags_splitcode(f[10]));
    set(itemreferer, 11, 12);
    // Text that isn't a number gives 0, which keeps the whole result. Stored numbers are forced
    // into the range of the box: -5 becomes 0 and 20000000 becomes 9999999.
    itemlen->setValue(n >= 13 ? qBound(0, f[12].trimmed().toInt(), 9999999) : 0);
    set(itempy, 13, 14);
    // The group returns null for an id it doesn't have, so a stored 7, say, falls back to the
    // first button, which leaves the case as it is.
    const int cs = n >= 15 ? f[14].trimmed().toInt() : 0;
    (itemcharcase->button(cs) ? itemcharcase->button(cs) : itemcharcase->button(0))->setChecked(true);
    if (n >= 16)
        pick(itemhzl, f[15]);
    else
        itemhzl->setCurrentIndex(-1);
    // Settles the file address option once all boxes are loaded. The pinyin box is set after
    // itemisurl and its own click rule clears nothing, so a stored conflict between the two is
    // resolved here.
    if (itemisurl->isChecked()) {
        itempy->setChecked(false);
    } else {
        itemextname->setEnabled(false);
        itemsplitcode->setEnabled(false);
    }
    // Locks of the fixed items.
    const QString title = itemnames[0], body = itemnames[1], pic = itemnames[2], url = itemnames[3];
    if (fixeditem(name))
        itemname->setEnabled(false);
    if (name == url || name == pic)
        itemglobal->setEnabled(false);
    // Of the built-in items only the body may run over several pages; items the user added may do
    // so as well.
    itemissp->setEnabled(name == body || !fixeditem(name));
    if (name == url)
        for (QWidget *w : std::initializer_list<QWidget *>{itemrule, TB5, itempy, itemfake, itemissp})
            w->setEnabled(false);
    Q_UNUSED(title);
    m_itemloading = false;
    // A stored extension with a refused character is refused as typed.
    itemextnameCheck();
    btn_parasave->setEnabled(true);
}

// Adds an item under the first free number: with 数据项1 and 数据项3 in the list it becomes 数据项2. Only
// the list row is made here; the rule row gets the item when userparasave writes it.
void TFrm_pz_cj::paraadd()
{
    userparalist_init();
    int i = 1;
    while (rowof(userparalist, QStringLiteral("数据项%1").arg(i)) >= 0)
        ++i;
    auto *it = new QListWidgetItem(QStringLiteral("数据项%1").arg(i), userparalist);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    // Hides the row change from the currentRowChanged handler, so that the explicit call below
    // loads the item just once.
    m_itemloading = true;
    userparalist->setCurrentItem(it);
    m_itemloading = false;
    userparalistClick();
}

// Deletes the checked items except the built-in ones. The rule and flag lists are edited as local
// copies and set back together with the remaining names, so the three columns keep describing the
// same items.
void TFrm_pz_cj::paradel()
{
    QString rules = col(QStringLiteral("userpararule"));
    QString flags = col(QStringLiteral("userparaflag"));
    int deleted = 0;
    // Runs from the end, because taking a row out shifts only the rows after it and the indexes
    // still to visit stay valid.
    for (int i = userparalist->count() - 1; i >= 0; --i) {
        QListWidgetItem *it = userparalist->item(i);
        if (it->checkState() != Qt::Checked || fixeditem(it->text()))
            continue;
        rules = section_remove(it->text(), rules);
        flags = section_remove(it->text(), flags);
        // takeItem hands ownership to the caller, so the row has to be deleted here. Its text was
        // needed for both section lists, so this comes last.
        delete userparalist->takeItem(i);
        ++deleted;
    }
    if (m_rule.current()) {
        QStringList names;
        for (int i = 0; i < userparalist->count(); ++i)
            names << userparalist->item(i)->text();
        setcol(QStringLiteral("userpararule"), trim32(rules));
        setcol(QStringLiteral("userparaflag"), trim32(flags));
        setcol(QStringLiteral("userparaname"), names.join(QStringLiteral("\r\n")));
        post();
    }
    if (deleted == 0)
        msgbox(QStringLiteral("没有勾选要删除的采集项；缩略图、标题、正文、文章网址等项不能删除"));
    else
        userparalist_init();
    changed();
    Btn_do->setFocus();
}

// Stores the selected item: it checks the name, collects the options, checks the rule, writes the
// three columns and finally looks whether a page uses the item. Each complaint made here sets
// m_savewhy and clears m_saveok for the caller; this method never sets m_saveok back to true.
void TFrm_pz_cj::userparasave()
{
    QListWidgetItem *row = userparalist->currentItem();
    if (!row)
        return;
    const QString name = trim32(itemname->text());
    itemname->setText(name);
    if (name.isEmpty()) {
        msgbox(m_savewhy = QStringLiteral("采集项名称不能为空"));
        m_saveok = false;
        return;
    }
    // The item's own row is left out, so a change of letter case alone, such as abc to ABC, isn't
    // taken for a duplicate.
    if (rowof(userparalist, name, userparalist->row(row)) >= 0) {
        msgbox(m_savewhy = QStringLiteral("采集项名称重复，请修改"));
        m_saveok = false;
        return;
    }
    // The list shows the new name before the rule is checked. If the rule is then refused,
    // m_itemold still holds the stored name and the next save replaces the right section.
    row->setText(name);
    const QString old = m_itemold.isEmpty() ? name : m_itemold;
    TRParaItem options;
    options.isglobal = itemglobal->isChecked();
    options.isdown = itemdown->isChecked();
    options.isurl = itemisurl->isChecked();
    options.zlgroup = itemglz->currentIndex() < 0 ? QString() : itemglz->currentText();
    options.isfake = itemfake->isChecked();
    options.extname = extension(itemextname->text());
    options.issp = itemissp->isChecked();
    options.istotrim = itemtrim->isChecked();
    options.isnonull = itemnull->isChecked();
    options.isdecode = itemdecode->isChecked();
    options.splitcode = itemsplitcode->text();
    options.noreferer = itemreferer->isChecked();
    options.cutlen = itemlen->value();
    options.istopy = itempy->isChecked();
    // checkedId is -1 when no button is checked; this turns it into 0, the first button.
    options.charcase = qMax(0, itemcharcase->checkedId());
    options.hzlgroup = itemhzl->currentIndex() < 0 ? QString() : itemhzl->currentText();
    const QString rule = to_crlf(memo_plain(itemrule));
    TPosMsg p = template_check(rule, 0);
    // A rule that passes the template check may still not contain a <@...@> marker, and is refused
    // with the marker as the selected place.
    if (p.X <= 0)
        blockmarker(rule, &p.X, &p.Y);
    if (p.X > 0) {
        msgbox(m_savewhy = QStringLiteral("数据项采集规则标记使用错误，请修改") + p.Msg);
        // The fault was found in the text with CRLF line ends, while the memo counts a line end as
        // one character. For "ab", a line end and "cd<@x@>", X is 7; the six characters before it
        // shrink to five, so the memo position becomes 6.
        select_fault(itemrule, TPosMsg{int(to_lf(rule.left(p.X - 1)).size()) + 1, p.Y, p.Msg});
        m_saveok = false;
        return;
    }
    if (m_rule.current()) {
        QStringList names;
        for (int i = 0; i < userparalist->count(); ++i)
            names << userparalist->item(i)->text();
        // The section is looked up by the old name and written under the new one, in both lists.
        // The names are taken from the list widget, which already shows the new name.
        setcol(QStringLiteral("userpararule"), replaced(col(QStringLiteral("userpararule")), old, name, rule));
        setcol(QStringLiteral("userparaflag"),
               replaced(col(QStringLiteral("userparaflag")), old, name, itemflags_write(options)));
        setcol(QStringLiteral("userparaname"), names.join(QStringLiteral("\r\n")));
        // A refused write keeps the item's old name as the stored one, for the next save.
        if (!post())
            return;
        m_itemold = name;
    }
    // An item without a rule needs no page, so the check below is skipped for it.
    if (is_blank(rule))
        return;
    QString items = col(QStringLiteral("pagesitem"));
    // Takes the markers out, so that the lines left over are the item names linked to the pages.
    // The option lets a marker span several lines.
    items.remove(QRegularExpression(QStringLiteral("<@.*?@>"), QRegularExpression::DotMatchesEverythingOption));
    for (const QString &line : text_lines(items))
        if (trim32(line).compare(name, Qt::CaseInsensitive) == 0)
            return;
    // When a rule row is current the item has already been written by now. m_saveok is cleared all
    // the same, because the item still has to be linked to a page, and the user is taken to where
    // that is done.
    msgbox(m_savewhy = QStringLiteral("“") + name + QStringLiteral("”尚未关联采集页，请前往设置"));
    // The tab is addressed by a fixed index, unlike in jumpToCleanup, which searches for it; a new
    // tab order has to be followed here.
    PageControl1->setCurrentIndex(3);
    // MatchFixedString ignores case by default, in line with the comparison of names above.
    const QList<QListWidgetItem *> hits = Litems->findItems(name, Qt::MatchFixedString);
    if (!hits.isEmpty())
        Litems->setCurrentItem(hits.first());
    Litems->setFocus();
    m_saveok = false;
}
