#include "editors/pz_post_grid.h"
#include "core/msg.h"
#include "core/tags.h"
#include "core/text.h"
#include "editors/binding.h"
#include "editors/numbered_grid.h"
#include "editors/pz_post.h"
#include "editors/win_io.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>


// The message of a name that para_nameok refuses.
static void name_refused()
{
    msgbox(QStringLiteral("参数名不能含有“% < > = / \\ ' ,”等符号"));
}

bool para_nameok(const QString &name)
{
    static const QString refused = QStringLiteral("%<>=/\\',");
    for (const QChar c : name)
        if (refused.contains(c))
            return false;
    return true;
}

bool para_build(const QList<ParaRow> &rows, const ParaNames &names, QString &paralist, QString &paralistvalue,
                int *row, QString *message, bool *onvalue)
{
    QString list, values;
    for (int i = 0; i < rows.size(); ++i) {
        const QString n = QString::number(i + 1);
        const QString name = trim32(rows[i].first);
        QString msg;
        bool valuefault = false;
        if (name.isEmpty())
            msg = QStringLiteral("发布项参数名不能为空，请修改第") + n + QStringLiteral("项");
        else if (name == names.user)
            msg = QStringLiteral("用户参数不能在此设置，请修改第") + n + QStringLiteral("项");
        else if (name == names.password)
            msg = QStringLiteral("密码参数不能在此设置，请修改第") + n + QStringLiteral("项");
        else if (name == names.files)
            msg = QStringLiteral("文件列表参数不能在此设置，请修改第") + n + QStringLiteral("项");
        else if (is_blank(rows[i].second)) {
            QString item;
            if (name == names.title)
                item = QStringLiteral("标题");
            else if (name == names.content)
                item = QStringLiteral("正文");
            else if (name == names.sourceurl)
                item = QStringLiteral("文章网址");
            if (!item.isEmpty()) {
                msg = QStringLiteral("参数") + item + QStringLiteral("的取值不能为空，请修改第") + n + QStringLiteral("项");
                valuefault = true;
            }
        }
        const QString block = QStringLiteral("<@") + name + QStringLiteral("@>") + rows[i].second + QStringLiteral("<@/") +
                              name + QStringLiteral("@>");
        if (msg.isEmpty()) {
            // The value is stored between block markers: one that holds a closing marker would
            // end its block early or start another row when the rule is read.
            QStringList readnames, readvalues;
            sections_split(block, readnames, readvalues);
            if (readnames != QStringList{name} || readvalues != QStringList{rows[i].second}) {
                msg = QStringLiteral("参数取值不能含有“<@/”与“@>”组成的标记，请修改第") + n + QStringLiteral("项");
                valuefault = true;
            }
        }
        if (msg.isEmpty()) {
            // 导出 and 导入 would give the value back as a line break or as another row.
            const QString mark = paramvalue_mark(rows[i].second);
            if (!mark.isEmpty()) {
                msg = QStringLiteral("参数取值不能含有“") + mark + QStringLiteral("”，请修改第") + n + QStringLiteral("项");
                valuefault = true;
            }
        }
        if (!msg.isEmpty()) {
            if (row)
                *row = i + 1;
            if (message)
                *message = msg;
            if (onvalue)
                *onvalue = valuefault;
            return false;
        }
        list += name + kCrlf;
        values += block + kCrlf;
    }
    paralist = list;
    paralistvalue = values;
    return true;
}

// The value cells leave room at their right edge for the "..." button that the grid keeps on
// every row; the editor of a cell remembers itself so that a click on the button can first put
// the typed text into the cell.
class ParaValueDelegate : public QStyledItemDelegate {
public:
    ParaValueDelegate(QObject *parent, int buttonwidth) : QStyledItemDelegate(parent), m_bw(buttonwidth)
    {
        // An editor closed by the view (focus moved away, Enter) is no longer ours to commit.
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget *w) {
            if (w == m_editor)
                m_editor.clear();
        });
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        // A one-line box holds 32767 characters unless told otherwise: a longer template (from
        // the field editor or a rule text) would come back cut short from merely opening its cell.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setMaxLength(std::numeric_limits<int>::max());
        m_editor = w;
        return w;
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        editor->setGeometry(editor->geometry().adjusted(0, 0, -m_bw, 0));
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        opt.rect.setRight(opt.rect.right() - m_bw);
        QStyledItemDelegate::paint(painter, opt, index);
    }
    // A value from the field editor ends with CR LF; the one-line cell shows it on one line (its
    // hint and the cell keep the text as it is).
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        QString text = value.toString();
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QStyledItemDelegate::displayText(text, locale);
    }
    // Commits and closes a value cell's open editor, if there is one.
    void finishedit()
    {
        if (QWidget *w = m_editor.data()) {
            m_editor.clear();
            emit commitData(w);
            emit closeEditor(w);
        }
    }

private:
    int m_bw;
    mutable QPointer<QWidget> m_editor;
};

namespace {
// A parameter name is one line of the name list: line breaks pasted into its cell are dropped,
// as in every name box of the editors.
class ParaNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            QObject::connect(e, &QLineEdit::textEdited, e, [e] { edit_droplinebreaks(e); });
        return w;
    }
};
} // namespace

