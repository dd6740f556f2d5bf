#include "editors/cj_zhengli.h"
#include "editors/binding.h"
#include "core/msg.h"
#include "core/tags.h"
#include "core/text.h"
#include "editors/cj_editor.h"
#include "editors/numbered_grid.h"
#include "editors/win_editor.h"
#include "editors/win_io.h"
#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>

static const QString kRowSep = QStringLiteral("<%~%>");
static const QString kPairSep = QStringLiteral("<%=%>");


QList<ZlRow> zl_bodyrows(const QString &body)
{
    QList<ZlRow> rows;
    const QString flat = replaceall(to_crlf(trim32(body)), kCrlf, kBr);
    for (const QString &part : splitlist(flat, kRowSep, true)) {
        const qsizetype eq = part.indexOf(kPairSep);
        if (eq < 0)
            continue;
        rows.append({replaceallci(part.left(eq), kBr, kCrlf), replaceallci(part.mid(eq + kPairSep.size()), kBr, kCrlf)});
    }
    return rows;
}

bool zl_rowsbody(const QList<ZlRow> &rows, QString &body, int *emptyrow)
{
    QString b = kRowSep;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].first.isEmpty()) {
            if (emptyrow)
                *emptyrow = i + 1;
            return false;
        }
        const QString row = rows[i].first + kPairSep + rows[i].second + kRowSep;
        if (posci(kRowSep + row, b) == 0)
            b += row;
    }
    body = b;
    return true;
}

QList<ZlRow> zl_presetrows(int preset)
{
    static const char16_t *const finds[] = {
        u"<<%var%>>",
        u"<iframe<%var%></iframe>",
        u"<script<%var%></script>",
        u"<select<%var%></select>",
        u"<input<%var%>>",
        u"<textarea<%var%></textarea>",
        u"<object<%var%></object>",
        u"<form<%var%></form>",
        u"<t<%var%>>\n</t<%var%>>",
        u"<div<%var%>>\n</div>",
        u"<a<%var%>>\n</a>",
        u"<font<%var%>>\n</font>",
        u" on<%var%>=\"<%var%>\"",
        u"<table<%var%></table>",
        u"<div<%var%></div>",
    };
    QList<ZlRow> rows;
    if (preset == 99) {
        for (int i = 1; i <= 12; ++i)
            rows += zl_presetrows(i);
    } else if (preset == 17) {
        rows = {{QStringLiteral("<%crlf%><%blank%>"), kCrlf}, {QStringLiteral("<%crlf%>"), kCrlf}};
    } else if (preset >= 0 && preset < int(std::size(finds))) {
        for (const QString &line : QString::fromUtf16(finds[preset]).split(QLatin1Char('\n')))
            rows.append({line, QString()});
    }
    return rows;
}

