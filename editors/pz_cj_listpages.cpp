// The collection rule editor's multi-level list pages: further list levels between the
// main list page and the articles, kept as a JSON array in the working mlistpages text
// and stored with the rule's configs.
#include "core/cleanuptags.h"
#include "core/json.h"
#include "core/msg.h"
#include "core/tags.h"
#include "core/text.h"
#include "editors/help.h"
#include "editors/pz_cj.h"
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Base text for page names. listpages_init shows it for an element that has no name key, and
// listpageadd puts a number behind it to make a new name.
const QString newpage = QStringLiteral("新列表页");

// False for empty text, for text that does not parse and for JSON that is not an array. The
// writers then start from an empty array, and the readers go on without elements.
bool parse_pages(const QString &text, JsonValue &out)
{
    return !text.isEmpty() && json_parse(text, out) && out.isArray();
}

// The array with element i replaced by v (appended when i is past the end).
JsonValue with_element(const JsonValue &a, qsizetype i, const JsonValue &v)
{
    // The copy is built in order, so the other elements keep their indexes. With [A, B] and i = 1
    // the result is [A, v]; with i = 2 the loop matches nothing and the result is [A, B, v]. An
    // index further past the end also appends just once, without filling the gap.
    JsonValue out = JsonValue::array();
    for (qsizetype k = 0; k < a.size(); ++k)
        out.append(k == i ? v : a.at(k));
    if (i >= a.size())
        out.append(v);
    return out;
}

// The elements behind i move down by one. An index past the end matches nothing and gives back a
// full copy.
JsonValue without_element(const JsonValue &a, qsizetype i)
{
    JsonValue out = JsonValue::array();
    for (qsizetype k = 0; k < a.size(); ++k)
        if (k != i)
            out.append(a.at(k));
    return out;
}

} // namespace

