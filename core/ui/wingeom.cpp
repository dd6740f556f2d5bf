/*
 * Pulls a window onto the edges of the screen's work area when the user drags it close to them. An
 * event filter attached to the window sees the move, snap_to_edges works out the place, and the
 * filter moves the window there.
 */
#include "core/ui/wingeom.h"
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint snap_to_edges(const QRect &frame, const QRect &area, int buffer)
{
    QPoint at = frame.topLeft();
    if (!frame.isValid() || !area.isValid())
        return at;
    if (qAbs(frame.left() - area.left()) < buffer)
        at.setX(area.left());
    else if (qAbs(frame.right() - area.right()) < buffer)
        at.setX(area.right() - frame.width() + 1);
    // Judged apart from the horizontal edges, so a window near a corner snaps both ways.
    if (qAbs(frame.top() - area.top()) < buffer)
        at.setY(area.top());
    else if (qAbs(frame.bottom() - area.bottom()) < buffer)
        at.setY(area.bottom() - frame.height() + 1);
    return at;
}

namespace {
class EdgeSnap : public QObject {
public:
    // Being a child of the window, the filter is deleted with it.
    EdgeSnap(QWidget *w, int buffer) : QObject(w), m_window(w), m_buffer(buffer) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Only the moves the window system reports (the user's dragging): where the program
        // itself places the window, such as docking beside an editor, the place stays.
        if (o == m_window && e->type() == QEvent::Move && e->spontaneous() && !m_moving && m_window->isVisible()) {
            const QRect frame = m_window->frameGeometry();
            QScreen *s = QGuiApplication::screenAt(frame.center());
            if (!s)
                s = m_window->screen();
            if (s) {
                const QPoint to = snap_to_edges(frame, s->availableGeometry(), m_buffer);
                if (to != frame.topLeft()) {
                    // move() can deliver another Move event at once; the flag keeps the filter
                    // from answering its own move.
                    m_moving = true;
                    m_window->move(m_window->pos() + (to - frame.topLeft()));
                    m_moving = false;
                }
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    int m_buffer;
    bool m_moving = false;
};
} // namespace

void install_edgesnap(QWidget *window, int buffer)
{
    if (window)
        new EdgeSnap(window, buffer);
}
