// The two article lists: unpublished articles (TFrm_list) and published ones (TFrm_clist).
#include "engine/articlelists.h"
#include "core/dm.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/sqldb.h"
#include "core/ui/fonts.h"
#include "core/ui/qxcontrols.h"
#include "engine/work.h"
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

// Set by the window's command in articlelists_register() and null again once its modal run is
// over.
TFrm_list *Frm_list = nullptr;
TFrm_clist *Frm_clist = nullptr;

namespace {

QSqlDatabase data_db()
{
    if (DM && !DM->FconnData().isOpen())
        db_opendata();
    return DM ? DM->FconnData() : QSqlDatabase();
}

// Gives the space of deleted rows back to the system; a failure changes nothing.
void vacuum_data() { sql::exec(data_db(), QStringLiteral("vacuum")); }

// Lower-cases the letters A to Z and nothing else, as the database's lower() and like do: a
// keyword lowered further (Cyrillic or accented capitals) would never meet the title it was
// typed from.
QString ascii_lower(QString t)
{
    for (QChar &c : t)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(char16_t(c.unicode() + ('a' - 'A')));
    return t;
}

// How often a failing batch of the clearing is tried again after earlier batches went through.
constexpr int kClearRetries = 3;

// The grid hands an open cell editor's text to the model on request, so that commands
// see what was typed.
class ListGrid : public QTableView {
public:
    using QTableView::QTableView;
    // Finds the open editor among the viewport's direct children, where Qt places cell editors,
    // and sends its text through the delegate to the model's setData(), which writes it to the
    // database.
    void posteditor()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        // A closed editor is hidden at once but deleted later, so a hidden child is passed over.
        for (QWidget *w : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible()) {
                // Committing comes first, because closing alone would drop the text. NoHint keeps
                // the view from opening another cell's editor.
                commitData(w);
                closeEditor(w, QAbstractItemDelegate::NoHint);
            }
    }
};

// The grid's cells draw the beginning of a huge value, and its cell editor holds the whole
// value (see the title and link edits).
class ListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base fills in the full text; it is shortened in the drawing option alone, so the
        // model's value stays whole.
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = cell_text(option->text);
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        // Text values get a QLineEdit, which by default cuts at 32767 characters. Other value
        // types may get another kind of editor, and those are left as they are.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setMaxLength(std::numeric_limits<int>::max());
        return w;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared part

TArticleListForm::TArticleListForm(bool published, QWidget *parent) : QDialog(parent), m_published(published)
{
    // Builds the parts both lists share. The command bar stays empty here and no model exists yet:
    // the subclass constructor adds its buttons and calls buildgrid(), without which the paging
    // methods have nothing to work on.
    QFont f = font();
    f.setFamilies(display_families(datafont));
    f.setPointSize(9);
    setFont(f);
    resize(800, 560);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    m_where = basecondition();
    // The lists and the main window's article query would both hold the article table.
    if (DM && DM->FQwork)
        DM->FQwork->clear();

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    m_toolbar = new QWidget(this);
    auto *tl = new QHBoxLayout(m_toolbar);
    tl->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_toolbar);
    m_filterbar = new QWidget(this);
    auto *fl = new QHBoxLayout(m_filterbar);
    fl->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_filterbar);
    // postedits() casts D_list to ListGrid without a check, so the grid has to be of that class.
    D_list = new ListGrid(this);
    D_list->setObjectName(QStringLiteral("D_list"));
    lay->addWidget(D_list, 1);
    m_bottom = new QWidget(this);
    auto *bl = new QHBoxLayout(m_bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_bottom);

    fl->addWidget(new QLabel(QStringLiteral("所属方案"), m_filterbar));
    planlist = new TCjComboBox(m_filterbar);
    planlist->setObjectName(QStringLiteral("planlist"));
    planlist->setMinimumWidth(160);
    fl->addWidget(planlist);
    fillplans();

    btnfirst = toolbutton(QStringLiteral("第一页"), QStringLiteral("第一页"), QStringLiteral("btnfirst"));
    btnprior = toolbutton(QStringLiteral("上一页"), QStringLiteral("上一页"), QStringLiteral("btnprior"));
    btnnext = toolbutton(QStringLiteral("下一页"), QStringLiteral("下一页"), QStringLiteral("btnnext"));
    btnlast = toolbutton(QStringLiteral("最后一页"), QStringLiteral("最后一页"), QStringLiteral("btnlast"));
    btnrefresh = toolbutton(QStringLiteral("刷新"), QStringLiteral("刷新"), QStringLiteral("btnrefresh"));
    for (QToolButton *b : {btnfirst, btnprior, btnnext, btnlast, btnrefresh})
        bl->addWidget(b);
    bl->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("确定"), m_bottom);
    ok->setObjectName(QStringLiteral("btnok"));
    bl->addWidget(ok);
    connect(btnfirst, &QToolButton::clicked, this, &TArticleListForm::firstpage);
    connect(btnprior, &QToolButton::clicked, this, &TArticleListForm::prevpage);
    connect(btnnext, &QToolButton::clicked, this, &TArticleListForm::nextpage);
    connect(btnlast, &QToolButton::clicked, this, &TArticleListForm::lastpage);
    connect(btnrefresh, &QToolButton::clicked, this, &TArticleListForm::refresh);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

