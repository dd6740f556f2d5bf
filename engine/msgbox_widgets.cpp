#include "engine/msgbox_widgets.h"
#include "core/msg.h"
#include "engine/work.h"
#include "engine/work/scheduler.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTranslator>

namespace {
// A box that sits centred over the window that raised it.  The toolkit's own placement
// guesses a window frame and, where there is none (no window manager), lands the box off
// centre; this places it once it has its final size, before it is shown.
class OwnedBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *e) override
    {
        QMessageBox::showEvent(e);
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible())
            return;
        QRect g = geometry();
        g.moveCenter(owner->geometry().center());
        if (const QScreen *s = owner->screen()) {
            const QRect room = s->availableGeometry();
            g.moveLeft(qBound(room.left(), g.left(), qMax(room.left(), room.right() - g.width() + 1)));
            g.moveTop(qBound(room.top(), g.top(), qMax(room.top(), room.bottom() - g.height() + 1)));
        }
        move(g.topLeft() - (geometry().topLeft() - pos()));
    }
};
} // namespace

QWidget *msgowner()
{
    // The window that raised a box is the one the user works in: the modal window on top,
    // whatever the window system calls active (without a window manager nothing is), else
    // the active window, else the main window.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return Frm_work;
}

void install_widget_msgbox()
{
    set_msgsink([](const QString &text, const QString &caption, MsgKind kind) {
        // A box without a caption of its own carries the application title, which follows the
        // plan at work.
        const QString app = apptitle();
        const QString title = !caption.isEmpty() ? caption : !app.isEmpty() ? app : QApplication::applicationName();
        QMessageBox::Icon icon = QMessageBox::Information;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        switch (kind) {
        case MsgKind::Question:
            icon = QMessageBox::Question;
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case MsgKind::Confirm:
            icon = QMessageBox::Question;
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MsgKind::Warning:
            icon = QMessageBox::Warning;
            break;
        case MsgKind::Error:
            icon = QMessageBox::Critical;
            break;
        case MsgKind::Information:
            break;
        }
        OwnedBox box(icon, title, text, buttons, msgowner());
        // The window manager writes the title in its own bold font between the window's icon
        // and its buttons; the toolkit's estimate of that room leaves a short box's title cut
        // to its first letter.  The box is at least as wide as its title needs.
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
            QFont tf = box.font();
            tf.setBold(true);
            const int need = QFontMetrics(tf).horizontalAdvance(title) * 5 / 4 + 150;
            grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                          1, grid->columnCount());
        }
        // Messages carry names and texts from rules, imported files and web pages: they are
        // shown as the text they are, never laid out as markup.
        box.setTextFormat(Qt::PlainText);
        // The buttons speak the program's language.
        static const std::pair<QMessageBox::StandardButton, const char16_t *> kCaptions[] = {
            {QMessageBox::Ok, u"确定"}, {QMessageBox::Cancel, u"取消"}, {QMessageBox::Yes, u"是"},
            {QMessageBox::No, u"否"}};
        for (const auto &[which, caption] : kCaptions)
            if (QAbstractButton *b = box.button(which))
                b->setText(QString::fromUtf16(caption));
        const int answer = box.exec();
        switch (kind) {
        case MsgKind::Question:
            return answer == QMessageBox::Yes;
        case MsgKind::Confirm:
            return answer == QMessageBox::Ok;
        default:
            return true;
        }
    });
}

void install_translations()
{
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    // Beside the program first (a copy that carries its own), then where the system keeps them.
    const QStringList dirs = {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString &dir : dirs) {
        auto *t = new QTranslator(qApp);
        if (t->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(t);
            return;
        }
        delete t;
    }
}