// Builds the tab and wires it to the page methods. Row i of Llistpages stands for element i of the
// array in m_mlistpages; the fields on the right hold one page at a time, the one in m_listrow.
// m_listloading is raised while code fills the widgets, so that their change signals are not taken
// for typing.
QWidget *TFrm_pz_cj::buildListpages()
{
    auto *tab = new QWidget;
    auto *h = new QHBoxLayout(tab);
    auto *left = new QVBoxLayout;
    auto *bar = new QHBoxLayout;
    btn_listpageadd = new QToolButton(tab);
    btn_listpageadd->setObjectName(QStringLiteral("btn_listpageadd"));
    btn_listpageadd->setText(QStringLiteral("+"));
    btn_listpageadd->setToolTip(QStringLiteral("增加列表页"));
    btn_listpagedel = new QToolButton(tab);
    btn_listpagedel->setObjectName(QStringLiteral("btn_listpagedel"));
    btn_listpagedel->setText(QStringLiteral("-"));
    btn_listpagedel->setToolTip(QStringLiteral("删除列表页"));
    bar->addWidget(btn_listpageadd);
    bar->addWidget(btn_listpagedel);
    bar->addStretch(1);
    left->addLayout(bar);
    Llistpages = new QListWidget(tab);
    Llistpages->setObjectName(QStringLiteral("Llistpages"));
    Llistpages->setMaximumWidth(180);
    left->addWidget(Llistpages, 1);
    h->addLayout(left);

    auto *g = new QGridLayout;
    h->addLayout(g, 1);
    g->addWidget(new QLabel(QStringLiteral("页面名称"), tab), 0, 0);
    Mlistname = new QLineEdit(tab);
    Mlistname->setObjectName(QStringLiteral("Mlistname"));
    Mlistname->setMaxLength(20);
    Mlistname->setToolTip(QStringLiteral("输入易于记忆识别的页面名称"));
    g->addWidget(Mlistname, 0, 1);
    btn_listpagesave = new QPushButton(QStringLiteral("保存"), tab);
    btn_listpagesave->setObjectName(QStringLiteral("btn_listpagesave"));
    g->addWidget(btn_listpagesave, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("采集顺序"), tab), 1, 0);
    auto *sorts = new QHBoxLayout;
    Mlistsort = new QButtonGroup(tab);
    Mlistsort->setObjectName(QStringLiteral("Mlistsort"));
    const QStringList captions = {QStringLiteral("自下向上"), QStringLiteral("自上向下"), QStringLiteral("随机乱序")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(captions[i], tab);
        // The button id 0, 1 or 2 is the number stored as the page's sort, so the order of the
        // captions must stay as it is or stored pages change their meaning.
        Mlistsort->addButton(r, i);
        sorts->addWidget(r);
    }
    Mlistsort->button(0)->setChecked(true);
    auto *numrow = new QHBoxLayout;
    numrow->addWidget(new QLabel(QStringLiteral("采集条目数量:"), tab));
    Mlistnum = new QSpinBox(tab);
    Mlistnum->setObjectName(QStringLiteral("Mlistnum"));
    // The spin box also clamps a loaded value: a stored num of 100000 would be shown as 99999 and
    // written back so by the next store.
    Mlistnum->setRange(0, 99999);
    numrow->addWidget(Mlistnum);
    numrow->addWidget(new QLabel(QStringLiteral("(0为全部)"), tab));
    sorts->addStretch(1);
    sorts->addLayout(numrow);
    g->addLayout(sorts, 1, 1, 1, 2);
    // Each call fills two grid rows, the caption with its buttons in row and the memo in row + 1,
    // which is why the calls below step by two. The memo and the tool button are passed as
    // references to pointers, so the members are set here.
    auto field = [&](int row, const QString &caption, QPlainTextEdit *&m, const QString &name, bool oneline,
                     QToolButton *&tb, const QString &tbname, const QString &face, const QString &test) {
        auto *fh = new QHBoxLayout;
        fh->addWidget(new QLabel(caption, tab));
        const QString helpname = name == QLatin1String("MRange")    ? QStringLiteral("Imgbtn_Mrange")
                                 : name == QLatin1String("Mlistfx") ? QStringLiteral("Imgbtn_Mlistfx")
                                                                    : QStringLiteral("Imgbtn_Mlisturl");
        auto *hb = newhelpbutton(helpname, tab, [this](const QString &w) { showHelp(w); });
        fh->addWidget(hb);
        fh->addStretch(1);
        tb = new QToolButton(tab);
        tb->setObjectName(tbname);
        tb->setText(face);
        tb->setPopupMode(QToolButton::MenuButtonPopup);
        fh->addWidget(tb);
        fh->addWidget(testButton(test, tab));
        g->addLayout(fh, row, 0, 1, 3);
        m = cj_memo(name, tab, oneline);
        g->addWidget(m, row + 1, 0, 1, 3);
    };
    field(2, QStringLiteral("列表区域规则"), MRange, QStringLiteral("MRange"), false, btn_MRange,
          QStringLiteral("btn_MRange"), QStringLiteral("区域标记"), QStringLiteral("btn_TestMrange"));
    field(4, QStringLiteral("列表分析规则 *"), Mlistfx, QStringLiteral("Mlistfx"), false, btn_listfx,
          QStringLiteral("btn_listfx"), QStringLiteral("页面地址"), QStringLiteral("btn_TestMlistfx"));
    field(6, QStringLiteral("网址合成"), Mlisturl, QStringLiteral("Mlisturl"), true, btn_listurl,
          QStringLiteral("btn_listurl"), QStringLiteral("页面地址"), QStringLiteral("btn_TestMlisturl"));

    // Marks the shown page as changed. m_listedited is what makes LlistpagesClick store the page
    // before another one is shown; with no page shown (m_listrow is -1) there is nothing to store,
    // so it stays down.
    auto edited = [this] {
        if (m_listloading)
            return;
        if (m_listrow >= 0)
            m_listedited = true;
        btn_listpagesave->setEnabled(true);
        changed();
    };
    connect(Llistpages, &QListWidget::itemClicked, this, [this] { LlistpagesClick(); });
    // Covers selection by keyboard. The flag keeps out the row changes the code makes itself, such
    // as clearing the list or putting a refused selection back.
    connect(Llistpages, &QListWidget::currentRowChanged, this, [this] {
        if (!m_listloading)
            LlistpagesClick();
    });
    connect(btn_listpageadd, &QToolButton::clicked, this, &TFrm_pz_cj::listpageadd);
    connect(btn_listpagedel, &QToolButton::clicked, this, &TFrm_pz_cj::listpagedel);
    connect(btn_listpagesave, &QPushButton::clicked, this, [this] {
        // listpages_save returns nothing, so its outcome is read from m_saveok, which
        // pagename_accepted clears when it refuses a name. Without a selected row no store takes
        // place and the rule is not marked as changed.
        const bool selected = Llistpages->currentItem() != nullptr;
        listpages_save();
        if (selected && m_saveok) {
            changed();
            Btn_do->setFocus();
        }
    });
    // textEdited comes from the user's input and not from setText or clear, so loading a page does
    // not get here and the clear below does not call this handler again.
    connect(Mlistname, &QLineEdit::textEdited, this, [this, edited] {
        edit_droplinebreaks(Mlistname);
        if (keyword_any(Mlistname->text(), QStringLiteral("< > = [ ] / @ % ' \""))) {
            msgbox(QStringLiteral("名称不能含有“< > [ ] = / @ % ' ") + QLatin1Char('"') + QStringLiteral("”等符号"));
            Mlistname->clear();
            Mlistname->setFocus();
        }
        edited();
    });
    // valueChanged is also sent by the setValue in LlistpagesClick; the loading test inside edited
    // filters that out.
    connect(Mlistnum, &QSpinBox::valueChanged, this, edited);
    connect(Mlistsort, &QButtonGroup::idClicked, this, edited);
    for (QPlainTextEdit *m : {MRange, Mlistfx, Mlisturl}) {
        connect(m, &QPlainTextEdit::textChanged, this, [this, m, edited] {
            // textChanged is sent for setPlainText and clear too. The loading flag and the focus
            // test leave the changes made while the cursor is in the memo.
            if (m_listloading || !m->hasFocus())
                return;
            m_listreset = true;
            edited();
        });
        m->installEventFilter(this);
    }
    return tab;
}

