/*
 * Turns each vertical wheel event in the application into one step, taking only the sign of its
 * delta. The grid is tried first and gets an arrow key; otherwise the parents are climbed to the
 * nearest slider or scroll area. Returning true ends the event there, false lets it go on as
 * usual.
 */
#include "engine/wheelstep.h"
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

TWheelStep::TWheelStep(QAbstractItemView *grid, QObject *parent) : QObject(parent), m_grid(grid)
{
    qApp->installEventFilter(this);
}

static bool is_inside(const QWidget *w, const QWidget *outer)
{
    return outer && (w == outer || outer->isAncestorOf(w));
}

bool TWheelStep::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *we = static_cast<QWheelEvent *>(event);
    const int delta = we->angleDelta().y();
    if (delta == 0)
        return false;   // a sideways wheel is not ours
    auto *w = static_cast<QWidget *>(watched);
    const bool up = delta > 0;

    // Must come before the climb: the grid is itself a scroll area and would be scrolled instead
    // of changing its row.
    if (is_inside(w, m_grid)) {
        QKeyEvent key(QEvent::KeyPress, up ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(m_grid, &key);
        return true;
    }
    const auto step = up ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
    // A spin or combo box is no scrolling control: the wheel scrolls what holds it, or
    // nothing, and never turns its value.
    bool valuebox = false;
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QComboBox *>(p)) {
            valuebox = true;
            // Climbing goes on, so a spin box inside a scroll area scrolls that area.
            continue;
        }
        if (auto *slider = qobject_cast<QAbstractSlider *>(p)) {
            slider->triggerAction(step);
            return true;
        }
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p)) {
            area->verticalScrollBar()->triggerAction(step);
            return true;
        }
        // A dialog can have a parent widget; stopping here keeps its wheel from scrolling the
        // window behind.
        if (p->isWindow())
            break;
    }
    return valuebox;
}
