#include "engine/msgbox_widgets.h"
#include "core/msg.h"
#include <QApplication>
#include <QMessageBox>

void install_widget_msgbox()
{
    set_msgsink([](const QString &text, const QString &caption, MsgKind kind) {
        const QString title = caption.isEmpty() ? QApplication::applicationName() : caption;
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