namespace {
// The grid's cell editor: the text, typed into, and a "..." button for the tag editor.  A
// text of several lines cannot be typed into a line without losing its breaks: it is shown
// read-only, and its hint says that the "..." button edits it.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(TCjZhengliPage *page) : QStyledItemDelegate(page), m_page(page) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *w = new QWidget(parent);
        auto *lay = new QHBoxLayout(w);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        auto *edit = new QLineEdit(w);
        edit->setObjectName(QStringLiteral("celledit"));
        edit->setFrame(false);
        auto *more = new QToolButton(w);
        more->setText(QStringLiteral("..."));
        more->setToolTip(QStringLiteral("在标签编辑器中编辑"));
        lay->addWidget(edit, 1);
        lay->addWidget(more);
        w->setFocusProxy(edit);
        // The view watches the editor for the loss of focus, but the focus is on the line inside
        // it: a click elsewhere (another group, say) ends the edit here, so what was typed is
        // kept instead of going with the editor.
        QObject::connect(edit, &QLineEdit::editingFinished, w, [w, this] {
            QWidget *to = QApplication::focusWidget();
            if (to && (to == w || w->isAncestorOf(to)))
                return;
            emit const_cast<CellDelegate *>(this)->commitData(w);
            emit const_cast<CellDelegate *>(this)->closeEditor(w);
        });
        const int row = index.row(), col = index.column();
        TCjZhengliPage *page = m_page;
        QObject::connect(more, &QToolButton::clicked, page, [page, row, col, w, this] {
            // What was typed goes to the tag editor with the rest of the cell.
            emit const_cast<CellDelegate *>(this)->commitData(w);
            // The tag editor's end saves the group; the end of this edit does not as well.
            page->takeTyped();
            emit const_cast<CellDelegate *>(this)->closeEditor(w);
            page->editcell(row, col);
        });
        return w;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *e = editor->findChild<QLineEdit *>(QStringLiteral("celledit"));
        if (!e)
            return;
        const QString text = index.data(Qt::EditRole).toString();
        const bool lines = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
        e->setReadOnly(lines);
        e->setToolTip(lines ? QStringLiteral("内容有多行，请点击“...”在标签编辑器中修改") : QString());
        e->setText(text);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *e = editor->findChild<QLineEdit *>(QStringLiteral("celledit"));
        if (!e || e->isReadOnly() || e->text() == index.data(Qt::EditRole).toString())
            return;
        model->setData(index, e->text(), Qt::EditRole);
        m_page->cellTyped();
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    TCjZhengliPage *m_page;
};
} // namespace

