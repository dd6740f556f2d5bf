// The main window's menus and the guards of the commands that open other windows.
#include "core/logsink.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/hashtext.h"
#include "core/settings.h"
#include "core/update.h"
#include "core/ui/inputdlg.h"
#include "engine/welcome.h"
#include "engine/work.h"
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

// Shared guard against nested opening: it is true while opencommand or openwindow is running a
// window's show function. A second request arriving meanwhile, for instance from a modal dialog's
// event loop, returns false without a message.
bool editoropen = false;

// Returns true at once when nothing is locked. A correct password clears islock, so later commands
// pass without a prompt until something sets it again. Cancelling fails silently, while a wrong
// entry shows a message.
bool chklockpwd()
{
    if (!rdataconfig.islock)
        return true;
    auto *dlg = new TInputDlg(QApplication::activeWindow());
    setDlgmodal(1);
    dlg->ltip->setText(QStringLiteral("请输入锁定密码："));
    if (dlg->exec() != QDialog::Accepted)
        return false;
    // lockpwd is compared in base64 form, so the typed text is encoded first.
    const QString typed = base64_encode(inputresult);
    if (typed != rdatabase.lockpwd) {
        msgbox(QStringLiteral("您输入的密码错误"));
        return false;
    }
    rdataconfig.islock = false;
    return true;
}

// With about set, the work and lock checks are skipped, but the editoropen check still applies.
// True means the guards passed, even if show is empty.
bool TFrm_work::opencommand(const std::function<void()> &show, bool about)
{
    if (editoropen)
        return false;
    // Set before the password prompt, so a command triggered while the prompt is open is refused
    // too.
    editoropen = true;
    bool opened = false;
    try {
        if (!about && workflag) {
            msgbox(kWorkingRefusal);
        } else if (about || chklockpwd()) {
            if (show)
                show();
            opened = true;
        }
    } catch (...) {
        // Without this reset an exception from show would leave every later open refused.
        editoropen = false;
        throw;
    }
    editoropen = false;
    return opened;
}

void TFrm_work::N9Click()
{
    if (workflag) {
        msgbox(kWorkingRefusal);
        return;
    }
    if (product_site().isEmpty()) {
        msgbox(kNoUpdateServerBox);
        return;
    }
    const bool saved = automode;
    automode = false;
    update_check(2, QString(), kProductKey);
    automode = saved;
}

// force overrides only the autoupdate setting; an empty product site still ends the call,
// silently, unlike N9Click.
void TFrm_work::updatesoft(bool force)
{
    if ((!force && !rdatabase.autoupdate) || product_site().isEmpty())
        return;
    const bool saved = automode;
    automode = false;
    // automode is already false here, so the "/auto" argument has to come from the saved value.
    update_check(1, saved ? QStringLiteral("/auto") : QString(), kProductKey);
    automode = saved;
}

// A page of the product's web site; without a site set nothing could open, and the user is
// told so instead of seeing nothing happen.
static void open_page(const QString &page, const QString &item)
{
    const QString url = product_url(page);
    if (url.isEmpty()) {
        msgbox(QStringLiteral("未设置产品网站（设置文件[product] site），无法打开“") + item + QStringLiteral("”。"),
               QStringLiteral("提示"));
        return;
    }
    if (!msg_unattended())
        QDesktopServices::openUrl(QUrl(url));
}

namespace {
struct WindowOpener {
    std::function<void()> show;
    TFrm_work::Guard guard = TFrm_work::Guard::Full;
};
// The function-local static is built on first use, so registration works whatever the order of
// static initialization.
QHash<QString, WindowOpener> &window_openers()
{
    static QHash<QString, WindowOpener> openers;
    return openers;
}
} // namespace

// Registering a name again replaces its opener. Register before buildMenus runs: a later call
// makes openwindow work but does not enable the menu item.
void TFrm_work::register_window(const QString &name, std::function<void()> show, Guard guard)
{
    window_openers().insert(name, {std::move(show), guard});
}

// An unknown name yields a default WindowOpener with an empty show, hence false.
bool TFrm_work::haswindow(const QString &name) { return bool(window_openers().value(name).show); }

bool TFrm_work::openwindow(const QString &name)
{
    // A copy, so the running function survives if its name is registered again meanwhile.
    const WindowOpener opener = window_openers().value(name);
    if (!opener.show)
        return false;
    if (opener.guard == Guard::None)
        return opencommand(opener.show, true);
    // NoLock still refuses during work but never asks for the password.
    if (opener.guard == Guard::NoLock) {
        if (editoropen)
            return false;
        if (workflag) {
            msgbox(kWorkingRefusal);
            return false;
        }
        editoropen = true;
        // The destructor clears the flag on normal return and when show throws.
        struct Reset {
            ~Reset() { editoropen = false; }
        } reset;
        opener.show();
        return true;
    }
    return opencommand(opener.show);
}

void TFrm_work::buildMenus()
{
    QMenuBar *mb = menuBar();
    // A menu item whose window has registered opens it under its guards; the others show,
    // disabled, where their windows will be.
    auto window = [this](QAction *a, const QString &name) {
        if (haswindow(name)) {
            a->setObjectName(name);
            connect(a, &QAction::triggered, this, [this, name] { openwindow(name); });
        } else {
            a->setEnabled(false);
            // All disabled items share this name, so they cannot be found by their window name.
            a->setObjectName(QStringLiteral("later"));
        }
        return a;
    };
    QMenu *sys = mb->addMenu(QStringLiteral("系统"));
    window(sys->addAction(QStringLiteral("基本设置")), QStringLiteral("N12"));
    window(sys->addAction(QStringLiteral("导入旧版配置")), QStringLiteral("N18"));
    window(sys->addAction(QStringLiteral("备份与恢复")), QStringLiteral("N19"));
    window(sys->addAction(QStringLiteral("锁定设置")), QStringLiteral("N15"));
    QAction *quit = sys->addAction(QStringLiteral("退出"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("N14"));
    window(mb->addAction(QStringLiteral("制订方案")), QStringLiteral("N4"));
    window(mb->addAction(QStringLiteral("采集配置")), QStringLiteral("N1"));
    window(mb->addAction(QStringLiteral("中间配置")), QStringLiteral("N2"));
    window(mb->addAction(QStringLiteral("发布配置")), QStringLiteral("N3"));
    QMenu *lists = mb->addMenu(QStringLiteral("文章列表"));
    window(lists->addAction(QStringLiteral("未发布文章")), QStringLiteral("N71"));
    window(lists->addAction(QStringLiteral("已发布文章")), QStringLiteral("N72"));
    window(mb->addAction(QStringLiteral("锁定")), QStringLiteral("N16"));
    QMenu *help = mb->addMenu(QStringLiteral("帮助"));
    auto page = [this, help](const QString &caption, const QString &path) {
        // Captured by value because the lambda runs long after buildMenus has returned.
        help->addAction(caption, this, [caption, path] { open_page(path, caption); });
    };
    page(QStringLiteral("帮助中心"), QStringLiteral("service"));
    help->addAction(QStringLiteral("检查更新"), this, &TFrm_work::N9Click)->setObjectName(QStringLiteral("N9"));
    page(QStringLiteral("更新日志"), QStringLiteral("product/updatelog3.asp"));
    page(QStringLiteral("使用手册"), QStringLiteral("help"));
    page(QStringLiteral("QX网站"), QString());
    help->addSeparator();
    window(help->addAction(QStringLiteral("关于 QX")), QStringLiteral("QX2"));
}