TPostParaGrid::TPostParaGrid(QWidget *parent) : QWidget(parent)
{
    G_para = new QTableWidget(0, 3, this);
    G_para->setObjectName(QStringLiteral("paralist"));
    G_para->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("发布项参数名"), QStringLiteral("取值")});
    G_para->verticalHeader()->hide();
    G_para->setSelectionBehavior(QAbstractItemView::SelectRows);
    G_para->setSelectionMode(QAbstractItemView::SingleSelection);
    G_para->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    G_para->setColumnWidth(1, 160);
    G_para->horizontalHeader()->setStretchLastSection(true);
    m_buttonwidth = qMax(22, fontMetrics().horizontalAdvance(QStringLiteral("...")) + 10);
    m_value = new ParaValueDelegate(this, m_buttonwidth);
    G_para->setItemDelegateForColumn(1, new ParaNameDelegate(this));
    G_para->setItemDelegateForColumn(2, m_value);
    // The "..." buttons sit on the value cells whether a cell is being edited or not, so they
    // follow every change of the rows, the column widths and the scrolled part.
    QAbstractItemModel *m = G_para->model();
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m, sig, this, &TPostParaGrid::placelater);
    connect(m, &QAbstractItemModel::rowsMoved, this, &TPostParaGrid::placelater);
    connect(m, &QAbstractItemModel::modelReset, this, &TPostParaGrid::placelater);
    connect(m, &QAbstractItemModel::layoutChanged, this, &TPostParaGrid::placelater);
    connect(G_para->horizontalHeader(), &QHeaderView::sectionResized, this, &TPostParaGrid::placelater);
    connect(G_para->verticalHeader(), &QHeaderView::sectionResized, this, &TPostParaGrid::placelater);
    connect(G_para->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TPostParaGrid::placelater);
    connect(G_para->verticalScrollBar(), &QScrollBar::valueChanged, this, &TPostParaGrid::placelater);
    G_para->viewport()->installEventFilter(this);

    auto tool = [this](const QString &name, QStyle::StandardPixmap pic, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(pic));
        b->setToolTip(hint);
        return b;
    };
    Btn_down = tool(QStringLiteral("Btn_down"), QStyle::SP_ArrowDown, QStringLiteral("下移"));
    Btn_up = tool(QStringLiteral("Btn_up"), QStyle::SP_ArrowUp, QStringLiteral("上移"));
    Btn_add = tool(QStringLiteral("Btn_add"), QStyle::SP_FileDialogNewFolder, QStringLiteral("增加发布项"));
    Btn_del = tool(QStringLiteral("Btn_del"), QStyle::SP_TrashIcon, QStringLiteral("删除发布项"));
    Btn_import = new QPushButton(QStringLiteral("导入"), this);
    Btn_import->setToolTip(QStringLiteral("导入参数取值"));
    Btn_export = new QPushButton(QStringLiteral("导出"), this);
    Btn_export->setToolTip(QStringLiteral("导出参数取值"));
    Btn_save = new QPushButton(QStringLiteral("保存"), this);
    Btn_save->setEnabled(false);
    Btn_del->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(Btn_down), static_cast<QWidget *>(Btn_up), static_cast<QWidget *>(Btn_add),
                       static_cast<QWidget *>(Btn_del), static_cast<QWidget *>(Btn_import),
                       static_cast<QWidget *>(Btn_export), static_cast<QWidget *>(Btn_save)})
        buttons->addWidget(w);
    buttons->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(G_para, 1);
    lay->addLayout(buttons);

    connect(G_para, &QTableWidget::cellChanged, this, &TPostParaGrid::cellchanged);
    connect(G_para, &QTableWidget::currentCellChanged, this, [this](int row) { Btn_del->setEnabled(row >= 0); });
    connect(Btn_add, &QToolButton::clicked, this, [this] {
        addrow(QString(), QString());
        G_para->scrollToBottom();
        touched();
    });
    grid_rowbuttons(
        G_para, Btn_del, Btn_up, Btn_down,
        [this] {
            renumber();
            touched();
        },
        [this](int from, int to) { moverow(from, to); });
    connect(Btn_save, &QPushButton::clicked, this, &TPostParaGrid::saverequested);
    connect(Btn_export, &QPushButton::clicked, this, [this] { emit exportrequested(paramvalues_totext(rows())); });
    connect(Btn_import, &QPushButton::clicked, this, &TPostParaGrid::importrequested);
}

bool TPostParaGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == G_para->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placelater();
    return QWidget::eventFilter(watched, event);
}

// The grid goes first, while this widget is still whole: taking the grid's rows down signals
// changes that this widget follows, and they must not reach a widget half taken down.
TPostParaGrid::~TPostParaGrid()
{
    G_para->viewport()->removeEventFilter(this);
    delete G_para;
    G_para = nullptr;
}

void TPostParaGrid::placelater()
{
    if (m_placing)
        return;
    m_placing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placing = false;
            placebuttons();
        },
        Qt::QueuedConnection);
}