TCjZhengliPage::TCjZhengliPage(TCjEditor *editor, QWidget *parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("zhengli"));
    Lzlnames = new QListWidget(this);
    Lzlnames->setObjectName(QStringLiteral("Lzlnames"));
    zlname = new QLineEdit(this);
    zlname->setObjectName(QStringLiteral("zlname"));

    zlitems = new QTableWidget(0, 3, this);
    zlitems->setObjectName(QStringLiteral("zlitems"));
    zlitems->setHorizontalHeaderLabels({QStringLiteral("NO"), QStringLiteral("规则"), QStringLiteral("替换值")});
    zlitems->verticalHeader()->hide();
    zlitems->setSelectionMode(QAbstractItemView::SingleSelection);
    // A cell shows its editor with the "..." button as soon as it becomes current: one click
    // and the user types into it, or finds the button for the tag editor.
    zlitems->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::AnyKeyPressed);
    zlitems->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    zlitems->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    zlitems->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    auto *cells = new CellDelegate(this);
    zlitems->setItemDelegateForColumn(1, cells);
    zlitems->setItemDelegateForColumn(2, cells);
    // The end of an edit that typed a new text saves the group; an edit that changed nothing
    // (moving through the cells of a row not yet filled) saves nothing and says nothing.
    connect(cells, &QAbstractItemDelegate::closeEditor, this, [this] {
        if (!m_typed)
            return;
        m_typed = false;
        // The save waits for the view to finish closing the editor, but belongs to the group
        // the cell was typed in: a click on another group in between saves this one first.
        m_pendingrow = Lzlnames->currentRow();
        QTimer::singleShot(0, this, [this] { savepending(); });
    });

    auto tool = [this](const QString &name, QStyle::StandardPixmap pic, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(pic));
        b->setToolTip(hint);
        return b;
    };
    btn_zlitemadd = tool(QStringLiteral("btn_zlitemadd"), QStyle::SP_FileDialogNewFolder, QStringLiteral("增加整理规则"));
    btn_zlitemdel = tool(QStringLiteral("btn_zlitemdel"), QStyle::SP_TrashIcon, QStringLiteral("删除整理规则"));
    btn_zlitemup = tool(QStringLiteral("btn_zlitemup"), QStyle::SP_ArrowUp, QStringLiteral("上移"));
    btn_zlitemdown = tool(QStringLiteral("btn_zlitemdown"), QStyle::SP_ArrowDown, QStringLiteral("下移"));

    TB13 = new QToolButton(this);
    TB13->setObjectName(QStringLiteral("TB13"));
    TB13->setText(QStringLiteral("默认整理规则"));
    TB13->setPopupMode(QToolButton::MenuButtonPopup);
    {
        QPalette pal = TB13->palette();
        pal.setColor(QPalette::ButtonText, QColor(5, 50, 228));
        TB13->setPalette(pal);
    }
    auto *menu = new QMenu(TB13);
    const QList<QPair<QString, int>> presets = {
        {QStringLiteral("常用整理规则"), 99},    {QStringLiteral("过滤全部Html标记"), 0},
        {QStringLiteral("过滤所有链接"), 10},    {QStringLiteral("过滤表格标记"), 8},
        {QStringLiteral("过滤表格"), 13},        {QStringLiteral("过滤层标记"), 9},
        {QStringLiteral("过滤层"), 14},          {QStringLiteral("过滤script脚本"), 2},
        {QStringLiteral("过滤事件脚本"), 12},    {QStringLiteral("过滤select选单"), 3},
        {QStringLiteral("过滤form表单"), 7},     {QStringLiteral("过滤输入框1"), 4},
        {QStringLiteral("过滤输入框2"), 5},      {QStringLiteral("过滤Iframe"), 1},
        {QStringLiteral("过滤object对象"), 6},   {QStringLiteral("过滤字样式"), 11},
        {QStringLiteral("过滤空行"), 17},
    };
    for (int i = 0; i < presets.size(); ++i) {
        QAction *a = menu->addAction(presets[i].first);
        a->setObjectName(QStringLiteral("zl_") + QString::number(i + 1));
        const int preset = presets[i].second;
        connect(a, &QAction::triggered, this, [this, preset] { zl_preset(preset); });
        presetactions << a;
    }
    TB13->setMenu(menu);
    connect(TB13, &QToolButton::clicked, this, [this] { zl_preset(99); });

    auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    btn_zlsave = button(QStringLiteral("btn_zlsave"), QStringLiteral("保存"));
    btn_zladd = button(QStringLiteral("btn_zladd"), QStringLiteral("增加"));
    btn_zldel = button(QStringLiteral("btn_zldel"), QStringLiteral("删除"));
    btn_zlcopy = button(QStringLiteral("btn_zlcopy"), QStringLiteral("复制"));
    btn_zlin = button(QStringLiteral("btn_zlin"), QStringLiteral("导入"));
    btn_zlout = button(QStringLiteral("btn_zlout"), QStringLiteral("导出"));

    // Left: the groups and their actions; right: the loaded group.
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("整理组："), this));
    left->addWidget(Lzlnames, 1);
    auto *listbar = new QGridLayout;
    int at = 0;
    for (QPushButton *b : {btn_zladd, btn_zldel, btn_zlcopy, btn_zlin, btn_zlout}) {
        listbar->addWidget(b, at / 3, at % 3);
        ++at;
    }
    left->addLayout(listbar);

    auto *namebar = new QHBoxLayout;
    namebar->addWidget(new QLabel(QStringLiteral("当前组标题"), this));
    namebar->addWidget(zlname, 1);
    namebar->addWidget(btn_zlsave);
    toolrow = new QHBoxLayout;
    for (QToolButton *b : {btn_zlitemadd, btn_zlitemdel, btn_zlitemup, btn_zlitemdown, TB13})
        toolrow->addWidget(b);
    toolrow->addStretch();
    auto *right = new QVBoxLayout;
    right->addLayout(namebar);
    right->addWidget(zlitems, 1);
    right->addLayout(toolrow);

    auto *leftpane = new QWidget(this);
    leftpane->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    leftpane->setMaximumWidth(280);
    auto *lay = new QHBoxLayout(this);
    lay->addWidget(leftpane, 1);
    lay->addLayout(right, 3);

    connect(Lzlnames, &QListWidget::currentRowChanged, this, [this] {
        // The grid still holds the group left: a save its cell's edit asked for goes first.
        savepending();
        if (!m_filling)
            LzlnamesClick();
    });
    connect(zlname, &QLineEdit::textEdited, this, [this] {
        edit_droplinebreaks(zlname);
        btn_zlsave->setEnabled(true);
    });
    connect(zlname, &QLineEdit::editingFinished, this, [this] {
        // Leaving a typed name saves it; leaving it for 保存 saves once, by the button.  Leaving
        // it for the grid (to fill a row just added) saves with the end of the cell's edit: a
        // save now would refuse the row before anything could be typed into it.
        QWidget *to = QApplication::focusWidget();
        const bool togrid = to && (to == zlitems || zlitems->isAncestorOf(to));
        if (m_filling || !zlname->isModified() || to == btn_zlsave || togrid)
            return;
        zhenglisave();
    });
    connect(zlitems, &QTableWidget::cellChanged, this, [this](int row, int col) {
        if (m_filling || col == 0)
            return;
        if (QTableWidgetItem *it = zlitems->item(row, col)) {
            const bool was = m_filling;
            m_filling = true;
            it->setToolTip(it->text());
            m_filling = was;
        }
        touched();
    });
    connect(zlitems, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling)
            btn_zlitemdel->setEnabled(row >= 0);
    });
    connect(btn_zlitemadd, &QToolButton::clicked, this, [this] {
        addrow({});
        zlitems->scrollToBottom();
        touched();
    });
    grid_rowbuttons(
        zlitems, btn_zlitemdel, btn_zlitemup, btn_zlitemdown,
        [this] {
            renumber();
            touched();
        },
        [this](int from, int to) { moverow(from, to); });
    connect(btn_zlsave, &QPushButton::clicked, this, [this] { zhenglisave(); });
    connect(btn_zladd, &QPushButton::clicked, this, &TCjZhengliPage::btn_zladdClick);
    connect(btn_zldel, &QPushButton::clicked, this, &TCjZhengliPage::btn_zldelClick);
    connect(btn_zlcopy, &QPushButton::clicked, this, &TCjZhengliPage::btn_zlcopyClick);
    connect(btn_zlin, &QPushButton::clicked, this, &TCjZhengliPage::btn_zlinClick);
    connect(btn_zlout, &QPushButton::clicked, this, &TCjZhengliPage::btn_zloutClick);

    setgroupbuttons(false);
}