TListCondition TArticleListForm::basecondition() const
{
    // The text carries the where, so further conditions are added as " and ...". Both lists read
    // the same table and differ in this flag: 0 for unpublished, 1 for published.
    return {QStringLiteral(" where postflag=:postflag"), {{QStringLiteral(":postflag"), m_published ? 1 : 0}}};
}

QToolButton *TArticleListForm::toolbutton(const QString &caption, const QString &hint, const QString &name)
{
    auto *b = new QToolButton(this);
    b->setText(caption);
    b->setObjectName(name);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

void TArticleListForm::buildgrid(const QVector<TArticleListModel::Column> &columns)
{
    m_model = new TArticleListModel(columns, this);
    // setModel() gives the view a new selection model, so connections to selectionModel() have to
    // be made after this.
    D_list->setModel(m_model);
    D_list->setItemDelegate(new ListDelegate(D_list));
    D_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    D_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    D_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    D_list->verticalHeader()->setDefaultSectionSize(20);
    D_list->horizontalHeader()->setHighlightSections(false);
    for (int c = 0; c < columns.size(); ++c)
        D_list->horizontalHeader()->resizeSection(c, columns.at(c).width);

    // The command bar ends with the page selector.
    auto *tl = static_cast<QHBoxLayout *>(m_toolbar->layout());
    // Buttons that the subclass added earlier stand before this one. selall is made here, but the
    // subclass places it, after inserting its own buttons behind btndelete.
    tl->addWidget(btndelete = toolbutton(QStringLiteral("删除选中"), QStringLiteral("将选中的信息记录删除"),
                                         QStringLiteral("btndelete")));
    selall = new QCheckBox(QStringLiteral("全选"), m_toolbar);
    selall->setObjectName(QStringLiteral("selall"));
    selall->setToolTip(QStringLiteral("选择当前页全部信息记录"));
    connect(btndelete, &QToolButton::clicked, this, &TArticleListForm::deleteClick);
    // A new page starts with nothing selected.
    connect(m_model, &QAbstractItemModel::modelReset, selall, [this] { selall->setChecked(false); });
    // setChecked() does not send clicked, unlike toggled, so unticking the box from code leaves
    // the selection alone.
    connect(selall, &QCheckBox::clicked, this, &TArticleListForm::selallClick);
    Q_UNUSED(btnclear);
}

void TArticleListForm::fillplans()
{
    // names and values run in step. The first entry has an empty value, which the filters read as
    // no plan condition; if the query fails it is the one entry left.
    QStringList names{QStringLiteral("全部")};
    QStringList values{QString()};
    if (DM) {
        QSqlQuery q(DM->FConnbase());
        if (sql::exec(q, QStringLiteral("select * from plan order by name asc")))
            while (q.next()) {
                names << q.value(QStringLiteral("name")).toString();
                values << q.value(QStringLiteral("id")).toString();
            }
    }
    // Once the filters are connected, a refill without this block would send currentIndexChanged
    // and start a query.
    const QSignalBlocker block(planlist);
    planlist->clear();
    planlist->addItems(names);
    planlist->SetValues(values);
    planlist->setCurrentIndex(0);
}

void TArticleListForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Qt sends show events again, for example when a minimised window comes back. Those must not
    // throw the user back to page one.
    if (m_activated)
        return;
    m_activated = true;
    // Draws the still empty window before the first query holds up the event loop.
    repaint();
    m_page = 1;
    m_where = basecondition();
    firstpage();
}

