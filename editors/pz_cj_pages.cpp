// The collection rule editor's collection pages: the chain of pages an article is read
// from, the items collected on each, and the next-page rule and composition of each.
#include "core/article.h"
#include "core/msg.h"
#include "core/records.h"
#include "core/tags.h"
#include "core/text.h"
#include "editors/pz_cj.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The texts in list order. Joined with CRLF they are the form in which the pagesitem and pagesname
// columns are written.
QStringList rows(const QListWidget *l)
{
    QStringList r;
    for (int i = 0; i < l->count(); ++i)
        r << l->item(i)->text();
    return r;
}

QToolButton *tool(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

// Block replacement as the item and page columns store it: trimmed.
QString replaced(const QString &text, const QString &oldname, const QString &newname, const QString &value)
{
    return trim32(section_replace(text, oldname, newname, value));
}

} // namespace

// Builds the tab and wires it. A page is known by its name: the pagesname column lists the names
// in order, and pagesitem, pagesrule and pagesurl each hold a block per page under that name.
// LpagesClick loads the blocks of the selected page into the form and pagessave writes them back,
// so a rename has to reach four columns.
QWidget *TFrm_pz_cj::buildPages()
{
    auto *tab = new QWidget;
    auto *l = new QGridLayout(tab);
    auto *bar = new QHBoxLayout;
    btn_pagesadd = tool(QStringLiteral("btn_pagesadd"), QStringLiteral("+"), QStringLiteral("增加采集页"), tab);
    btn_pagesdel = tool(QStringLiteral("btn_pagesdel"), QStringLiteral("-"), QStringLiteral("删除采集页"), tab);
    bar->addWidget(btn_pagesadd);
    bar->addWidget(btn_pagesdel);
    bar->addStretch(1);
    auto *help = tool(QStringLiteral("Imagepages"), QStringLiteral("?"), QString(), tab);
    connect(help, &QToolButton::clicked, this, [this] { showHelp(QStringLiteral("Imagepages")); });
    bar->addWidget(help);
    l->addLayout(bar, 0, 0);
    Lpages = new QListWidget(tab);
    Lpages->setObjectName(QStringLiteral("Lpages"));
    Lpages->setMaximumWidth(200);
    l->addWidget(Lpages, 1, 0, 7, 1);
    btn_pagessave = new QPushButton(QStringLiteral("保存"), tab);
    btn_pagessave->setObjectName(QStringLiteral("btn_pagessave"));
    l->addWidget(btn_pagessave, 8, 0);

    auto *nh = new QHBoxLayout;
    nh->addWidget(new QLabel(QStringLiteral("页面名称:"), tab));
    pagesname = new QLineEdit(tab);
    pagesname->setObjectName(QStringLiteral("pagesname"));
    // No length limit in the box: a name too long is refused with its message when saved.
    nh->addWidget(pagesname, 1);
    l->addLayout(nh, 0, 1, 1, 3);
    l->addWidget(new QLabel(QStringLiteral("本页采集数据项"), tab), 1, 1);
    l->addWidget(new QLabel(QStringLiteral("待选数据项"), tab), 1, 3);
    Lpageitems = new QListWidget(tab);
    Lpageitems->setObjectName(QStringLiteral("Lpageitems"));
    Litems = new QListWidget(tab);
    Litems->setObjectName(QStringLiteral("Litems"));
    l->addWidget(Lpageitems, 2, 1);
    l->addWidget(Litems, 2, 3);
    auto *mid = new QVBoxLayout;
    btn_pages2L = tool(QStringLiteral("btn_pages2L"), QStringLiteral("<"), QStringLiteral("选取在本页面中进行采集的数据项"), tab);
    btn_pages2R = tool(QStringLiteral("btn_pages2R"), QStringLiteral(">"), QStringLiteral("取消该数据项，它不在本页里采集"), tab);
    mid->addStretch(1);
    mid->addWidget(btn_pages2L);
    mid->addWidget(btn_pages2R);
    mid->addStretch(1);
    l->addLayout(mid, 2, 2);
    // Lays out one caption row with its tool button and test button. tb is a reference to a
    // pointer, so the call sets the member.
    auto header = [&](int row, const QString &caption, QToolButton *&tb, const QString &tbname, const QString &face,
                      const QString &test) {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(caption, tab));
        h->addStretch(1);
        tb = tool(tbname, face, QString(), tab);
        tb->setPopupMode(QToolButton::MenuButtonPopup);
        h->addWidget(tb);
        h->addWidget(testButton(test, tab));
        l->addLayout(h, row, 1, 1, 3);
    };
    header(3, QStringLiteral("下级页面网址规则:"), TB11, QStringLiteral("TB11"), QStringLiteral("页面地址"),
           QStringLiteral("TB11_1"));
    pagesrule = new QPlainTextEdit(tab);
    pagesrule->setObjectName(QStringLiteral("pagesrule"));
    pagesrule->setLineWrapMode(QPlainTextEdit::NoWrap);
    l->addWidget(pagesrule, 4, 1, 1, 3);
    header(5, QStringLiteral("下级页面网址合成:"), TB12, QStringLiteral("TB12"), QStringLiteral("页面地址"),
           QStringLiteral("TB12_1"));
    pagesurl = new QLineEdit(tab);
    pagesurl->setObjectName(QStringLiteral("pagesurl"));
    l->addWidget(pagesurl, 6, 1, 1, 3);
    l->setRowStretch(2, 2);
    l->setRowStretch(4, 1);

    // A page reached with the keyboard is shown as a clicked one: the editor must never show
    // another page than the one selected, whose name and blocks its save writes.
    connect(Lpages, &QListWidget::itemClicked, this, [this] { LpagesClick(); });
    // Clearing the list also sends this signal; LpagesClick then finds no current item and
    // returns.
    connect(Lpages, &QListWidget::currentRowChanged, this, [this] { LpagesClick(); });
    connect(btn_pagessave, &QPushButton::clicked, this, [this] {
        pagessave();
        // A refused write leaves the edits pending: 保存 stays for the next try.
        if (m_rule.editing())
            return;
        btn_pagessave->setEnabled(false);
        changed();
        Btn_do->setFocus();
    });
    connect(btn_pagesadd, &QToolButton::clicked, this, &TFrm_pz_cj::pagesadd);
    connect(btn_pagesdel, &QToolButton::clicked, this, &TFrm_pz_cj::pagesdel);
    connect(btn_pages2L, &QToolButton::clicked, this, [this] { pagesmove(true); });
    connect(btn_pages2R, &QToolButton::clicked, this, [this] { pagesmove(false); });
    // Saving needs a selected page, since pagessave takes its target from the current row.
    auto typed = [this] { btn_pagessave->setEnabled(Lpages->currentItem() != nullptr); };
    // A page name names its blocks in three columns: the characters of the block markers and
    // tags are refused as they are typed or pasted.
    connect(pagesname, &QLineEdit::textEdited, this, [this, typed] {
        edit_droplinebreaks(pagesname);
        refuseChars(pagesname, QStringLiteral("< > = [ ] / @ % '"),
                    QStringLiteral("名称不能含有“< > [ ] = / @ % ' ”等符号"));
        typed();
    });
    connect(pagesurl, &QLineEdit::textEdited, this, typed);
    // textChanged is sent for changes made by code as well; the focus test lets the save button
    // react to the user's typing.
    connect(pagesrule, &QPlainTextEdit::textChanged, this, [this, typed] {
        if (pagesrule->hasFocus())
            typed();
    });
    pagesrule->installEventFilter(this);
    pagesurl->installEventFilter(this);
    // Opening this tab reads the columns of the current rule afresh and shows the first page.
    // Other tabs, and an editor without a current rule, are passed over.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this, tab](int i) {
        if (PageControl1->widget(i) != tab || !m_rule.current())
            return;
        pages_init();
        if (Lpages->count() > 0) {
            Lpages->setCurrentRow(0);
            LpagesClick();
        }
    });
    return tab;
}

