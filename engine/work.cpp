#include "engine/work.h"
#include "core/appdir.h"
#include "core/dm.h"
#include "core/grouptree.h"
#include "core/inifile.h"
#include "core/logsink.h"
#include "core/msg.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/fonts.h"
#include "core/ui/paintlater.h"
#include "core/ui/appclose.h"
#include "core/ui/qxcontrols.h"
#include "engine/rewrite.h"
#include "engine/welcome.h"
#include "engine/work/article.h"
#include "engine/work/scheduler.h"
#include "engine/wheelstep.h"
#include "engine/worklog.h"
#include "platform/memtrim.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QCache>
#include <QStyleOption>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The progress bar shows no text, yet at every new value it works out whether it must be painted
// again by describing itself, text included, and the text is a percentage formatted for the
// locale: a transfer sets many values a second.
class StatusProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;
    QString text() const override { return isTextVisible() ? QProgressBar::text() : QString(); }
};

// The bar is painted at the end of every burst of a transfer's reports, mostly at the same few
// values (0 between transfers); the style draws it with antialiased lines and gradients.  Each
// look (value, size, state, colours) is drawn once into a picture kept here and copied from there
// afterwards; everything else is the application style's own.
class ProgressBarPictures : public QProxyStyle {
public:
    explicit ProgressBarPictures(QObject *owner) : QProxyStyle(QApplication::style()->name()) { setParent(owner); }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *p,
                     const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
        if (element != CE_ProgressBar || !bar || !bar->text.isEmpty() || option->rect.isEmpty()) {
            QProxyStyle::drawControl(element, option, p, widget);
            return;
        }
        const qreal dpr = p->device() ? p->device()->devicePixelRatio() : 1.0;
        const QString key = QString::asprintf("%d|%d|%d|%d|%d|%d|%d|%d|%d|%lld", bar->progress, bar->minimum,
                                              bar->maximum, bar->rect.width(), bar->rect.height(), int(bar->state),
                                              int(bar->direction), int(bar->invertedAppearance), qRound(dpr * 1000),
                                              bar->palette.cacheKey());
        if (const QPixmap *cached = m_pictures.object(key)) {
            p->drawPixmap(option->rect.topLeft(), *cached);
            return;
        }
        QPixmap picture((QSizeF(option->rect.size()) * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        // The bar sits on the window's ground (its own and its parents' are not filled).
        picture.fill(bar->palette.color(QPalette::Window));
        {
            QPainter pp(&picture);
            pp.setFont(p->font());
            pp.setPen(p->pen());
            pp.setBrush(p->brush());
            pp.setRenderHints(p->renderHints());
            QStyleOptionProgressBar local = *bar;
            local.rect = QRect(QPoint(0, 0), option->rect.size());
            QProxyStyle::drawControl(element, &local, &pp, widget);
        }
        p->drawPixmap(option->rect.topLeft(), picture);
        m_pictures.insert(key, new QPixmap(picture));
    }

private:
    // A handful of looks: the oldest go first.
    mutable QCache<QString, QPixmap> m_pictures{16};
};
} // namespace

TFrm_work *Frm_work = nullptr;
QString datafont = QStringLiteral("宋体");
int accerr = 0;
int reboot = 0;
qint64 starttick = 0;

std::function<bool(const QString &, QString &)> TFrm_work::chkplan_hook;


QString inifile_path()
{
    return rdataconfig.inipathname.isEmpty() ? app_dir() + QStringLiteral("Wordharvest.ini") : rdataconfig.inipathname;
}

TFrm_work::TFrm_work(QWidget *parent, const QStringList &args) : QMainWindow(parent)
{
    Frm_work = this;
    setObjectName(QStringLiteral("Frm_work"));
    setWindowTitle(kCaption);
    setMinimumSize(480, 320);
    resize(864, 622);
    buildLayout();
    buildGrid();
    buildTree();
    buildMenus();
    buildTray();
    new TWheelStep(D_list, this);
    FormCreate(args);
}

TFrm_work::~TFrm_work()
{
    FormCloseQuery();
    setbusycursor_hook = nullptr;
    set_netstatus_sinks(nullptr, nullptr);
    // The configuration connection closes with the window.
    sql::close(TDM::base_connection());
    if (Frm_work == this)
        Frm_work = nullptr;
}

TFrm_work *make_main_window(const QStringList &args)
{
    auto *w = new TFrm_work(nullptr, args);
    QObject::connect(w, &TFrm_work::windowclosed, qApp, &QCoreApplication::quit);
    return w;
}

