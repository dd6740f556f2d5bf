// The program's main block: launcher, data module, main window, message loop.
#include "core/dm.h"
#include "core/settings.h"
#include "engine/msgbox_widgets.h"
#include "engine/start.h"
#include "engine/work.h"
#include <QApplication>

bool restartflag = false;
QString restartextra;

int main(int argc, char *argv[])
{
    restartflag = false;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wordharvest3"));
    QApplication::setQuitOnLastWindowClosed(false);
    install_widget_msgbox();

    auto *launcher = new TFrm_start;
    launcher->show();
    launcher->repaint();
    QApplication::processEvents();

    auto *dm = new TDM(&app);
    if (!launcher->start()) {
        delete dm;
        delete launcher;
        return 0;
    }

    auto *work = new TFrm_work;
    work->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(work, &QObject::destroyed, &app, &QApplication::quit);
    launcher->hide();
    if (!rdatabase.ismini)
        work->show();
    delete launcher;
    app.exec();
    delete dm;
    return 0;
}