// Rebuilds the list from m_mlistpages and leaves no page selected. Fields not stored yet are
// dropped, so a caller that wants to keep them has to run listpage_store first, as listpageadd
// does.
void TFrm_pz_cj::listpages_init()
{
    m_listloading = true;
    Llistpages->clear();
    for (QPlainTextEdit *m : {MRange, Mlistfx, Mlisturl})
        m->clear();
    Mlistname->clear();
    JsonValue a;
    if (parse_pages(m_mlistpages, a))
        for (qsizetype i = 0; i < a.size(); ++i) {
            // The fallback is for a missing key; a name that is present but empty is shown as it
            // is.
            const QString n = a.at(i).contains(QStringLiteral("name")) ? json_text(a.at(i), QStringLiteral("name"))
                                                                      : newpage;
            Llistpages->addItem(n);
        }
    m_listloading = false;
    // The old index must not survive the rebuild: together with a raised m_listedited it would
    // make the next LlistpagesClick write the emptied fields into that page.
    m_listrow = -1;
    m_listedited = false;
    btn_listpagedel->setEnabled(false);
    btn_listpagesave->setEnabled(false);
}

// Shows the selected page, after storing the one being left if it was edited. Both list signals
// lead here, so one mouse click can call it twice; the second call finds the row already shown.
void TFrm_pz_cj::LlistpagesClick()
{
    const int row = Llistpages->currentRow();
    if (row < 0)
        return;
    if (m_listedited && row == m_listrow)
        return; // shown already, with its changes
    // The page left keeps what was typed into it; a refused name keeps it shown.
    if (m_listedited && m_listrow >= 0 && m_listrow < Llistpages->count() && !listpage_store(m_listrow)) {
        // Puts the selection back on the refused page. The flag keeps currentRowChanged from
        // calling this method again while it is still running.
        m_listloading = true;
        Llistpages->setCurrentRow(m_listrow);
        m_listloading = false;
        return;
    }
    m_listloading = true;
    // The name is taken from the list row and not from the array, so a page without a name key
    // shows its fallback in the box as well.
    Mlistname->setText(Llistpages->item(row)->text());
    JsonValue a, e;
    if (parse_pages(m_mlistpages, a) && row < a.size())
        e = a.at(row);
    // A stored number without a button, such as 7, gives a null pointer from the group; the first
    // button is checked instead, and the next store writes 0.
    const int sort = json_int(e, QStringLiteral("sort"));
    (Mlistsort->button(sort) ? Mlistsort->button(sort) : Mlistsort->button(0))->setChecked(true);
    Mlistnum->setValue(json_int(e, QStringLiteral("num")));
    // The memos are filled with LF line ends; listpage_store turns them back to CRLF when it
    // writes.
    MRange->setPlainText(to_lf(json_text(e, QStringLiteral("range"))));
    Mlistfx->setPlainText(to_lf(json_text(e, QStringLiteral("fx"))));
    Mlisturl->setPlainText(to_lf(json_text(e, QStringLiteral("url"))));
    m_listloading = false;
    m_listrow = row;
    m_listedited = false;
    // Deletion is offered for the last page alone, so the levels before it keep their places in
    // the chain.
    btn_listpagedel->setEnabled(row == Llistpages->count() - 1);
    btn_listpagesave->setEnabled(true);
}