void TFrm_work::buildLayout()
{
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    setCentralWidget(split);

    // Left: the counter, the work buttons and the plan tree.
    Pancontrol = new QWidget(split);
    Pancontrol->setObjectName(QStringLiteral("Pancontrol"));
    auto *left = new QVBoxLayout(Pancontrol);
    left->setContentsMargins(4, 4, 2, 4);
    left->setSpacing(4);
    Panc2 = new QWidget(Pancontrol);
    Panc2->setObjectName(QStringLiteral("Panc2"));
    auto *p2 = new QVBoxLayout(Panc2);
    p2->setContentsMargins(0, 0, 0, 0);
    p2->setSpacing(4);
    auto *timerow = new QHBoxLayout;
    timerow->addWidget(new QLabel(QStringLiteral("等待时间:"), Panc2));
    Ltimeout = new QLabel(QStringLiteral("0"), Panc2);
    Ltimeout->setObjectName(QStringLiteral("Ltimeout"));
    Ltimeout->setMinimumWidth(40);
    timerow->addWidget(Ltimeout);
    timerow->addStretch();
    pausetimer = new QCheckBox(QStringLiteral("暂停定时"), Panc2);
    timerow->addWidget(pausetimer);
    p2->addLayout(timerow);
    auto *autobox = new QGroupBox(QStringLiteral("自动"), Panc2);
    auto *al = new QHBoxLayout(autobox);
    al->setContentsMargins(6, 4, 6, 6);
    Btn_auto = new QPushButton(QStringLiteral("开始"), autobox);
    Btn_stop = new QPushButton(QStringLiteral("停止"), autobox);
    Btn_stop->setEnabled(false);
    al->addWidget(Btn_auto);
    al->addWidget(Btn_stop);
    auto *handbox = new QGroupBox(QStringLiteral("手动"), Panc2);
    auto *hl = new QHBoxLayout(handbox);
    hl->setContentsMargins(6, 4, 6, 6);
    Btn_dol = new QPushButton(QStringLiteral("采集目录"), handbox);
    btn_dof = new QPushButton(QStringLiteral("采集文章"), handbox);
    hl->addWidget(Btn_dol);
    hl->addWidget(btn_dof);
    p2->addWidget(autobox);
    p2->addWidget(handbox);
    left->addWidget(Panc2);
    CT_work = new QTreeWidget(Pancontrol);
    CT_work->setObjectName(QStringLiteral("CT_work"));
    left->addWidget(CT_work, 1);

    // Right: the article grid over the lower page control.
    Paninfo = new QSplitter(Qt::Vertical, split);
    Paninfo->setObjectName(QStringLiteral("Paninfo"));
    Paninfo->setChildrenCollapsible(false);
    D_list = new QTableView(Paninfo);
    D_list->setObjectName(QStringLiteral("D_list"));
    // The lower page control never climbs closer than 50 pixels to the top.
    D_list->setMinimumHeight(50);
    Pageinfo = new QTabWidget(Paninfo);
    Pageinfo->setObjectName(QStringLiteral("Pageinfo"));
    Pageinfo->setTabPosition(QTabWidget::South);
    Pageinfo->setDocumentMode(true);
    Pageinfo->setMinimumHeight(50);
    Webinfo = new TWelcome(Pageinfo);
    TabWelcome = Webinfo;
    log = new TWorkLog(Pageinfo);
    Pageinfo->addTab(Webinfo, QStringLiteral("欢迎"));
    Pageinfo->addTab(log->Info, QStringLiteral("工作记录"));
    Pageinfo->addTab(log->codeview, QStringLiteral("采集源码"));
    Pageinfo->addTab(log->codeview_fx, QStringLiteral("分析数据"));
    Pageinfo->addTab(log->codeview_post, QStringLiteral("发送代码"));
    // "返回信息" also holds the button that opens the answer in the browser.
    auto *resultTab = new QWidget(Pageinfo);
    auto *rl = new QHBoxLayout(resultTab);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    rl->addWidget(log->codeview_result, 1);
    p_re2web = new QFrame(resultTab);
    p_re2web->setObjectName(QStringLiteral("p_re2web"));
    // Hovering the panel shows a frame around it.
    p_re2web->setAttribute(Qt::WA_Hover);
    p_re2web->setStyleSheet(QStringLiteral("QFrame#p_re2web { border: 1px solid transparent; }"
                                           "QFrame#p_re2web:hover { border: 1px solid palette(dark); }"));
    auto *pl = new QVBoxLayout(p_re2web);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->addStretch();
    btn_re2web = new QPushButton(QStringLiteral("浏览器显示"), p_re2web);
    btn_re2web->setToolTip(QStringLiteral("在默认浏览器中显示返回信息；\r当返回信息内容为较多HTML代码时，此功能有助于阅读。")
                               .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    pl->addWidget(btn_re2web);
    pl->addStretch();
    rl->addWidget(p_re2web);
    Pageinfo->addTab(resultTab, QStringLiteral("返回信息"));
    connect(btn_re2web, &QPushButton::clicked, this, &TFrm_work::btn_re2webClick);
    Paninfo->setStretchFactor(0, 1);
    Paninfo->setStretchFactor(1, 1);
    Paninfo->setSizes({300, 260});
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 664});
    // The first status panel is as wide as the left side.
    connect(split, &QSplitter::splitterMoved, this, [this] { SBarPanel0->setFixedWidth(Pancontrol->width()); });

    // Bottom: two status panels, the progress bar inside the second.
    SBarPanel0 = new QLabel(this);
    SBarPanel0->setObjectName(QStringLiteral("SBarPanel0"));
    SBarPanel0->setFixedWidth(200);
    SBarPanel1 = new QLabel(this);
    PBar = new StatusProgressBar(SBarPanel1);
    PBar->setObjectName(QStringLiteral("PBar"));
    PBar->setRange(0, 100);
    PBar->setValue(0);
    PBar->setTextVisible(false);
    PBar->setMaximumHeight(14);
    PBar->setStyle(new ProgressBarPictures(PBar));
    auto *sl = new QHBoxLayout(SBarPanel1);
    sl->setContentsMargins(2, 2, 2, 2);
    sl->addWidget(PBar);
    statusBar()->setObjectName(QStringLiteral("SBar"));
    statusBar()->addWidget(SBarPanel0);
    statusBar()->addWidget(SBarPanel1, 1);

    Timer_timeout = new QTimer(this);
    Timer_timeout->setObjectName(QStringLiteral("Timer_timeout"));
    Timer_timeout->setInterval(1000);
}

