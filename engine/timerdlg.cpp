#include "engine/timerdlg.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

using WindowList = QList<QPointer<QWidget>>;

struct TimedDialog {
    WindowList snapshot;          // every top-level window when armed
    WindowList search;            // the enabled, visible ones at the first tick
    bool searched = false;
    bool watching = false;        // a box was found (it may have gone since)
    QPointer<QWidget> target;
    qint64 start = 0;
    int timeout = 0;
    bool countdown = false;
    qint64 lastshown = 0;
    QString savedtitle;
    QTimer *timer = nullptr;
};

TimedDialog &state()
{
    static TimedDialog s;
    return s;
}

qint64 now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// The top-level windows of the GUI thread: all of them, or only those a user can see and use.
WindowList CollectWindows(bool all)
{
    WindowList list;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (all || (w->isEnabled() && w->isVisible()))
            list.append(w);
    return list;
}

bool WindowInList(const WindowList &list, const QWidget *w)
{
    for (const QPointer<QWidget> &p : list)
        if (p == w)
            return true;
    return false;
}

void TimedDialogTick()
{
    TimedDialog &s = state();
    if (!s.watching && !s.searched && s.timer) {
        s.searched = true;
        s.search = CollectWindows(false);
        // A modal box is the active window once it shows; the modal stack knows it even where
        // the platform is slow to hand out the focus.
        const QWidget *active = QApplication::activeWindow();
        const QWidget *modal = QApplication::activeModalWidget();
        for (const QPointer<QWidget> &w : std::as_const(s.search)) {
            if (w && !WindowInList(s.snapshot, w) && (w == active || w == modal)) {
                s.target = w;
                break;
            }
        }
        if (!s.target) {
            DisarmTimedDialog();
            return;
        }
        s.watching = true;
        s.start = now();
        s.savedtitle = s.target->windowTitle().left(500);
        s.lastshown = 0;
    }
    if (!s.watching)
        return;
    if (!s.target || !s.target->isVisible() || !s.target->isEnabled()) {
        DisarmTimedDialog();
        return;
    }
    const qint64 remaining = s.timeout - (now() - s.start);
    if (remaining - 1 <= 0) {
        // Queued, so the title is back before the box goes.
        QMetaObject::invokeMethod(s.target.data(), &QWidget::close, Qt::QueuedConnection);
        DisarmTimedDialog();
        return;
    }
    if (s.countdown) {
        const qint64 seconds = (remaining + 999) / 1000;
        if (seconds != s.lastshown) {
            s.target->setWindowTitle(s.savedtitle + QStringLiteral("  ") + QString::number(seconds));
            s.lastshown = seconds;
        }
    }
}

} // namespace

void ArmTimedDialog(int timeoutms, bool countdown)
{
    DisarmTimedDialog();
    TimedDialog &s = state();
    s.snapshot = CollectWindows(true);
    s.timer = new QTimer(qApp);
    s.timer->setInterval(100);
    QObject::connect(s.timer, &QTimer::timeout, s.timer, &TimedDialogTick);
    s.timer->start();
    s.start = now();
    s.timeout = timeoutms;
    s.countdown = countdown;
}

void DisarmTimedDialog()
{
    TimedDialog &s = state();
    if (s.target)
        s.target->setWindowTitle(s.savedtitle);
    if (s.timer) {
        // The tick may be the caller: the timer goes once its signal has returned.
        s.timer->stop();
        s.timer->deleteLater();
        s.timer = nullptr;
    }
    s.target.clear();
    s.watching = false;
    s.searched = false;
    s.snapshot.clear();
    s.search.clear();
    s.timeout = 0;
}

bool TimedDialogArmed() { return state().timer != nullptr; }