void TArticleListForm::postedits()
{
    // Writes what was typed but not yet committed. It has to run before the rows are replaced,
    // since pending text belongs to a row number of the page now shown.
    static_cast<ListGrid *>(D_list)->posteditor();
    postrow();
}

bool TArticleListForm::applycondition(const TListCondition &w, int limit, QString *error)
{
    // Pending text goes out first, as open() replaces the rows it belongs to. The new condition
    // then holds for the paging methods too, which read m_where.
    postedits();
    m_where = w;
    m_page = 1;
    return m_model->open(m_where, TArticleListModel::Edge::None, 0, false, limit, error);
}

void TArticleListForm::firstpage()
{
    postedits();
    m_page = 1;
    m_model->open(m_where, TArticleListModel::Edge::None, 0, false, kPageSize);
}

void TArticleListForm::refresh()
{
    postedits();
    // The model repeats its last opening with the same edge id, so the user stays on the page. If
    // that fails, the model also forgets the opening.
    if (!m_model->reopen())
        m_model->clear();
}

void TArticleListForm::nextpage()
{
    // Counted afresh at each call, as rows may have come or gone since the page was read. The
    // division rounds up: with 100 rows to a page, 250 matches would make 3 pages. A failed count
    // (-1) gives 0 pages and leads to a refresh.
    const qint64 count = TArticleListModel::count(m_where);
    const qint64 pages = count <= 0 ? 0 : (count + kPageSize - 1) / kPageSize;
    if (pages == 1) {
        firstpage();
        return;
    }
    // On (or, after deletions, beyond) the last page the page is read again.
    if (pages == 0 || m_page >= pages) {
        refresh();
        return;
    }
    postedits();
    const int n = m_model->rowCount();
    // The oldest row shown is the bound of the next page. Paging by id and not by offset means
    // that rows deleted on this page make the next one skip nothing.
    const qint64 edge = n > 0 ? m_model->idAt(n - 1) : 1;
    ++m_page;
    m_model->open(m_where, TArticleListModel::Edge::Below, edge, false, kPageSize);
}

void TArticleListForm::prevpage()
{
    // Page 1 is read from the newest row and not from an edge, so it also shows articles added
    // since.
    if (m_page <= 2) {
        firstpage();
        return;
    }
    postedits();
    --m_page;
    const qint64 edge = m_model->rowCount() > 0 ? m_model->idAt(0) : 1;
    // Ascending order picks the rows next above the edge; descending would fetch the newest of
    // all. With edge 50 and 10 rows to a page, unbroken ids give 51 to 60, which the model shows
    // as 60 to 51.
    m_model->open(m_where, TArticleListModel::Edge::Above, edge, true, kPageSize);
}

void TArticleListForm::lastpage()
{
    const qint64 count = TArticleListModel::count(m_where);
    // One page or none: the first page is the last.
    if (count <= kPageSize) {
        firstpage();
        return;
    }
    postedits();
    m_page = int((count + kPageSize - 1) / kPageSize);
    // With 250 matches and 100 rows to a page, this is page 3 and the 50 oldest rows are read;
    // with 200 the remainder is 0 and a full page is read. The ascending read starts at the oldest
    // row, so no edge is needed.
    const int rest = int(count % kPageSize);
    // The last page holds the oldest rows.
    m_model->open(m_where, TArticleListModel::Edge::None, 0, true, rest == 0 ? kPageSize : rest);
}

