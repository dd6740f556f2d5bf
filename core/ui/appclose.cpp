#include "core/ui/appclose.h"
#include "core/msg.h"
#include <QApplication>
#include <QPointer>
#include <QWidget>

void close_for_termination(QWidget *mainwindow)
{
    // Nobody is waited for from here on: a check that refuses a close still says why, on
    // standard error, but no box holds the program open.
    msg_terminating();
    QPointer<QWidget> main = mainwindow;
    // Each round takes one modal window away; the bound only guards against a window that
    // keeps coming back.
    for (int round = 0; round < 64; ++round) {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        modal->close();
        if (modal && modal->isVisible())
            modal->hide();
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal())
            w->hide();
    if (main)
        main->close();
}
