#include "engine/msgbox_widgets.h"
#include "core/msg.h"
#include "engine/work/scheduler.h"
#include <QApplication>
#include <QMessageBox>

void install_widget_msgbox()
{
    set_msgsink([](const QString &text, const QString &caption, MsgKind kind) {
        // A box without a caption of its own carries the application title, which follows the
        // plan at work.
        const QString app = apptitle();
        const QString title = !caption.isEmpty() ? caption : !app.isEmpty() ? app : QApplication::applicationName();
        QWidget *parent = QApplication::activeWindow();
        switch (kind) {
        case MsgKind::Question:
            return QMessageBox::question(parent, title, text) == QMessageBox::Yes;
        case MsgKind::Warning:
            QMessageBox::warning(parent, title, text);
            return true;
        case MsgKind::Error:
            QMessageBox::critical(parent, title, text);
            return true;
        case MsgKind::Information:
            break;
        }
        QMessageBox::information(parent, title, text);
        return true;
    });
}
