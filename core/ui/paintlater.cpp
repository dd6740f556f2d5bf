#include "core/ui/paintlater.h"
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {
// Marks a widget whose painting this helper holds, so that only this helper lets it go again.
const char *const kHeld = "wh_paintheld";
} // namespace

void paint_later(QWidget *w, const std::function<void()> &settle)
{
    if (!w)
        return;
    if (w->property(kHeld).toBool())
        return;
    if (!w->updatesEnabled()) {
        if (settle)
            settle();
        return;
    }
    w->setProperty(kHeld, true);
    w->setUpdatesEnabled(false);
    QTimer::singleShot(kPaintInterval, w, [w, settle] {
        w->setProperty(kHeld, false);
        if (settle)
            settle();
        w->setUpdatesEnabled(true); // one paint of the whole widget
    });
}