QString TCjZhengliPage::column(const QString &name) const
{
    return m_editor && m_editor->current() ? m_editor->value(name).toString() : QString();
}

QStringList TCjZhengliPage::entries() const
{
    QStringList out;
    for (int i = 0; i < Lzlnames->count(); ++i)
        out << Lzlnames->item(i)->text();
    return out;
}

// Blocks are found by name without regard to case, so two groups may not differ in case only.
bool TCjZhengliPage::taken(const QString &name, int except) const
{
    for (int i = 0; i < Lzlnames->count(); ++i)
        if (i != except && Lzlnames->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TCjZhengliPage::freename(const QString &base, bool plainfirst) const
{
    if (plainfirst && !taken(base))
        return base;
    int n = 1;
    while (taken(base + QString::number(n)))
        ++n;
    return base + QString::number(n);
}

void TCjZhengliPage::writenames()
{
    QStringList names;
    for (const QString &e : entries())
        names << trim32(e);
    m_editor->setValue(QStringLiteral("zhengliname"), trim32(names.join(kCrlf)));
}

void TCjZhengliPage::setgroupbuttons(bool loaded)
{
    TB13->setEnabled(loaded);
    btn_zlitemadd->setEnabled(loaded);
    btn_zlitemdel->setEnabled(false);
    btn_zlsave->setEnabled(loaded);
}

void TCjZhengliPage::setcell(int row, int column, const QString &text)
{
    const QString shown = to_lf(text);
    QTableWidgetItem *it = zlitems->item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        zlitems->setItem(row, column, it);
    }
    it->setText(shown);
    it->setToolTip(shown);
}

void TCjZhengliPage::addrow(const ZlRow &row)
{
    const bool was = m_filling;
    m_filling = true;
    const int r = zlitems->rowCount();
    zlitems->insertRow(r);
    auto *num = new QTableWidgetItem(QString::number(r + 1));
    num->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    zlitems->setItem(r, 0, num);
    setcell(r, 1, row.first);
    setcell(r, 2, row.second);
    m_filling = was;
}

void TCjZhengliPage::setrows(const QList<ZlRow> &rows)
{
    const bool was = m_filling;
    m_filling = true;
    zlitems->setRowCount(0);
    for (const ZlRow &r : rows)
        addrow(r);
    m_filling = was;
}

void TCjZhengliPage::renumber()
{
    const bool was = m_filling;
    m_filling = true;
    grid_renumber(zlitems);
    m_filling = was;
}

void TCjZhengliPage::moverow(int from, int to)
{
    const bool was = m_filling;
    m_filling = true;
    grid_swaprows(zlitems, from, to);
    m_filling = was;
    zlitems->setCurrentCell(to, zlitems->currentColumn() < 1 ? 1 : zlitems->currentColumn());
    touched();
}

void TCjZhengliPage::touched()
{
    btn_zlsave->setEnabled(true);
}

QList<ZlRow> TCjZhengliPage::rows() const
{
    QList<ZlRow> out;
    for (int r = 0; r < zlitems->rowCount(); ++r) {
        const QTableWidgetItem *f = zlitems->item(r, 1), *v = zlitems->item(r, 2);
        out.append({to_crlf(f ? f->text() : QString()), to_crlf(v ? v->text() : QString())});
    }
    return out;
}

void TCjZhengliPage::zhengli_init()
{
    // The rows are read again: a save asked for by the grid as it was has nothing left to save.
    m_pendingrow = -1;
    m_filling = true;
    Lzlnames->clear();
    for (const QString &line : to_lf(trim32(column(QStringLiteral("zhengliname")))).split(QLatin1Char('\n'))) {
        const QString name = trim32(line);
        if (!name.isEmpty())
            Lzlnames->addItem(name);
    }
    Lzlnames->setCurrentRow(-1);
    zlname->clear();
    setrows({});
    m_filling = false;
    setgroupbuttons(false);
}

void TCjZhengliPage::LzlnamesClick()
{
    const int sel = Lzlnames->currentRow();
    const bool was = m_filling;
    m_filling = true;
    if (sel < 0) {
        zlname->clear();
        setrows({});
        m_filling = was;
        return;
    }
    const QString name = Lzlnames->item(sel)->text();
    zlname->setText(name);
    setrows(zl_bodyrows(section_get(name, column(QStringLiteral("zhengliitem")))));
    m_filling = was;
    setgroupbuttons(true);
}

void TCjZhengliPage::savepending()
{
    const int row = std::exchange(m_pendingrow, -1);
    if (row >= 0 && row < Lzlnames->count())
        zhenglisave(true, row);
}

bool TCjZhengliPage::zhenglisave(bool cellend, int group)
{
    const int sel = group >= 0 ? group : Lzlnames->currentRow();
    if (sel < 0 || m_saving)
        return false;
    m_saving = true;
    const auto done = qScopeGuard([this] { m_saving = false; });
    const QString name = trim32(zlname->text());
    if (name.isEmpty()) {
        msgbox(QStringLiteral("整理组名称不能为空"));
        return false;
    }
    // The name marks the group's block: a marker inside it would break the block.
    if (name.contains(QLatin1String("<@")) || name.contains(QLatin1String("@>"))) {
        msgbox(QStringLiteral("整理组名称不能含有“<@”或“@>”"));
        zlname->setFocus();
        return false;
    }
    // A data item names its cleanup groups in its option list, whose fields "," parts: a
    // group name holding one would shift every later option of the item.
    if (name.contains(QLatin1Char(','))) {
        msgbox(QStringLiteral("整理组名称不能含有“,”"));
        zlname->setFocus();
        return false;
    }
    if (taken(name, sel)) {
        msgbox(QStringLiteral("整理组名称重复，请修改"));
        zlname->setFocus();
        return false;
    }
    const QString oldname = Lzlnames->item(sel)->text();
    Lzlnames->item(sel)->setText(name);

    // The group is a block of the rule's group list: a row with the list's block markers would
    // end it early and open another group's block.
    static const QRegularExpression marker(QStringLiteral("<@[\\s\\S]*?@>"));
    const QList<ZlRow> all = rows();
    for (int r = 0; r < all.size(); ++r)
        for (int c : {1, 2})
            if ((c == 1 ? all[r].first : all[r].second).contains(marker)) {
                msgbox(QStringLiteral("规则不能含有“<@”或“@>”，请修改第") + QString::number(r + 1) +
                       QStringLiteral("条替换规则"));
                zlitems->setCurrentCell(r, c);
                zlitems->setFocus();
                return false;
            }
    // The end of a cell's edit stores the rows filled so far: a row without a find text is
    // one the user is still to fill (rows are often added ahead), and refusing it there would
    // take the keyboard from the cell being typed into.  保存 and leaving the name refuse it.
    QList<ZlRow> filled = all;
    if (cellend)
        filled.removeIf([](const ZlRow &r) { return r.first.isEmpty(); });
    QString body;
    int empty = 0;
    if (!zl_rowsbody(filled, body, &empty)) {
        msgbox(QStringLiteral("规则不能为空，请修改第") + QString::number(empty) + QStringLiteral("条替换规则"));
        zlitems->setCurrentCell(empty - 1, 1);
        zlitems->setFocus();
        return false;
    }
    if (m_editor->current()) {
        writenames();
        m_editor->setValue(QStringLiteral("zhengliitem"),
                           section_replace(column(QStringLiteral("zhengliitem")), oldname, name, body));
        // A refused write has been reported; the name and rows stay as typed, and the list
        // keeps the stored name, which the next save replaces.
        if (!m_editor->post()) {
            Lzlnames->item(sel)->setText(oldname);
            return false;
        }
    }
    zlname->setModified(false);
    // The grid shows what was stored: a repeated row is stored once, so it goes from the grid.
    const QList<ZlRow> kept = zl_bodyrows(body);
    if (filled.size() == all.size() && kept.size() != all.size()) {
        const int row = zlitems->currentRow(), col = zlitems->currentColumn();
        setrows(kept);
        if (row >= 0 && !kept.isEmpty()) {
            const bool was = m_filling;
            m_filling = true;
            zlitems->setCurrentCell(qMin(row, int(kept.size()) - 1), qMax(1, col));
            m_filling = was;
        }
    }
    m_editor->changed();
    return true;
}

void TCjZhengliPage::zl_preset(int preset)
{
    const QList<ZlRow> add = zl_presetrows(preset);
    for (const ZlRow &r : add)
        addrow(r);
    if (!add.isEmpty())
        touched();
}

bool TCjZhengliPage::showgroup(const QString &name)
{
    const QString n = trim32(name);
    for (int i = 0; i < Lzlnames->count(); ++i) {
        if (Lzlnames->item(i)->text().compare(n, Qt::CaseInsensitive) != 0)
            continue;
        m_filling = true;
        Lzlnames->setCurrentRow(i);
        m_filling = false;
        LzlnamesClick();
        return true;
    }
    return false;
}

void TCjZhengliPage::editcell(int row, int column)
{
    QTableWidgetItem *it = zlitems->item(row, column);
    if (!it || (column != 1 && column != 2))
        return;
    QString text = to_crlf(it->text());
    if (open_tageditor(m_editor ? m_editor->window() : window(), column, text))
        setcell(row, column, text);
    touched();
    zhenglisave(true);
}

void TCjZhengliPage::btn_zladdClick()
{
    zhengli_init();
    const QString name = freename(QStringLiteral("新整理组"), false);
    m_filling = true;
    Lzlnames->addItem(name);
    Lzlnames->setCurrentRow(Lzlnames->count() - 1);
    m_filling = false;
    LzlnamesClick();
}

void TCjZhengliPage::btn_zldelClick()
{
    const int sel = Lzlnames->currentRow();
    if (sel < 0) {
        msgbox(QStringLiteral("没有选择要删除的整理组"));
        return;
    }
    const QString name = Lzlnames->item(sel)->text();
    m_filling = true;
    delete Lzlnames->takeItem(sel);
    // Without a rule row there is nothing to write the change into.
    if (m_editor->current()) {
        m_editor->setValue(QStringLiteral("zhengliitem"),
                           trim32(section_remove(name, column(QStringLiteral("zhengliitem")))));
        writenames();
        m_editor->post();
    }
    Lzlnames->setCurrentRow(qMin(sel, Lzlnames->count() - 1));
    m_filling = false;
    LzlnamesClick();
    if (Lzlnames->currentRow() < 0)
        setgroupbuttons(false);
}

void TCjZhengliPage::btn_zlcopyClick()
{
    const int sel = Lzlnames->currentRow();
    if (sel < 0) {
        msgbox(QStringLiteral("没有选择要复制的整理组"));
        return;
    }
    const QString name = Lzlnames->item(sel)->text();
    const QString copy = freename(QStringLiteral("复制于") + name, true);
    const QString block = section_get(name, column(QStringLiteral("zhengliitem")));
    m_filling = true;
    Lzlnames->addItem(copy);
    if (m_editor->current()) {
        m_editor->setValue(QStringLiteral("zhengliitem"),
                           section_replace(column(QStringLiteral("zhengliitem")), copy, copy, block));
        writenames();
        m_editor->post();
    }
    Lzlnames->setCurrentRow(Lzlnames->count() - 1);
    m_filling = false;
    LzlnamesClick();
}

void TCjZhengliPage::btn_zloutClick()
{
    const int sel = Lzlnames->currentRow();
    if (sel < 0) {
        msgbox(QStringLiteral("没有选择要导出的整理组"));
        return;
    }
    const QString body = section_get(Lzlnames->item(sel)->text(), column(QStringLiteral("zhengliitem")));
    IO_export(m_editor->window(), 1, trim32(replaceall(body, kRowSep, kCrlf + kRowSep + kCrlf)));
}

void TCjZhengliPage::btn_zlinClick()
{
    QString name, body;
    if (!IO_importgroup(m_editor->window(), entries(), name, body))
        return;
    // The stored names, not the list: a group not yet saved stays out of the row.
    if (m_editor->current()) {
        QStringList stored;
        for (const QString &line : to_lf(trim32(column(QStringLiteral("zhengliname")))).split(QLatin1Char('\n')))
            if (!trim32(line).isEmpty())
                stored << trim32(line);
        m_editor->setValue(QStringLiteral("zhengliname"), cleanupgroup_names(stored, name));
        m_editor->setValue(QStringLiteral("zhengliitem"),
                           cleanupgroup_items(column(QStringLiteral("zhengliitem")), name, body));
        m_editor->post();
    }
    zhengli_init();
}

QWidget *cj_zhengli_page(TCjEditor *editor, QWidget *parent)
{
    return new TCjZhengliPage(editor, parent);
}

void cj_zhengli_init(QWidget *page)
{
    if (auto *p = qobject_cast<TCjZhengliPage *>(page))
        p->zhengli_init();
}

bool cj_zhengli_show(QWidget *page, const QString &name)
{
    auto *p = qobject_cast<TCjZhengliPage *>(page);
    return p && p->showgroup(name);
}
