#include "core/ui/paintlater.h"
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace {
// The widgets whose painting this helper holds, so that only this helper lets them go again.
// (A set, not a property of the widget: asking a widget for a property by name walks its class
// tree, and a log view is asked once per line.)
QSet<const QWidget *> &held()
{
    static QSet<const QWidget *> s;
    return s;
}
} // namespace

void paint_later(QWidget *w, const std::function<void()> &settle)
{
    if (!w)
        return;
    if (held().contains(w))
        return;
    if (!w->updatesEnabled()) {
        if (settle)
            settle();
        return;
    }
    held().insert(w);
    // A widget that goes while held takes its hold with it (the timer below goes with it too).
    const QMetaObject::Connection gone =
        QObject::connect(w, &QObject::destroyed, [w] { held().remove(w); });
    w->setUpdatesEnabled(false);
    QTimer::singleShot(kPaintInterval, w, [w, settle, gone] {
        QObject::disconnect(gone);
        held().remove(w);
        if (settle)
            settle();
        w->setUpdatesEnabled(true); // one paint of the whole widget
    });
}
