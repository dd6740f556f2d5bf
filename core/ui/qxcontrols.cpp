#include "core/ui/qxcontrols.h"
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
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
    const QRect r = CalcHintRect(400, hint, font());
    // Room for the 1-pixel frame on every side.
    resize(r.width() + 2, r.height() + 2);
    QPoint p = pos + QPoint(0, 20);
    if (QScreen *s = QGuiApplication::screenAt(pos)) {
        const QRect a = s->availableGeometry();
        p.setX(qMin(p.x(), a.right() - width()));
        p.setY(qMin(p.y(), a.bottom() - height()));
    }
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
    p.drawText(rect().adjusted(1 + 2, 1 + 2, -1, -1), kHintFlags, m_hint);
}

namespace {

// Catches the tooltip events of every widget and shows the program's hint window.
class HintFilter : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto *w = qobject_cast<QWidget *>(o);
            const QString tip = w ? w->toolTip() : QString();
            if (tip.isEmpty()) {
                if (g_hint)
                    g_hint->hide();
                return false;
            }
            if (!g_hint)
                g_hint = new TQxHintWindow;
            g_hint->activateHint(static_cast<QHelpEvent *>(e)->globalPos(), tip);
            m_hide.start(4000);
            return true;
        }
        if (g_hint && g_hint->isVisible() &&
            (e->type() == QEvent::Leave || e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress)) {
            g_hint->hide();
        }
        return false;
    }
    HintFilter()
    {
        m_hide.setSingleShot(true);
        QObject::connect(&m_hide, &QTimer::timeout, [] {
            if (g_hint)
                g_hint->hide();
        });
    }

private:
    QTimer m_hide;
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
}

void TCjCheckListBox::addCheckItems(const QStringList &items)
{
    for (const QString &t : items) {
        auto *it = new QListWidgetItem(t, this);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
}

QStringList TCjCheckListBox::checkedValues() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        if (item(i)->checkState() == Qt::Checked)
            out << Fvalues.value(i);
    return out;
}