QList<int> TArticleListForm::targetrows() const
{
    QList<int> rows;
    for (const QModelIndex &i : D_list->selectionModel()->selectedRows())
        rows << i.row();
    // With nothing selected the current row is meant, or else row 0. Row 0 need not exist, so
    // callers leave early when the model is empty.
    if (rows.isEmpty()) {
        const QModelIndex cur = D_list->currentIndex();
        rows << (cur.isValid() ? cur.row() : 0);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TArticleListForm::endmarking()
{
    D_list->clearSelection();
    selall->setChecked(false);
}

void TArticleListForm::markrows(const QVariantMap &flags, bool reread)
{
    if (m_model->rowCount() == 0)
        return;
    postedits();
    const QList<int> rows = targetrows();
    QSqlDatabase db = data_db();
    // One transaction saves a commit for each row. If it cannot be started, the updates stand by
    // themselves.
    const bool tx = db.transaction();
    // A row that cannot be written is skipped.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        m_model->update(*it, flags);
    if (tx)
        db.commit();
    // Callers ask for this when they change postflag, for the rows then no longer match this
    // list's condition. Otherwise the rows stay in view with their new mark, even if a filter
    // would now leave them out.
    if (reread)
        refresh();
    endmarking();
}

void TArticleListForm::deleteClick()
{
    if (m_model->rowCount() == 0)
        return;
    if (!msgbox(QStringLiteral("确定删除？"), QStringLiteral("提示"), MsgKind::Confirm))
        return;
    deleterows();
}

void TArticleListForm::deleterows()
{
    if (m_model->rowCount() == 0)
        return;
    postedits();
    const qsizetype selected = D_list->selectionModel()->selectedRows().size();
    const QList<int> rows = targetrows();
    QSqlDatabase db = data_db();
    const bool tx = db.transaction();
    // Rows whose delete went through. They stay in the grid until the commit is over, because the
    // row numbers must keep matching the model while idAt() is still being asked.
    QList<int> gone;
    for (int r : rows)
        if (sql::exec(db, QStringLiteral("delete from list where id=:id"), {{QStringLiteral(":id"), m_model->idAt(r)}}))
            gone << r;
    // After a failed commit the rows still exist, so gone is emptied and the grid goes on showing
    // them.
    if (tx && !db.commit()) {
        db.rollback();
        gone.clear();
    }
    m_model->removeShown(gone);
    // Vacuuming rewrites the database file, so it is kept for larger deletions: 11 selected rows
    // bring it on, 10 do not. It cannot run inside a transaction and thus comes after the commit.
    if (selected > 10)
        vacuum_data();
    endmarking();
}

void TArticleListForm::clearClick()
{
    const QString ask = m_published ? QStringLiteral("您确定要删除所有已发布的文章记录？")
                                    : QStringLiteral("您确定要删除所有未发布的文章记录？");
    if (!msgbox(ask, QStringLiteral("提示"), MsgKind::Confirm))
        return;
    clearrows();
}

void TArticleListForm::clearrows()
{
    postedits();
    stopflag = false;
    QSqlQuery q(data_db());
    bool anydone = false;
    int retries = 0;
    // Deletes by postflag alone: the plan, date and other filters on screen do not narrow it. One
    // run takes at most 2000 rows, so the window can handle events in between.
    const QString batch = QStringLiteral("delete from list where rowid IN (select rowid from list where "
                                         "postflag=:postflag limit 2000)");
    const sql::Params p{{QStringLiteral(":postflag"), m_published ? 1 : 0}};
    while (!run_stopped(stopflag)) {
        // A failure of the very first batch ends the clearing at once. Later, a failing batch gets
        // three retries with a delay before each, and the fourth failure in a row gives up.
        if (!sql::exec(q, batch, p)) {
            // The batches before stay deleted; a failing one is tried a few times more.
            if (!anydone || ++retries > kClearRetries)
                break;
            delay(100);
            continue;
        }
        anydone = true;
        retries = 0;
        const int n = q.numRowsAffected();
        // User input is handled here too, so the window may be closed while the loop runs; done()
        // then calls run_stop() and clears the model.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The end shows as a batch that deletes nothing: 4500 rows go as 2000, 2000 and 500, and a
        // fourth run finds 0.
        if (n < 1)
            break;
    }
    // If the window was closed meanwhile, the model has no opening left to repeat and the grid
    // stays empty.
    refresh();
    selall->setChecked(false);
}

void TArticleListForm::selallClick(bool checked)
{
    // Takes in the rows the model holds now. In a list read by chunks, rows fetched later are not
    // selected.
    if (checked)
        D_list->selectAll();
    else
        D_list->clearSelection();
}

void TArticleListForm::done(int r)
{
    if (!m_closing) {
        m_closing = true;
        run_stop();
        // Edits go out while the rows are still there; after clear() there would be no id to write
        // them to.
        postedits();
        if (m_model)
            m_model->clear();
        // The main window's article query was closed while the list showed: it shows again what
        // it showed before, which need not be the current plan's articles.
        if (Frm_work)
            Frm_work->refreshworkquery();
    }
    QDialog::done(r);
}

// ---------------------------------------------------------------------------------------------
// Unpublished articles

TFrm_list::TFrm_list(QWidget *parent) : TArticleListForm(false, parent)
{
    setObjectName(QStringLiteral("Frm_list"));
    setWindowTitle(QStringLiteral("未发布文章列表"));
    auto *tl = static_cast<QHBoxLayout *>(m_toolbar->layout());
    btnaction = toolbutton(QStringLiteral("标记处理"), QStringLiteral("将选中信息记录标记为已处理状态"),
                           QStringLiteral("btnaction"));
    btnpost = toolbutton(QStringLiteral("标记发布"), QStringLiteral("将选中信息记录标记为已发布状态"),
                         QStringLiteral("btnpost"));
    btnrepost = toolbutton(QStringLiteral("重新发布"), QStringLiteral("将选中信息记录标记为待处理状态"),
                           QStringLiteral("btnrepost"));
    for (QToolButton *b : {btnaction, btnpost, btnrepost})
        tl->addWidget(b);
    buildgrid({{QStringLiteral("title"), QStringLiteral("标题"), 319, false},
               {QStringLiteral("link"), QStringLiteral("网址"), 260, false},
               {QStringLiteral("chkflag"), QStringLiteral("敏感"), 45, true},
               {QStringLiteral("errflag"), QStringLiteral("错误"), 45, true},
               {QStringLiteral("actionflag"), QStringLiteral("处理"), 45, false}});
    btnclear = toolbutton(QStringLiteral("清空全部"), QStringLiteral("将所有未发布文章信息全部删除"),
                          QStringLiteral("btnclear"));
    tl->insertWidget(tl->indexOf(btndelete) + 1, btnclear);
    tl->addWidget(selall);
    tl->addStretch(1);
    connect(btnaction, &QToolButton::clicked, this, [this] { markrows({{QStringLiteral("actionflag"), true}}, false); });
    // A published article counts as handled, so both flags are set together.
    connect(btnpost, &QToolButton::clicked, this, [this] {
        markrows({{QStringLiteral("postflag"), true}, {QStringLiteral("actionflag"), true}}, true);
    });
    connect(btnrepost, &QToolButton::clicked, this,
            [this] { markrows({{QStringLiteral("actionflag"), false}}, false); });
    connect(btnclear, &QToolButton::clicked, this, [this] { clearClick(); });

    auto *fl = static_cast<QHBoxLayout *>(m_filterbar->layout());
    rball = new QRadioButton(QStringLiteral("全部"), m_filterbar);
    rbwait = new QRadioButton(QStringLiteral("待处理"), m_filterbar);
    rbdone = new QRadioButton(QStringLiteral("已处理"), m_filterbar);
    rball->setObjectName(QStringLiteral("rball"));
    rbwait->setObjectName(QStringLiteral("rbwait"));
    rbdone->setObjectName(QStringLiteral("rbdone"));
    rball->setChecked(true);
    auto *group = new QButtonGroup(this);
    for (QRadioButton *b : {rball, rbwait, rbdone}) {
        group->addButton(b);
        fl->addWidget(b);
    }
    fl->addSpacing(12);
    fl->addWidget(new QLabel(QStringLiteral("错误类型"), m_filterbar));
    errlist = new TCjComboBox(m_filterbar);
    errlist->setObjectName(QStringLiteral("errlist"));
    errlist->addItems({QStringLiteral("全部"), QStringLiteral("0 正常"), QStringLiteral("1 文章重复"),
                       QStringLiteral("2 文章采集失败"), QStringLiteral("3 标题处理异常"),
                       QStringLiteral("4 检查重复失败"), QStringLiteral("5 采集分页失败"),
                       QStringLiteral("6 数据分析失败"), QStringLiteral("7 附件下载异常"),
                       QStringLiteral("8 附件上传异常"), QStringLiteral("9 文章发布异常"),
                       QStringLiteral("10 文章回复异常")});
    QStringList codes{QString()};
    for (int i = 0; i <= 10; ++i)
        codes << QString::number(i);
    errlist->SetValues(codes);
    fl->addWidget(errlist);
    chkmg = new QCheckBox(QStringLiteral("敏感文章"), m_filterbar);
    chkmg->setObjectName(QStringLiteral("chkmg"));
    fl->addWidget(chkmg);
    fl->addStretch(1);
    connect(planlist, &QComboBox::currentIndexChanged, this, &TFrm_list::filterchange);
    connect(errlist, &QComboBox::currentIndexChanged, this, &TFrm_list::filterchange);
    // A change of radio button sends two signals, one for the button going off and one for the
    // button coming on; acting on the latter alone runs one query.
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        if (on)
            filterchange();
    });
    connect(chkmg, &QCheckBox::toggled, this, &TFrm_list::filterchange);

    // The current row's title and link, editable below the grid.
    auto *edits = new QWidget(this);
    auto *el = new QHBoxLayout(edits);
    el->setContentsMargins(0, 0, 0, 0);
    title = new QLineEdit(edits);
    link = new QLineEdit(edits);
    title->setObjectName(QStringLiteral("title"));
    link->setObjectName(QStringLiteral("link"));
    // The edits hold the whole value, however long the page made it: one cut to an edit's
    // usual limit would be written back cut after any change.
    for (QLineEdit *e : {title, link})
        e->setMaxLength(std::numeric_limits<int>::max());
    el->addWidget(new QLabel(QStringLiteral("标题"), edits));
    el->addWidget(title, 3);
    el->addWidget(new QLabel(QStringLiteral("网址"), edits));
    el->addWidget(link, 2);
    static_cast<QVBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_bottom), edits);
    connect(title, &QLineEdit::editingFinished, this, &TFrm_list::postrow);
    connect(link, &QLineEdit::editingFinished, this, &TFrm_list::postrow);
    // postrow() still writes to the old row, as m_editrow changes in showcurrent(). In the other
    // order the text typed for the old row would be lost.
    connect(D_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        postrow();
        showcurrent();
    });
    connect(model(), &QAbstractItemModel::modelReset, this, &TFrm_list::showcurrent);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &TFrm_list::showcurrent);
    // Follows changes made in the grid, but leaves text alone that the user is still typing. The
    // first index is enough, since update() reports one row at a time.
    connect(model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &tl2) {
        if (tl2.row() == m_editrow && !title->isModified() && !link->isModified())
            showcurrent();
    });
}

