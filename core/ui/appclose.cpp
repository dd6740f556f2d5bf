#include "core/ui/appclose.h"
#include <QApplication>
#include <QPointer>
#include <QWidget>

void close_for_termination(QWidget *mainwindow)
{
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
