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
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

bool editoropen = false;

bool chklockpwd()
{
    if (!rdataconfig.islock)
        return true;
    auto *dlg = new TInputDlg(QApplication::activeWindow());
    setDlgmodal(1);
    dlg->ltip->setText(QStringLiteral("请输入锁定密码："));
    if (dlg->exec() != QDialog::Accepted)
        return false;
    const QString typed = base64_encode(inputresult);
    if (typed != rdatabase.lockpwd) {
        msgbox(QStringLiteral("您输入的密码错误"));
        return false;
    }
    rdataconfig.islock = false;
    return true;
}

bool TFrm_work::opencommand(const std::function<void()> &show, bool about)
{
    if (editoropen)
        return false;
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
    const bool saved = automode;
    automode = false;
    update_check(2, QString(), kProductKey);
    automode = saved;
}

void TFrm_work::updatesoft(bool force)
{
    if (!force && !rdatabase.autoupdate)
        return;
    const bool saved = automode;
    automode = false;
    update_check(1, saved ? QStringLiteral("/auto") : QString(), kProductKey);
    automode = saved;
}

static void open_page(const QString &page)
{
    if (!msg_unattended())
        QDesktopServices::openUrl(QUrl(product_url(page)));
}

void TFrm_work::buildMenus()
{
    QMenuBar *mb = menuBar();
    // Windows that come with later versions of this program show, disabled, where they will be.
    auto later = [](QAction *a) {
        a->setEnabled(false);
        a->setObjectName(QStringLiteral("later"));
        return a;
    };
    QMenu *sys = mb->addMenu(QStringLiteral("系统"));
    later(sys->addAction(QStringLiteral("基本设置")));
    later(sys->addAction(QStringLiteral("导入旧版配置")));
    later(sys->addAction(QStringLiteral("备份与恢复")));
    later(sys->addAction(QStringLiteral("锁定设置")));
    sys->addSeparator();
    QAction *quit = sys->addAction(QStringLiteral("退出"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("N14"));
    later(mb->addAction(QStringLiteral("制订方案")));
    later(mb->addAction(QStringLiteral("采集配置")));
    later(mb->addAction(QStringLiteral("中间配置")));
    later(mb->addAction(QStringLiteral("发布配置")));
    QMenu *lists = mb->addMenu(QStringLiteral("文章列表"));
    later(lists->addAction(QStringLiteral("未发布文章")));
    later(lists->addAction(QStringLiteral("已发布文章")));
    later(mb->addAction(QStringLiteral("锁定")));
    QMenu *help = mb->addMenu(QStringLiteral("帮助"));
    help->addAction(QStringLiteral("帮助中心"), this, [] { open_page(QStringLiteral("service")); });
    help->addAction(QStringLiteral("检查更新"), this, &TFrm_work::N9Click)->setObjectName(QStringLiteral("N9"));
    help->addAction(QStringLiteral("更新日志"), this, [] { open_page(QStringLiteral("product/updatelog3.asp")); });
    help->addAction(QStringLiteral("使用手册"), this, [] { open_page(QStringLiteral("help")); });
    help->addAction(QStringLiteral("QX网站"), this, [] { open_page(QString()); });
    help->addSeparator();
    later(help->addAction(QStringLiteral("关于 QX")));
}