// A transfer reports its state and percentage many times a second; each report changes the
// panel and the bar at once, and they are painted once per paint interval.
void TFrm_work::setstatus(const QString &text)
{
    if (SBarPanel0->text() == text)
        return;
    // A label of fixed size does not make the status bar lay itself out again at every new text;
    // it keeps the height the bar gave it.
    if (SBarPanel0->minimumHeight() != SBarPanel0->maximumHeight() && SBarPanel0->isVisible())
        SBarPanel0->setFixedHeight(SBarPanel0->height());
    paint_later(SBarPanel0);
    SBarPanel0->setText(text);
}

void TFrm_work::setprogress(int percent)
{
    const int v = qBound(0, percent, 100);
    if (PBar->value() == v)
        return;
    paint_later(PBar);
    PBar->setValue(v);
}

static void log_warning(const QString &message)
{
    addlog(LogView::Info, QStringLiteral("警告：") + message, logcolor::red);
}

void TFrm_work::FormCreate(const QStringList &args)
{
    setbusycursor_hook = [](bool busy) {
        if (Frm_work)
            Frm_work->setbusycursor(busy);
    };
    // The rewrite worker starts with its first job; the transfer clients report here.
    synthread = ::synthread();
    net_init();
    set_netstatus_sinks([this](const QString &text) { setstatus(text); }, [this](int percent) { setprogress(percent); });
    base_load();
    config_init();
    readSettings();

    setWindowTitle(kCaption);
    if (tray) {
        tray->setToolTip(kCaption);
        tray->show();
        if (QSystemTrayIcon::supportsMessages())
            tray->showMessage(kAppTitle, QStringLiteral("v") + kProductVersion,
                              QSystemTrayIcon::Information, 100);
    }
    {
        QElapsedTimer t;
        t.start();
        starttick = t.msecsSinceReference();
    }

    CT_work_init();
    m_autostart = rdatabase.isauto;
    for (int i = 1; i < args.size() && !m_autostart; ++i)
        if (args[i].toLower().startsWith(QLatin1String("/auto")))
            m_autostart = true;
    if (m_autostart) {
        IniFile ini(inifile_path());
        curplanid = ini.readString(QStringLiteral("base"), QStringLiteral("curplanid"));
        if (!ini.writeString(QStringLiteral("base"), QStringLiteral("curplanid"), QString()))
            log_warning(QStringLiteral("无法写入配置文件 ") + ini.path());
    }
    init_work(m_autostart);
    if (m_autostart)
        automode = true;
    openworkquery(curplanid);
    // The scheduler's signals and the one-second timer, which runs for the window's whole life
    // (closing stops it).
    initscheduler();
}