void TPostParaGrid::placebuttons()
{
    const int rows = G_para->rowCount();
    while (m_more.size() > rows)
        delete m_more.takeLast();
    while (m_more.size() < rows) {
        auto *b = new QToolButton(G_para->viewport());
        b->setObjectName(QStringLiteral("Btn_value"));
        b->setText(QStringLiteral("..."));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, b] {
            const int row = int(m_more.indexOf(b));
            if (row >= 0)
                editvalue(row);
        });
        m_more.append(b);
    }
    const QRect area = G_para->viewport()->rect();
    for (int r = 0; r < rows; ++r) {
        const QRect cell = G_para->visualRect(G_para->model()->index(r, 2));
        QToolButton *b = m_more[r];
        if (!cell.isValid() || !cell.intersects(area)) {
            b->hide();
            continue;
        }
        b->setGeometry(cell.right() - m_buttonwidth + 1, cell.top(), m_buttonwidth, cell.height());
        b->show();
    }
}

QToolButton *TPostParaGrid::valuebutton(int row) const
{
    return row >= 0 && row < m_more.size() ? m_more[row] : nullptr;
}

void TPostParaGrid::addrow(const QString &name, const QString &value)
{
    const bool was = m_filling;
    m_filling = true;
    const int row = G_para->rowCount();
    G_para->insertRow(row);
    auto *num = new QTableWidgetItem(QString::number(row + 1));
    num->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    G_para->setItem(row, 0, num);
    auto *n = new QTableWidgetItem(name);
    n->setToolTip(name);
    G_para->setItem(row, 1, n);
    auto *v = new QTableWidgetItem(value);
    v->setToolTip(value);
    G_para->setItem(row, 2, v);
    m_filling = was;
}

void TPostParaGrid::renumber()
{
    const bool was = m_filling;
    m_filling = true;
    grid_renumber(G_para);
    m_filling = was;
}

void TPostParaGrid::moverow(int from, int to)
{
    const bool was = m_filling;
    m_filling = true;
    grid_swaprows(G_para, from, to);
    m_filling = was;
    G_para->setCurrentCell(to, G_para->currentColumn() < 0 ? 1 : G_para->currentColumn());
    touched();
}

void TPostParaGrid::touched()
{
    Btn_save->setEnabled(true);
    emit edited();
}

void TPostParaGrid::cellchanged(int row, int column)
{
    if (m_filling || column == 0)
        return;
    QTableWidgetItem *it = G_para->item(row, column);
    if (!it)
        return;
    m_filling = true;
    it->setToolTip(it->text());
    m_filling = false;
    if (column == 1 && !para_nameok(it->text())) {
        name_refused();
        m_filling = true;
        it->setText(QString());
        it->setToolTip(QString());
        m_filling = false;
        G_para->setCurrentCell(row, 1);
        G_para->setFocus();
    }
    touched();
}

void TPostParaGrid::fill(const QString &paralistvalue)
{
    Btn_save->setEnabled(false);
    QStringList names, values;
    sections_split(paralistvalue, names, values);
    m_filling = true;
    G_para->setRowCount(0);
    for (qsizetype i = 0; i < names.size(); ++i)
        addrow(names[i], values.value(i));
    m_filling = false;
    Btn_del->setEnabled(false);
    Btn_save->setEnabled(true);
}

QList<ParaRow> TPostParaGrid::rows() const
{
    QList<ParaRow> out;
    for (int r = 0; r < G_para->rowCount(); ++r) {
        const QTableWidgetItem *n = G_para->item(r, 1), *v = G_para->item(r, 2);
        out.append({n ? n->text() : QString(), v ? v->text() : QString()});
    }
    return out;
}

void TPostParaGrid::appendrows(const QList<ParaRow> &rows)
{
    // An imported name takes the check of a typed one: a name the check refuses arrives empty,
    // so the save stops at its row rather than storing it where it would read back as another.
    int refused = -1;
    for (const ParaRow &r : rows) {
        const bool ok = para_nameok(r.first);
        if (!ok && refused < 0)
            refused = G_para->rowCount();
        addrow(ok ? r.first : QString(), r.second);
    }
    if (rows.isEmpty())
        return;
    touched();
    if (refused >= 0) {
        name_refused();
        G_para->setCurrentCell(refused, 1);
        G_para->setFocus();
    }
}

bool TPostParaGrid::save(const ParaNames &names, QString &paralist, QString &paralistvalue)
{
    Btn_save->setEnabled(false);
    int row = 0;
    QString message;
    bool onvalue = false;
    if (para_build(rows(), names, paralist, paralistvalue, &row, &message, &onvalue))
        return true;
    msgbox(message);
    if (G_para->isEnabled() && G_para->isVisible()) {
        G_para->setCurrentCell(row - 1, onvalue ? 2 : 1);
        G_para->setFocus();
    }
    return false;
}

void TPostParaGrid::editvalue(int row)
{
    // Text typed into a value cell goes into the cell before the field editor opens on it.
    m_value->finishedit();
    QTableWidgetItem *v = G_para->item(row, 2);
    if (!v)
        return;
    QString text = v->text();
    if (open_posteditor(window(), text))
        v->setText(text);
    touched();
}