// The items that can still be put on a page: the names in userparaname without itemnames[3] and
// without those already placed. The whole pagesitem column is searched, not one page's block, so
// an item placed on one page is not offered on another. With A, B and C defined and A placed on
// the first page, B and C are left.
QStringList TFrm_pz_cj::pages_candidates() const
{
    QString onpages = col(QStringLiteral("pagesitem"));
    // Takes the block markers out so that the item names remain as lines. The match is non-greedy:
    // a greedy one would run from the first marker's start to the last marker's end and swallow
    // the names between them, and those items would be offered again.
    onpages.remove(QRegularExpression(QStringLiteral("<@.*?@>"), QRegularExpression::DotMatchesEverythingOption));
    const QStringList taken = text_lines(onpages);
    QStringList out;
    for (const QString &n : text_lines(trim32(col(QStringLiteral("userparaname")))))
        if (n != itemnames[3] && !taken.contains(n))
            out << n;
    return out;
}

// Reloads the page list and the candidates from the columns and empties the form, with no page
// selected. A page added but not saved yet is not in the columns and disappears here.
void TFrm_pz_cj::pages_init()
{
    Lpages->clear();
    Lpages->addItems(text_lines(trim32(col(QStringLiteral("pagesname")))));
    Litems->clear();
    Litems->addItems(pages_candidates());
    Lpageitems->clear();
    pagesname->clear();
    {
        // Without the blocker, clearing a focused memo would send textChanged to its handler. The
        // line edits need none, as setText and clear do not send textEdited.
        const QSignalBlocker b(pagesrule);
        pagesrule->clear();
    }
    pagesurl->clear();
    // An empty value means that no page is loaded; pagessave then uses the typed name as the old
    // one too.
    m_pageold.clear();
    btn_pagesdel->setEnabled(false);
    btn_pagessave->setEnabled(false);
}

