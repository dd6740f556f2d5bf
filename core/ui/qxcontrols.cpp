#include "core/ui/qxcontrols.h"
#include "core/text.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

static QFont g_hintfont;
static bool g_hintfont_set = false;
static QPointer<TQxHintWindow> g_hint;

void set_hintfont(const QFont &font)
{
    g_hintfont = font;
    g_hintfont_set = true;
}

QFont hintfont() { return g_hintfont_set ? g_hintfont : QApplication::font(); }

TQxHintWindow *current_hintwindow() { return g_hint; }

static constexpr int kHintFlags = Qt::TextExpandTabs | Qt::TextDontClip;

TQxHintWindow::TQxHintWindow(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    setPalette(QToolTip::palette());
}

QRect TQxHintWindow::CalcHintRect(int MaxWidth, const QString &hint, const QFont &font)
{
    const QFontMetrics fm(font);
    QRect r = fm.boundingRect(QRect(0, 0, MaxWidth, 0), kHintFlags, hint);
    r.moveTopLeft(QPoint(0, 0));
    r.setWidth(r.width() + 6);
    r.setHeight(r.height() + 2);
    return r;
}

void TQxHintWindow::activateHint(const QPoint &pos, const QString &hint)
{
    m_hint = hint;
    setFont(hintfont());
    QScreen *s = QGuiApplication::screenAt(pos);
    if (!s)
        s = QGuiApplication::primaryScreen();
    const QRect a = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
    // A hint may hold a whole value (a pasted page in a grid cell): only what the screen can
    // show is laid out and drawn, so the window is never longer or wider than the screen (a
    // window of the text's own size would take more memory than the machine has).
    const QFontMetrics fm(font());
    const qsizetype lines = a.height() / qMax(1, fm.lineSpacing()) + 1;
    QStringList shown = hint.split(QLatin1Char('\n'));
    if (shown.size() > lines)
        shown.resize(lines);
    for (QString &l : shown)
        if (l.size() > a.width()) // no character is narrower than a pixel
            l = char_left(l, a.width());
    m_shown = shown.join(QLatin1Char('\n'));
    const QRect r = CalcHintRect(400, m_shown, font());
    // Room for the 1-pixel frame on every side.
    resize(qMin(r.width() + 2, a.width()), qMin(r.height() + 2, a.height()));
    QPoint p = pos + QPoint(0, 20);
    p.setX(qMax(a.left(), qMin(p.x(), a.right() - width())));
    p.setY(qMax(a.top(), qMin(p.y(), a.bottom() - height())));
    move(p);
    show();
    update();
}

void TQxHintWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::ToolTipText).darker(150));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.setFont(font());
    p.drawText(rect().adjusted(1 + 2, 1 + 2, -1, -1), kHintFlags, m_shown);
}

namespace {

// The hint of the cell or header section under pos in an item view's viewport, or empty.
QString itemhint(QWidget *viewport, const QPoint &pos)
{
    auto *view = qobject_cast<QAbstractItemView *>(viewport->parentWidget());
    if (!view || view->viewport() != viewport || !view->model())
        return {};
    if (auto *header = qobject_cast<QHeaderView *>(view)) {
        const int section = header->logicalIndexAt(pos);
        return section < 0 ? QString()
                           : header->model()->headerData(section, header->orientation(), Qt::ToolTipRole).toString();
    }
    const QModelIndex index = view->indexAt(pos);
    return index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
}

// Catches the tooltip events of every widget and shows the program's hint window.
class HintFilter : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto *w = qobject_cast<QWidget *>(o);
            const auto *help = static_cast<QHelpEvent *>(e);
            QString tip = w ? w->toolTip() : QString();
            // Cells of tables, trees and lists, and header sections, carry their own hints.
            if (tip.isEmpty() && w)
                tip = itemhint(w, help->pos());
            if (tip.isEmpty()) {
                if (g_hint)
                    g_hint->hide();
                return false;
            }
            if (!g_hint)
                g_hint = new TQxHintWindow;
            // Moving on from a control whose hint was showing: the short pause first.
            if (m_active && w != m_from) {
                m_active = false;
                m_pendingwidget = w;
                m_pendingpos = help->globalPos();
                m_pendingtip = tip;
                m_short.start(kHintShortPause);
                return true;
            }
            show(w, help->globalPos(), tip);
            return true;
        }
        // Leaving a control whose hint waits for the short pause: that hint is not shown.
        if (e->type() == QEvent::Leave && o == m_pendingwidget && m_short.isActive()) {
            m_short.stop();
            m_pendingwidget = nullptr;
        }
        if (e->type() == QEvent::Leave && g_hint && g_hint->isVisible() && o == m_from) {
            g_hint->hide();
            m_active = true;
        } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress) {
            m_active = false;
            m_short.stop();
            if (g_hint && g_hint->isVisible())
                g_hint->hide();
        }
        return false;
    }
    HintFilter()
    {
        m_hide.setSingleShot(true);
        m_short.setSingleShot(true);
        QObject::connect(&m_hide, &QTimer::timeout, [] {
            if (g_hint)
                g_hint->hide();
        });
        QObject::connect(&m_short, &QTimer::timeout, [this] {
            if (m_pendingwidget && m_pendingwidget->isVisible())
                show(m_pendingwidget, m_pendingpos, m_pendingtip);
        });
    }

private:
    void show(QWidget *w, const QPoint &at, const QString &tip)
    {
        m_from = w;
        g_hint->activateHint(at, tip);
        m_hide.start(kHintHidePause);
    }
    QTimer m_hide;
    QTimer m_short;
    QPointer<QWidget> m_from;
    bool m_active = false;
    QPointer<QWidget> m_pendingwidget;
    QPoint m_pendingpos;
    QString m_pendingtip;
};

// The application's style with the hint pause of the program.
class HintTimingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return kHintPause;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void install_hintwindow()
{
    static HintFilter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new HintFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
    QApplication::setStyle(new HintTimingStyle(QApplication::style()->name()));
}

QCursor screen_cursor(int number)
{
    if (number != kDragCopyCursor)
        return QCursor(Qt::ArrowCursor);
    // The drag-and-copy cursor: an arrow with a small box holding a plus at its lower right.
    static const QCursor cursor = [] {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QPolygon arrow({{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}});
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawPolygon(arrow);
        p.setBrush(Qt::white);
        p.drawRect(14, 16, 12, 12);
        p.drawLine(17, 22, 23, 22);
        p.drawLine(20, 19, 20, 25);
        p.end();
        return QCursor(pm, 0, 0);
    }();
    return cursor;
}