void TFrm_work::readSettings()
{
    IniFile ini(inifile_path());
    ini.writeString(QStringLiteral("product"), QStringLiteral("type"), QStringLiteral("ze3voru"));
    ini.writeString(QStringLiteral("product"), QStringLiteral("softname"),
                    QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const int ver = ini.readInteger(QStringLiteral("product"), QStringLiteral("ver"), 0);
    if (productver < ver) {
        sql::exec(sql::db(TDM::base_connection()), QStringLiteral("update base set productver=:v"),
                  {{QStringLiteral(":v"), ver}});
        productver = ver;
    } else if (!ini.writeInteger(QStringLiteral("product"), QStringLiteral("ver"), productver)) {
        log_warning(QStringLiteral("无法写入配置文件 ") + ini.path());
    }

    datafont = ini.readString(QStringLiteral("base"), QStringLiteral("datafont"), QStringLiteral("宋体"));
    if (datafont.trimmed().isEmpty())
        datafont = QStringLiteral("宋体");
    QFont f = font();
    f.setFamilies(display_families(datafont));
    f.setPointSize(9);
    setFont(f);
    set_hintfont(f);

    applyPlacement();
    accerr = ini.readInteger(QStringLiteral("base"), QStringLiteral("accerr"), 0);
    reboot = ini.readInteger(QStringLiteral("base"), QStringLiteral("reboot"), 0);
}

void TFrm_work::applyPlacement()
{
    IniFile ini(inifile_path());
    const int top = ini.readInteger(QStringLiteral("show"), QStringLiteral("Top"), -1);
    const int leftpos = ini.readInteger(QStringLiteral("show"), QStringLiteral("Left"), -1);
    const int w = ini.readInteger(QStringLiteral("show"), QStringLiteral("Width"), 0);
    const int h = ini.readInteger(QStringLiteral("show"), QStringLiteral("height"), 0);
    // The stored values come from a file anyone may edit and from screens that may be gone
    // since: a stored size is kept within the screen it is on, and a stored place that is on no
    // screen gives way to the centre, or the window would open where nobody can see or reach it
    // (or too large to be drawn at all).
    QScreen *primary = QGuiApplication::primaryScreen();
    QScreen *screen = primary;
    if (h > 0 && leftpos >= 0 && top >= 0)
        if (QScreen *at = QGuiApplication::screenAt(QPoint(leftpos, top)))
            screen = at;
    const QSize room = screen ? screen->availableGeometry().size() : QSize();
    QSize sz = size();
    if (w > 0)
        sz.setWidth(room.isEmpty() ? w : qMin(w, room.width()));
    if (h > 0)
        sz.setHeight(room.isEmpty() ? h : qMin(h, room.height()));
    resize(sz.expandedTo(minimumSize()));
    QPoint centre;
    if (primary)
        centre = primary->availableGeometry().center() - QPoint(width() / 2, height() / 2);
    QPoint p = centre;
    if (h > 0) {
        // A stored size keeps the stored position instead of the centre.
        if (leftpos >= 0)
            p.setX(leftpos);
        if (top >= 0)
            p.setY(top);
        bool onscreen = false;
        for (QScreen *s : QGuiApplication::screens())
            onscreen = onscreen || s->availableGeometry().contains(p);
        if (!onscreen)
            p = centre;
    }
    move(p);
}

void TFrm_work::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    // The first status panel is as wide as the left side once the layout has settled.
    SBarPanel0->setFixedWidth(Pancontrol->width());
    repaint();
    Webinfo->start();
}

bool TFrm_work::event(QEvent *e)
{
    // The first activation; a desktop without a window manager never activates the
    // window, so the first showing counts too.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    else if (e->type() == QEvent::Show && !m_activated)
        QTimer::singleShot(0, this, &TFrm_work::FormActivate);
    return QMainWindow::event(e);
}

void TFrm_work::closeEvent(QCloseEvent *e)
{
    FormCloseQuery();
    e->accept();
    emit windowclosed();
}