// Loads the selected page from the columns. It does not store the page that was shown before; what
// the form held is replaced.
void TFrm_pz_cj::LpagesClick()
{
    QListWidgetItem *row = Lpages->currentItem();
    if (!row)
        return;
    const QString name = row->text();
    // Keeps the name under which the blocks are stored. The box may be edited afterwards, and
    // pagessave needs this name to find the blocks it replaces.
    m_pageold = name;
    pagesname->setText(name);
    Litems->clear();
    Litems->addItems(pages_candidates());
    Lpageitems->clear();
    Lpageitems->addItems(text_lines(trim32(section_get(name, col(QStringLiteral("pagesitem"))))));
    {
        const QSignalBlocker b(pagesrule);
        // The column text gets LF line ends for the memo; pagessave makes them CRLF again.
        pagesrule->setPlainText(to_lf(section_get(name, col(QStringLiteral("pagesrule")))));
    }
    pagesurl->setText(trim32(section_get(name, col(QStringLiteral("pagesurl")))));
    for (QWidget *w : std::initializer_list<QWidget *>{pagesname, pagesrule, pagesurl, btn_pagessave})
        w->setEnabled(true);
    // Pages form a chain, each leading to the next, so the button is on for the last one alone.
    btn_pagesdel->setEnabled(Lpages->row(row) == Lpages->count() - 1);
}