void TFrm_list::showcurrent()
{
    const QModelIndex cur = D_list->currentIndex();
    // Without a current row the first one is edited; -1 marks an empty list, for which value()
    // gives nothing and both edits are disabled.
    m_editrow = cur.isValid() ? cur.row() : (model()->rowCount() > 0 ? 0 : -1);
    title->setText(model()->value(m_editrow, QStringLiteral("title")).toString());
    link->setText(model()->value(m_editrow, QStringLiteral("link")).toString());
    title->setModified(false);
    link->setModified(false);
    title->setEnabled(m_editrow >= 0);
    link->setEnabled(m_editrow >= 0);
}

void TFrm_list::postrow()
{
    // m_editrow may be left from a longer page, so it is checked against the rows now held.
    if (!title || m_editrow < 0 || m_editrow >= model()->rowCount())
        return;
    QVariantMap f;
    if (title->isModified())
        f.insert(QStringLiteral("title"), title->text());
    if (link->isModified())
        f.insert(QStringLiteral("link"), link->text());
    // The flags are cleared before the update, because its dataChanged signal refreshes the edits
    // only when neither is marked as modified.
    title->setModified(false);
    link->setModified(false);
    if (!f.isEmpty())
        model()->update(m_editrow, f);
}

void TFrm_list::filterchange()
{
    TListCondition w = basecondition();
    const QString plan = planlist->currentValue().trimmed();
    if (!plan.isEmpty()) {
        w.where += QStringLiteral(" and planid=:planid");
        w.params.insert(QStringLiteral(":planid"), plan.toLongLong());
    }
    // A button is off when the filter leaves it nothing to change: waiting rows already have
    // actionflag 0, handled ones 1.
    if (rbwait->isChecked()) {
        w.where += QStringLiteral(" and actionflag=0");
        btnaction->setEnabled(true);
        btnrepost->setEnabled(false);
    } else if (rbdone->isChecked()) {
        w.where += QStringLiteral(" and actionflag=1");
        btnaction->setEnabled(false);
        btnrepost->setEnabled(true);
    } else {
        btnaction->setEnabled(true);
        btnrepost->setEnabled(true);
    }
    // Tested as text, because "0" is an error code to filter by, while the empty value means all.
    const QString code = errlist->currentValue();
    if (!code.isEmpty()) {
        w.where += QStringLiteral(" and errflag=:errflag");
        w.params.insert(QStringLiteral(":errflag"), code.toInt());
    }
    if (chkmg->isChecked())
        w.where += QStringLiteral(" and chkflag=1");
    applycondition(w);
}

