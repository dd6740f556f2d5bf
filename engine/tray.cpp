// The tray icon of the main window and hiding to it.
#include "core/runstate.h"
#include "engine/work.h"
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>

static QIcon program_icon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2f, 0x6d, 0xb5));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("W"));
    return QIcon(pm);
}

void TFrm_work::buildTray()
{
    const QIcon icon = program_icon();
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
    tray = new QSystemTrayIcon(icon, this);
    traymenu = new QMenu(this);
    traymenu->addAction(QStringLiteral("显示主窗口"), this, &TFrm_work::showmainwindow);
    ballrun = traymenu->addAction(QStringLiteral("自动运行"));
    ballrun->setCheckable(true);
    connect(ballrun, &QAction::triggered, this, [this] {
        // The menu has ticked or unticked the command already; the command decides.
        ballrun->setChecked(!ballrun->isChecked());
        ballrunExecute();
    });
    traymenu->addAction(QStringLiteral("退出"), this, &QWidget::close);
    // Automatic mode is switched on and off elsewhere too (the buttons, a timed plan, the plan
    // choice when nothing is ticked): the tick shows the mode as it is when the menu opens.
    connect(traymenu, &QMenu::aboutToShow, this, [this] { ballrun->setChecked(automode); });
    tray->setContextMenu(traymenu);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            showmainwindow();
    });
}

void TFrm_work::ballrunExecute()
{
    ballrun->setChecked(automode);
    if (ballrun->isChecked()) {
        Btn_auto->setEnabled(true);
        Btn_stop->setEnabled(false);
        automode = false;
        ballrun->setChecked(false);
    } else {
        Btn_auto->setEnabled(false);
        Btn_stop->setEnabled(true);
        automode = true;
        ballrun->setChecked(true);
    }
}

void TFrm_work::hidemainwindow()
{
    // Hidden to the tray only where there is a tray to come back from.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
}

void TFrm_work::showatstart(bool minimised)
{
    // A minimised start waits in the tray; without a tray to come back from it waits minimised
    // on the task bar, or the window could not be reached at all.
    if (!minimised)
        show();
    else if (!QSystemTrayIcon::isSystemTrayAvailable())
        showMinimized();
}

void TFrm_work::showmainwindow()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TFrm_work::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, &TFrm_work::hidemainwindow);
}