// The name check for both page lists, Lpages here and Llistpages of the list pages. Callers pass
// the name trimmed, so one made of spaces arrives empty and is refused. row is the page's own row,
// which is left out of the duplicate search; otherwise saving under an unchanged name would be
// refused.
bool TFrm_pz_cj::pagename_accepted(const QString &name, const QListWidget *list, int row)
{
    // The length is counted in code points, so a character that takes two QChars counts once: 20
    // pass, 21 are refused. Duplicates are found without regard to case, so Abc is refused beside
    // abc.
    QString refused;
    if (name.isEmpty())
        refused = QStringLiteral("页面名称不能为空");
    else if (name.toUcs4().size() > 20) // characters, whatever the message says
        refused = QStringLiteral("页面名称不能超过20字节");
    else
        for (int i = 0; i < list->count(); ++i)
            if (i != row && list->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
                refused = QStringLiteral("页面名称重复，请修改");
    if (refused.isEmpty())
        return true;
    msgbox(refused);
    // Callers further up see the refusal through this flag. It is not raised again here when a
    // name is accepted.
    m_saveok = false;
    // Said again when the window cannot close for it.
    m_savewhy = refused;
    return false;
}

// Checks first and writes afterwards: a refused name or a misplaced block marker returns before
// the list or a column is touched. The blocks then move from the old name to the new one in three
// columns, the name list follows, and post stores the record.
void TFrm_pz_cj::pagessave()
{
    QListWidgetItem *row = Lpages->currentItem();
    if (!row)
        return;
    const QString name = trim32(pagesname->text());
    if (!pagename_accepted(name, Lpages, Lpages->row(row)))
        return;
    const QString rule = to_crlf(memo_plain(pagesrule));
    int at = 0, length = 0;
    // The second test runs only if the first finds nothing, so at and length belong to the rule
    // when it has a marker and to the address otherwise. The positions count from 1.
    if (blockmarker(rule, &at, &length) || blockmarker(pagesurl->text(), &at, &length)) {
        msgbox(QStringLiteral("数据项采集规则标记使用错误，请修改"));
        m_saveok = false;
        if (blockmarker(rule)) {
            pagesrule->setFocus();
            QTextCursor c = pagesrule->textCursor();
            // The position was found in CRLF text while the memo counts a line end as one
            // character, so the text before the marker is measured again with LF. If the rule
            // begins with ab and a line end and the marker follows, at is 5, the prefix has 4
            // characters, and the cursor goes to 3.
            c.setPosition(int(to_lf(rule.left(at - 1)).size()));
            c.setPosition(int(to_lf(rule.left(at - 1 + length)).size()), QTextCursor::KeepAnchor);
            pagesrule->setTextCursor(c);
        } else {
            pagesurl->setFocus();
            // The address is a single line and was searched as it stands, so the position needs no
            // conversion beyond the step from 1 to 0.
            pagesurl->setSelection(at - 1, length);
        }
        return;
    }
    // The row must carry the new name before pagesname is written, because that column is made
    // from the list's rows.
    row->setText(name);
    const QString old = m_pageold.isEmpty() ? name : m_pageold;
    if (!m_rule.current())
        return;
    // The three columns are changed with the same pair of names. If one were left out, its block
    // would stay under the old name and LpagesClick would no longer find it.
    setcol(QStringLiteral("pagesitem"),
           replaced(col(QStringLiteral("pagesitem")), old, name, trim32(rows(Lpageitems).join(QStringLiteral("\r\n")))));
    setcol(QStringLiteral("pagesrule"),
           replaced(col(QStringLiteral("pagesrule")), old, name, rule));
    setcol(QStringLiteral("pagesurl"), replaced(col(QStringLiteral("pagesurl")), old, name, trim32(pagesurl->text())));
    setcol(QStringLiteral("pagesname"), rows(Lpages).join(QStringLiteral("\r\n")));
    // A refused write keeps the page's old name as the stored one, for the next save.
    if (!post())
        return;
    m_pageold = name;
    spfrompage_init();
}

// Adds a page to the list widget without touching the columns; pagessave stores it. The list is
// reloaded first, so the number is chosen among the stored names.
void TFrm_pz_cj::pagesadd()
{
    pages_init();
    int i = 1;
    // Stops at the lowest free number: with 1 and 2 in use the page gets 3.
    while (!Lpages->findItems(QStringLiteral("新页面%1").arg(i), Qt::MatchFixedString).isEmpty())
        ++i;
    Lpages->addItem(QStringLiteral("新页面%1").arg(i));
    Lpages->setCurrentRow(Lpages->count() - 1);
    LpagesClick();
    // Not stored yet: its first save stores it under the name it has then.
    m_pageold = Lpages->currentItem()->text();
}

// Removes the last page with its blocks. A sole page is refused, as the chain needs at least one.
// An empty list passes that test and ends at the message for a missing selection.
void TFrm_pz_cj::pagesdel()
{
    if (Lpages->count() == 1) {
        msgbox(QStringLiteral("不能删除唯一的页面"));
        return;
    }
    QListWidgetItem *row = Lpages->currentItem();
    if (!row) {
        msgbox(QStringLiteral("没有选择要删除的页面"));
        return;
    }
    // LpagesClick already turns the button off for other rows; the test holds the rule for any
    // other way in.
    if (Lpages->row(row) != Lpages->count() - 1)
        return;
    // Copied now because the row is deleted before the blocks are removed by this name.
    const QString name = row->text();
    for (int i = 0; i < Lpageitems->count(); ++i)
        Litems->addItem(Lpageitems->item(i)->text());
    // The row has to go before pagesname is written from the list below. takeItem gives up
    // ownership, hence the delete.
    delete Lpages->takeItem(Lpages->row(row));
    if (m_rule.current()) {
        for (const char *c : {"pagesrule", "pagesurl", "pagesitem"}) {
            const QString column = QString::fromLatin1(c);
            setcol(column, trim32(section_remove(name, col(column))));
        }
        setcol(QStringLiteral("pagesname"), rows(Lpages).join(QStringLiteral("\r\n")));
        post();
    }
    // With the block gone from pagesitem, pages_candidates offers the page's items again.
    pages_init();
    spfrompage_init();
    changed();
    Btn_do->setFocus();
}

// Moves the selected item to the page (topage true) or back to the candidates, then stores the
// page. Without a selected page or item nothing happens.
void TFrm_pz_cj::pagesmove(bool topage)
{
    QListWidget *from = topage ? Litems : Lpageitems;
    QListWidget *to = topage ? Lpageitems : Litems;
    QListWidgetItem *it = from->currentItem();
    if (!Lpages->currentItem() || !it)
        return;
    const QString name = it->text();
    // An item already in the target list is not added twice, but it still leaves the source list.
    if (to->findItems(name, Qt::MatchExactly).isEmpty())
        to->addItem(name);
    delete from->takeItem(from->row(it));
    // The whole form is saved, not just the item list, so a name or rule typed before goes with
    // it. If pagessave refuses, the move stands in the two lists but not in the columns.
    pagessave();
    btn_pagessave->setEnabled(true);
    btn_pagessave->setFocus();
}