// ---------------------------------------------------------------------------------------------
// Published articles

TFrm_clist::TFrm_clist(QWidget *parent) : TArticleListForm(true, parent)
{
    setObjectName(QStringLiteral("Frm_clist"));
    setWindowTitle(QStringLiteral("已发布文章列表"));
    auto *tl = static_cast<QHBoxLayout *>(m_toolbar->layout());
    btnrepost = toolbutton(QStringLiteral("标记重发"), QStringLiteral("将选中信息记录标记为未发布状态"),
                           QStringLiteral("btnrepost"));
    tl->addWidget(btnrepost);
    buildgrid({{QStringLiteral("title"), QStringLiteral("标题"), 309, false},
               {QStringLiteral("link"), QStringLiteral("网址"), 258, false},
               {QStringLiteral("posttime"), QStringLiteral("发布时间"), 130, true}});
    btnclear = toolbutton(QStringLiteral("清空列表"), QString(), QStringLiteral("btnclear"));
    btnvacuum = toolbutton(QStringLiteral("清理空间"), QStringLiteral("清理数据库空间"), QStringLiteral("btnvacuum"));
    tl->insertWidget(tl->indexOf(btndelete) + 1, btnclear);
    tl->insertWidget(tl->indexOf(btnclear) + 1, btnvacuum);
    tl->addWidget(selall);
    tl->addStretch(1);
    // Clearing both flags puts the article back in the unpublished list as one waiting to be
    // handled.
    connect(btnrepost, &QToolButton::clicked, this, [this] {
        markrows({{QStringLiteral("postflag"), false}, {QStringLiteral("actionflag"), false}}, true);
    });
    connect(btnclear, &QToolButton::clicked, this, [this] { clearClick(); });
    connect(btnvacuum, &QToolButton::clicked, this, &TFrm_clist::vacuumClick);

    auto *fl = static_cast<QHBoxLayout *>(m_filterbar->layout());
    fl->addSpacing(12);
    fl->addWidget(new QLabel(QStringLiteral("从"), m_filterbar));
    // Both dates start as today, but they take effect when browse is clicked; a change of plan
    // ignores them.
    dtstart = new QDateEdit(QDate::currentDate(), m_filterbar);
    dtend = new QDateEdit(QDate::currentDate(), m_filterbar);
    dtstart->setObjectName(QStringLiteral("dtstart"));
    dtend->setObjectName(QStringLiteral("dtend"));
    for (QDateEdit *d : {dtstart, dtend}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setMinimumWidth(110);
    }
    fl->addWidget(dtstart);
    fl->addWidget(new QLabel(QStringLiteral("到"), m_filterbar));
    fl->addWidget(dtend);
    auto *browse = toolbutton(QStringLiteral("浏览"), QString(), QStringLiteral("btnbrowse"));
    fl->addWidget(browse);
    fl->addSpacing(12);
    fl->addWidget(new QLabel(QStringLiteral("标题关键词"), m_filterbar));
    Ekey = new QLineEdit(m_filterbar);
    Ekey->setObjectName(QStringLiteral("Ekey"));
    fl->addWidget(Ekey);
    auto *find = toolbutton(QStringLiteral("查找"), QString(), QStringLiteral("btnfind"));
    fl->addWidget(find);
    fl->addStretch(1);
    connect(planlist, &QComboBox::currentIndexChanged, this, &TFrm_clist::planchange);
    connect(browse, &QToolButton::clicked, this, &TFrm_clist::browseClick);
    connect(find, &QToolButton::clicked, this, &TFrm_clist::findClick);
    connect(Ekey, &QLineEdit::returnPressed, this, &TFrm_clist::findClick);
}