void TFrm_work::FormCloseQuery()
{
    if (m_closed)
        return;
    m_closed = true;
    stopflag = true;
    Timer_timeout->stop();
    // A status the article database refused earlier gets its last chance, also when the window
    // closes in the middle of a step; one still refused is lost with the program, so say which.
    if (!retry_marks()) {
        QStringList ids;
        for (const qint64 id : unmarked_rows())
            ids << QString::number(id);
        log_warning(QStringLiteral("文章数据库无法记录以下文章的状态，下次运行可能重复处理：") +
                    ids.join(QLatin1Char(',')));
    }
    // Plans ticked by their timing windows are not remembered as ticked: the window ticks them
    // again when the program comes back inside it, while a start after the window had nothing
    // left to untick them and they would work outside it.
    rdatabase.recplansel.clear();
    for (const QString &id : recplansel_ids(collect_recplansel()))
        if (!idlist_has(rdatabase.autoplan, id))
            rdatabase.recplansel += QLatin1Char(',') + id;
    // The restart limit closes the configuration connection before it asks for this closing;
    // like every other use of the connection, the store opens it again.
    if (!sql::db(TDM::base_connection()).isOpen())
        db_openbase();
    sql::exec(sql::db(TDM::base_connection()),
              QStringLiteral("update base set reccj=:reccj,recmg=:recmg,recpost=:recpost,recplan=:recplan,"
                             "recplansel=:recplansel"),
              {{QStringLiteral(":reccj"), rdatabase.reccj},
               {QStringLiteral(":recmg"), rdatabase.recmg},
               {QStringLiteral(":recpost"), rdatabase.recpost},
               {QStringLiteral(":recplan"), rdatabase.recplan},
               {QStringLiteral(":recplansel"), rdatabase.recplansel}});
    IniFile ini(inifile_path());
    const bool ok = ini.writeInteger(QStringLiteral("show"), QStringLiteral("Top"), y()) &&
                    ini.writeInteger(QStringLiteral("show"), QStringLiteral("Left"), x()) &&
                    ini.writeInteger(QStringLiteral("show"), QStringLiteral("Width"), width()) &&
                    ini.writeInteger(QStringLiteral("show"), QStringLiteral("height"), height()) &&
                    ini.writeString(QStringLiteral("base"), QStringLiteral("curplanid"), curplanid);
    if (!ok)
        log_warning(QStringLiteral("无法写入配置文件 ") + ini.path());
    // The rewrite worker, the two upload clients, then every FTP and HTTP client with
    // their registries.
    if (workflag) {
        // A job still waits inside its transfer or its rewrite and frees its own client
        // when it ends; freeing them here would leave that job with dangling objects.
        // Break them off instead; the worker object goes with the application.
        synthread_detach();
        synthread = nullptr;
        abortall();
        conn_closeall();
    } else {
        synthread_free();
        synthread = nullptr;
        upload_freeall();
        ftp_freeall();
        conn_freeall();
    }
    if (tray)
        tray->hide();
}

void TFrm_work::terminationrequest()
{
    if (m_closed)
        return;
    if (!step_running()) {
        close_for_termination(this);
        return;
    }
    if (m_terminating)
        return;
    m_terminating = true;
    // A transfer broken off here leaves a file cut on the server or a post half sent: the one on
    // its way ends, nothing starts after it.
    automode = false;
    letfinish = true;
    stopflag = true;
    addlog(LogView::Info, QStringLiteral("状态：正在停止工作"), logcolor::green);
    auto *watch = new QTimer(this);
    watch->setInterval(20);
    QElapsedTimer since;
    since.start();
    connect(watch, &QTimer::timeout, this, [this, watch, since] {
        if (step_running() && since.elapsed() <= kFinishMs + 10000) {
            if (letfinish && since.elapsed() > kFinishMs) {
                // Too long: broken off as Stop does.
                letfinish = false;
                abortall();
                conn_closeall();
            }
            return;
        }
        watch->stop();
        letfinish = false;
        close_for_termination(this);
    });
    watch->start();
}

void TFrm_work::freememory()
{
    trim_working_set();
    QCoreApplication::processEvents();
}

void TFrm_work::showworkrecord()
{
    if (m_recordshown)
        return;
    m_recordshown = true;
    if (Pageinfo->currentIndex() == 0)
        Pageinfo->setCurrentWidget(log->Info);
}

void TFrm_work::btn_re2webClick()
{
    QString text = log->codeview_result->toPlainText();
    for (const QString &head : {QStringLiteral(">>文章标题："), QStringLiteral(">>检查返回信息："),
                                QStringLiteral(">>发布返回信息："), QStringLiteral(">>回复返回信息：")}) {
        QString shown = head;
        shown.replace(QStringLiteral(">>"), QStringLiteral("&gt;&gt;"));
        text.replace(head, QStringLiteral("<br><br><font color=\"green\" >") + shown + QStringLiteral("</font><br>"));
    }
    const QString file = app_dir() + QStringLiteral("resultcode.html");
    QSaveFile f(file);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text.toUtf8());
        f.commit();
    }
    if (!msg_unattended())
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}
