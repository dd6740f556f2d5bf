// The article grid of the main window: the unprocessed articles of the current plan.
#include "core/dm.h"
#include "core/logsink.h"
#include "core/msg.h"
#include "core/sqldb.h"
#include "core/ui/paintlater.h"
#include "engine/articlelistmodel.h"
#include "engine/work.h"
#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QPainter>
#include <QCache>
#include <QStandardItemModel>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>

namespace {

struct Column {
    const char *field;
    const char *caption;
    int width;
};
// Shown columns in their order; "访问原网址" is a button over the article's link.
const Column kColumns[] = {
    {"title", "文章标题", 420}, {"postflag", "发送", 36}, {"chkflag", "敏感", 36},
    {"errflag", "错误", 36},    {"actionflag", "处理", 36}, {"link", "访问原网址", 76},
};

bool is_flagcolumn(const QString &f) { return f == QLatin1String("postflag") || f == QLatin1String("chkflag"); }
bool is_boolcolumn(const QString &f) { return is_flagcolumn(f) || f == QLatin1String("actionflag"); }

// What a cell's picture depends on: its column, state, size, pixel ratio, colours, fonts and text.
struct CellKey {
    QString field;
    int state;
    int features;
    QSize size;
    int dpr;
    qint64 palette;
    int fonts;
    QString text;
    bool operator==(const CellKey &o) const
    {
        return state == o.state && features == o.features && size == o.size && dpr == o.dpr &&
               palette == o.palette && fonts == o.fonts && field == o.field && text == o.text;
    }
};
size_t qHash(const CellKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.field, k.state, k.features, k.size.width(), k.size.height(), k.dpr, k.palette, k.fonts,
                      k.text);
}

// After each article the grid shows the same rows one place up, so the same cells are drawn
// again and again; drawing a cell's text is most of the cost.  Each cell look (column, text,
// state, size) is drawn once, over the row background the view lays under it, into a picture
// kept by the grid, and copied from there afterwards: the same pixels for less work.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *m = index.model();
        const QString field = m->headerData(index.column(), Qt::Horizontal, Qt::UserRole).toString();
        QStyleOptionViewItem o = option;
        if (field != QLatin1String("link")) {
            initStyleOption(&o, index);
            o.text = cell_text(o.text);
            if (is_boolcolumn(field)) {
                const bool on = index.data().toInt() != 0;
                o.text = flag_mark(on);
                o.displayAlignment = Qt::AlignCenter;
                // Sent and sensitive articles stand out in blue.
                if (on && is_flagcolumn(field))
                    o.palette.setColor(QPalette::Text, wincolor(logcolor::blue));
            }
        }
        if (o.rect.isEmpty())
            return;
        const qreal dpr = p->device() ? p->device()->devicePixelRatio() : 1.0;
        CellKey key{field, int(o.state), int(o.features), o.rect.size(), qRound(dpr * 1000), o.palette.cacheKey(),
                    fontgen(o.font, p->font()), o.text};
        QPixmap cell;
        if (const QPixmap *cached = m_cells.object(key)) {
            cell = *cached;
        } else {
            cell = QPixmap((QSizeF(o.rect.size()) * dpr).toSize());
            cell.setDevicePixelRatio(dpr);
            const QPalette::ColorGroup cg = !(o.state & QStyle::State_Enabled) ? QPalette::Disabled
                                            : (o.state & QStyle::State_Active) ? QPalette::Active
                                                                                : QPalette::Inactive;
            cell.fill(o.palette.color(cg, QPalette::Base));
            QPainter cp(&cell);
            // The view's painter carries its font and pen; so does the picture's.
            cp.setFont(p->font());
            cp.setPen(p->pen());
            cp.setBrush(p->brush());
            cp.setRenderHints(p->renderHints());
            QStyleOptionViewItem local = o;
            local.rect = QRect(QPoint(0, 0), o.rect.size());
            QStyle *style = o.widget ? o.widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_PanelItemViewRow, &local, &cp, o.widget);
            draw(&cp, local, field);
            cp.end();
            m_cells.insert(key, new QPixmap(cell), int(qMax<qint64>(1, qint64(cell.width()) * cell.height() * 4 / 1024)));
        }
        p->drawPixmap(o.rect.topLeft(), cell);
    }

private:
    // Pictures of the cells last shown, in KB: a grid's worth of rows in both row colours; the
    // oldest go first, so the memory stays the same however many articles pass.
    mutable QCache<CellKey, QPixmap> m_cells{4096};

    // The fonts of the cell and of the view's painter as part of a key: they seldom change, and
    // spelling a font out costs more than a cell, so each pair of fonts gets a number.
    int fontgen(const QFont &cellfont, const QFont &viewfont) const
    {
        if (m_fontgen == 0 || cellfont != m_cellfont || viewfont != m_viewfont) {
            m_cellfont = cellfont;
            m_viewfont = viewfont;
            const QString pair = cellfont.key() + QLatin1Char('|') + viewfont.key();
            auto it = m_fontids.constFind(pair);
            if (it == m_fontids.cend())
                it = m_fontids.insert(pair, int(m_fontids.size()) + 1);
            m_fontgen = *it;
        }
        return m_fontgen;
    }
    mutable QFont m_cellfont, m_viewfont;
    mutable QHash<QString, int> m_fontids;
    mutable int m_fontgen = 0;

    static void draw(QPainter *p, const QStyleOptionViewItem &o, const QString &field)
    {
        if (field == QLatin1String("link")) {
            QStyleOptionButton b;
            b.rect = o.rect.adjusted(1, 1, -1, -1);
            b.text = QStringLiteral("...");
            b.state = QStyle::State_Enabled | QStyle::State_Raised;
            QApplication::style()->drawControl(QStyle::CE_PushButton, &b, p);
            return;
        }
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    }
};