void TFrm_pz_cj::listpages_save()
{
    listpage_store(Llistpages->currentRow());
}

// Writes the fields into element row of m_mlistpages. It returns false and changes neither text
// nor list when the row is out of range, which gives no message, or when the name is refused,
// which does.
bool TFrm_pz_cj::listpage_store(int row)
{
    if (row < 0 || row >= Llistpages->count())
        return false;
    const QString typed = Mlistname->text();
    if (!pagename_accepted(trim32(typed), Llistpages, row))
        return false;
    JsonValue a;
    if (!parse_pages(m_mlistpages, a))
        a = JsonValue::array();
    // Starting from the stored element keeps any keys beyond the six set below.
    JsonValue e = row < a.size() ? a.at(row) : JsonValue::object();
    Llistpages->item(row)->setText(typed);
    e.set(QStringLiteral("name"), JsonValue::string(typed));
    // checkedId is -1 when no button is checked, which is stored as 0.
    e.set(QStringLiteral("sort"), JsonValue::number(qint64(qMax(0, Mlistsort->checkedId()))));
    e.set(QStringLiteral("num"), JsonValue::number(qint64(Mlistnum->value())));
    e.set(QStringLiteral("range"), JsonValue::string(to_crlf(memo_plain(MRange))));
    e.set(QStringLiteral("fx"), JsonValue::string(to_crlf(memo_plain(Mlistfx))));
    e.set(QStringLiteral("url"), JsonValue::string(to_crlf(memo_plain(Mlisturl))));
    m_mlistpages = json_write(with_element(a, row < a.size() ? row : a.size(), e));
    m_listedited = false;
    // Both buttons stay off until LlistpagesClick runs again or, for the save button, until a
    // field is edited.
    btn_listpagedel->setEnabled(false);
    btn_listpagesave->setEnabled(false);
    return true;
}

void TFrm_pz_cj::listpageadd()
{
    // The page shown is stored first; a refused name keeps it shown with what was typed
    // into it, and no page is added meanwhile.
    if (Llistpages->currentRow() >= 0 && !listpage_store(Llistpages->currentRow()))
        return;
    // This also resets m_listrow and m_listedited, so the LlistpagesClick at the end does not
    // store the old fields again.
    listpages_init();
    int n = 1;
    // Takes the lowest free number: with 1 and 3 in use the new page gets 2. MatchFixedString
    // compares without regard to case.
    while (!Llistpages->findItems(newpage + QString::number(n), Qt::MatchFixedString).isEmpty())
        ++n;
    const QString name = newpage + QString::number(n);
    JsonValue a;
    if (!parse_pages(m_mlistpages, a))
        a = JsonValue::array();
    JsonValue e;
    // sort and num are absent until the first listpage_store writes them.
    json_parse(QStringLiteral("{\"name\":\"\",\"range\":\"\",\"fx\":\"\",\"url\":\"\"}"), e);
    e.set(QStringLiteral("name"), JsonValue::string(name));
    a.append(e);
    m_mlistpages = json_write(a);
    // The array was written before this point because LlistpagesClick reads the new element from
    // it. The row is selected under the flag, so the page is loaded once, by the explicit call.
    m_listloading = true;
    Llistpages->addItem(name);
    Llistpages->setCurrentRow(Llistpages->count() - 1);
    m_listloading = false;
    LlistpagesClick();
    changed();
}

void TFrm_pz_cj::listpagedel()
{
    const int row = Llistpages->currentRow();
    if (row < 0) {
        msgbox(QStringLiteral("没有选择要删除的页面"));
        return;
    }
    JsonValue a;
    // The last row has no element behind it, so taking it out leaves the other indexes valid.
    if (row == Llistpages->count() - 1 && parse_pages(m_mlistpages, a)) {
        if (row < a.size())
            m_mlistpages = json_write(without_element(a, row));
        // takeItem hands the item over to the caller, who has to delete it.
        delete Llistpages->takeItem(row);
    }
    listpages_init();
    changed();
    Btn_do->setFocus();
}
