// The program's main block: launcher, data module, main window, message loop.
#include "core/dm.h"
#include "core/settings.h"
#include "core/update.h"
#include "core/ui/appclose.h"
#include "core/ui/qxcontrols.h"
#include "editors/editors.h"
#include "engine/msgbox_widgets.h"
#include "engine/start.h"
#include "engine/windows.h"
#include "engine/work.h"
#include "engine/worklog.h"
#include "platform/memtrim.h"
#include "platform/termsignal.h"
#include <QPointer>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

int main(int argc, char *argv[])
{
    tune_allocator();
    restartflag = false;
#ifdef Q_OS_UNIX
    // The browser engine refuses its sandbox to the administrator.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wordharvest3"));
    QApplication::setQuitOnLastWindowClosed(false);
    install_translations();
    install_widget_msgbox();
    install_hintwindow();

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

    engine_windows_init();
    editors_init();
    QPointer<TFrm_work> work = make_main_window(QCoreApplication::arguments());
    // A termination signal or the end of the session closes the window as its close
    // button does, so selections, placement and the current plan are kept; a step under way
    // first lets its transfer end.
    on_termination([work] {
        if (work)
            work->terminationrequest();
        else
            close_for_termination(nullptr);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [work](QSessionManager &) {
        if (work)
            work->FormCloseQuery();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [work] {
        if (work)
            work->FormCloseQuery();
    });
    launcher->hide();
    work->showatstart(rdatabase.ismini);
    delete launcher;
    app.exec();
    delete work;
    delete dm;
    // The old process is on its way out when the restart program starts; it waits for the end.
    restart_run();
    return 0;
}