// The row numbers at the left.  The grid is laid out again at every refresh, and for that the
// header measures the number of each of its first and last hundred rows, laying out and shaping
// each number's text; a number measures the same every time, so each is measured once (until the
// header's font or style changes).
class RowHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

    void setModel(QAbstractItemModel *model) override
    {
        m_sizes.clear();
        QHeaderView::setModel(model);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        if (const auto it = m_sizes.constFind(text); it != m_sizes.cend())
            return *it;
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        m_sizes.insert(text, size);
        return size;
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            m_sizes.clear();
        return QHeaderView::event(e);
    }

private:
    mutable QHash<QString, QSize> m_sizes;
};

} // namespace

void TFrm_work::buildGrid()
{
    D_list->setVerticalHeader(new RowHeader(Qt::Vertical, D_list));
    D_list->setItemDelegate(new GridDelegate(D_list));
    D_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    D_list->setSelectionMode(QAbstractItemView::SingleSelection);
    D_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    D_list->setAlternatingRowColors(true);
    D_list->verticalHeader()->setDefaultSectionSize(20);
    D_list->verticalHeader()->setMinimumWidth(14);
    D_list->horizontalHeader()->setHighlightSections(false);
    D_list->horizontalHeader()->setStretchLastSection(false);
    QSqlQueryModel *m = DM ? DM->FQwork : nullptr;
    if (!m)
        return;
    // The columns are the grid's own: while the article query is closed (an editor has it
    // closed, no plan was shown yet) the grid shows them over no rows.
    auto *closed = new QStandardItemModel(0, int(std::size(kColumns)), D_list);
    // Every reopened query gets the grid's captions, order and hidden columns again.
    auto arrange = [this, m, closed] {
        QAbstractItemModel *shown = m->columnCount() > 0 ? static_cast<QAbstractItemModel *>(m) : closed;
        if (D_list->model() != shown)
            D_list->setModel(shown);
        QHeaderView *h = D_list->horizontalHeader();
        QSqlRecord r = m->record();
        if (shown == closed)
            for (const Column &col : kColumns)
                r.append(QSqlField(QLatin1String(col.field)));
        for (int c = 0; c < m->columnCount(); ++c)
            h->setSectionHidden(c, true);
        int visual = 0;
        for (const Column &col : kColumns) {
            const int c = r.indexOf(QLatin1String(col.field));
            if (c < 0)
                continue;
            shown->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(col.caption));
            shown->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(col.field), Qt::UserRole);
            h->setSectionHidden(c, false);
            h->moveSection(h->visualIndex(c), visual++);
            h->resizeSection(c, col.width);
            // The title takes what the narrow columns leave, so the link buttons stay in view.
            h->setSectionResizeMode(c, col.field == QLatin1String("title") ? QHeaderView::Stretch
                                                                            : QHeaderView::Interactive);
        }
    };
    connect(m, &QAbstractItemModel::modelReset, D_list, arrange);
    arrange();
    connect(D_list, &QTableView::clicked, this, &TFrm_work::D_listLinkClick);
}

namespace {
// The plan the work query was last opened for; it keeps showing that plan.
bool g_workqueryopened = false;
QString g_workqueryplan;
} // namespace

void TFrm_work::refreshworkquery()
{
    if (g_workqueryopened)
        openworkquery(g_workqueryplan);
}

void TFrm_work::openworkquery(const QString &planid)
{
    if (!DM)
        return;
    g_workqueryopened = true;
    g_workqueryplan = planid;
    // The article connection opens with its first query.
    if (!DM->FconnData().isOpen())
        db_opendata();
    // A refresh resets the model and lays out the header again, over more than one pass of the
    // event loop; the grid is painted once, when all of it has settled.  The parts are held, not
    // the grid itself, so that a list run which switches the whole grid off keeps it off.
    paint_later(D_list->viewport());
    paint_later(D_list->horizontalHeader());
    paint_later(D_list->verticalHeader());
    // The grid reads what it shows (and the row's id), not the articles' bodies: the model keeps
    // every value of the rows it has read, a few hundred rows at a time.
    static const QString kRead = [] {
        QString s = QStringLiteral("select id");
        for (const Column &col : kColumns)
            s += QLatin1Char(',') + QLatin1String(col.field);
        return s + QStringLiteral(" from list where ");
    }();
    QSqlQuery q(DM->FconnData());
    QString err;
    const bool ok = planid.trimmed().isEmpty()
                        ? sql::exec(q, kRead + QStringLiteral("actionflag=0 order by id"), {}, &err)
                        : sql::exec(q, kRead + QStringLiteral("planid=:p and actionflag=0 order by id"),
                                    {{QStringLiteral(":p"), planid.trimmed().toLongLong()}}, &err);
    if (ok)
        DM->FQwork->setQuery(std::move(q));
    else
        addlog(LogView::Info, QStringLiteral("错误：") + err, logcolor::red);
}

void TFrm_work::D_listLinkClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QAbstractItemModel *m = index.model();
    if (m->headerData(index.column(), Qt::Horizontal, Qt::UserRole).toString() != QLatin1String("link"))
        return;
    // The link was taken from a web page: only a web address goes to the default handler, never
    // a local file or another program's scheme that the page put there.
    const QUrl link(index.data().toString().trimmed());
    const QString scheme = link.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !msg_unattended())
        QDesktopServices::openUrl(link);
}

void TFrm_work::setbusycursor(bool busy)
{
    if (busy)
        D_list->viewport()->setCursor(Qt::BusyCursor);
    else
        D_list->viewport()->unsetCursor();
}