TListCondition TFrm_clist::plancondition() const
{
    // Shared by the plan and date filters; the title search starts from basecondition() and so
    // covers all plans.
    TListCondition w = basecondition();
    const QString plan = planlist->currentValue().trimmed();
    if (!plan.isEmpty()) {
        w.where += QStringLiteral(" and planid=:planid");
        w.params.insert(QStringLiteral(":planid"), plan.toLongLong());
    }
    return w;
}

void TFrm_clist::planchange()
{
    QString err;
    if (!applycondition(plancondition(), kPageSize, &err))
        msgbox(err, QStringLiteral("提示"), MsgKind::Error);
}

void TFrm_clist::browseClick()
{
    TListCondition w = plancondition();
    // Both ends are included and the time of day is left out, so the same start and end picks one
    // whole day. Articles without a posttime match no range.
    w.where += QStringLiteral(" and date(:start)<=date(posttime) and date(:end)>=date(posttime)");
    w.params.insert(QStringLiteral(":start"), dtstart->date().toString(QStringLiteral("yyyy-MM-dd")));
    w.params.insert(QStringLiteral(":end"), dtend->date().toString(QStringLiteral("yyyy-MM-dd")));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    applycondition(w);
    QApplication::restoreOverrideCursor();
}

void TFrm_clist::findClick()
{
    TListCondition w = basecondition();
    // Lowered in the same way as lower(title) in the query, or capitals would not match. An empty
    // keyword lists every published article.
    const QString key = ascii_lower(Ekey->text().trimmed());
    if (!key.isEmpty()) {
        // The keyword is found as typed: its own % and _ are no wildcards.
        QString k = key;
        // The backslash goes first, or it would double those put in front of % and _. For 5%_a the
        // bound value becomes %5\%\_a%.
        k.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        w.where += QStringLiteral(" and lower(title) like :key escape '\\'");
        w.params.insert(QStringLiteral(":key"), QLatin1Char('%') + k + QLatin1Char('%'));
    }
    // Every matching row on one page, read as the grid scrolls.
    applycondition(w, 0);
}

void TFrm_clist::vacuumClick() { vacuum_data(); }

// ---------------------------------------------------------------------------------------------

void articlelists_register()
{
    TFrm_work::register_window(QStringLiteral("N71"), [] {
        if (!Frm_list)
            Frm_list = new TFrm_list(nullptr);
        // exec() returns once the window is closed, so it can be deleted right here, and the next
        // command builds a new one with a freshly read plan list.
        Frm_list->exec();
        delete Frm_list;
        Frm_list = nullptr;
    });
    TFrm_work::register_window(QStringLiteral("N72"), [] {
        if (!Frm_clist)
            Frm_clist = new TFrm_clist(nullptr);
        Frm_clist->exec();
        delete Frm_clist;
        Frm_clist = nullptr;
    });
}
