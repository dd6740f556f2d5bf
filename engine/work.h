#pragma once
#include <QMainWindow>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QAction;
class QSystemTrayIcon;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QSplitter;
class TWorkLog;
class TWelcome;
class Tsynthread;
struct TRDataFile;
struct TRDataPlan;

// Globals of the main window.
extern QString datafont;   // display font name, [base] datafont, "宋体" by default
extern int accerr;         // failed fetches after which automatic mode restarts the program (0 never)
extern int reboot;         // hours of running after which automatic mode restarts the program (0 never)
extern qint64 starttick;   // monotonic milliseconds when the main window was made
extern bool treeready;     // the plan tree has been filled
extern bool editoropen;    // a window opened from the main menu is showing

// The settings file (program folder + "Wordharvest.ini").
QString inifile_path();

// The main window: plan tree, article grid, the welcome and log views, status bar,
// menus and tray.  Topics live in their own files: worklog, plantree, commands, tray,
// welcome, articlegrid.
class TFrm_work : public QMainWindow {
    Q_OBJECT
public:
    // args: the command line (the first entry is the program).
    explicit TFrm_work(QWidget *parent = nullptr, const QStringList &args = QStringList());
    ~TFrm_work() override;

    // Left side
    QWidget *Pancontrol = nullptr;
    QWidget *Panc2 = nullptr;
    QLabel *Ltimeout = nullptr;
    QCheckBox *pausetimer = nullptr;
    QPushButton *Btn_auto = nullptr;
    QPushButton *Btn_stop = nullptr;
    QPushButton *Btn_dol = nullptr;
    QPushButton *btn_dof = nullptr;
    QTreeWidget *CT_work = nullptr;
    // Right side
    QSplitter *Paninfo = nullptr;
    QTableView *D_list = nullptr;
    QTabWidget *Pageinfo = nullptr;
    QWidget *TabWelcome = nullptr;
    TWelcome *Webinfo = nullptr;
    TWorkLog *log = nullptr;
    QWidget *p_re2web = nullptr;
    QPushButton *btn_re2web = nullptr;
    // Bottom
    QLabel *SBarPanel0 = nullptr;
    QLabel *SBarPanel1 = nullptr;
    QProgressBar *PBar = nullptr;
    // Non-visual
    QTimer *Timer_timeout = nullptr;
    QSystemTrayIcon *tray = nullptr;
    QMenu *traymenu = nullptr;
    QAction *ballrun = nullptr;
    QMenu *treemenu = nullptr;
    QAction *editplan = nullptr;
    // The rewrite worker, made with the window and freed when it closes.
    Tsynthread *synthread = nullptr;

    bool autostart() const { return m_autostart; }

    // Life cycle
    void FormActivate();
    // The closing steps (stop, store selections, placement and current plan, free the
    // workers).  Run once, by the close button, the menu, the tray, a termination
    // signal or the end of the session.
    void FormCloseQuery();
    bool closed() const { return m_closed; }
    // The program is asked to end (a termination signal).  Without a step under way the window
    // closes at once.  Otherwise Stop is pressed for everything after the transfers in flight,
    // which may end (for kFinishMs at most, then they are broken off as by Stop), and the window
    // closes once the step has returned.
    void terminationrequest();
    static constexpr int kFinishMs = 15000;

    // Views
    void showworkrecord();
    // Gives unused memory back to the system and pumps messages once (Start and Stop).
    void freememory();
    void btn_re2webClick();
    // The transfer state in the first status panel and the percentage in PBar.
    void setstatus(const QString &text);
    void setprogress(int percent);

    // Article grid
    void openworkquery(const QString &planid);
    // Runs the work query again on the plan it was last opened for (nothing before the first opening).
    void refreshworkquery();
    void D_listLinkClick(const QModelIndex &index);
    void setbusycursor(bool busy);

    // Plan tree
    void CT_work_init();
    void init_work(bool restore);
    void CT_workStateChange(QTreeWidgetItem *node, int column);
    void CT_workChange(QTreeWidgetItem *node);
    bool chkplan(const QString &planid, int msgmode);
    void planselect(const QString &id, bool ticked);
    bool chkplanselect(const QString &id) const;
    QString collect_recplansel() const;
    void selallExecute();
    void unselallExecute();
    void ExpandExecute();
    void CollapseExecute();
    void editplanExecute();

    // Commands
    // Opens a window from the main menu under the guards: editoropen, workflag
    // ("正在工作，请停止后使用本项操作！") and, unless about, the lock password.
    bool opencommand(const std::function<void()> &show, bool about = false);

    // How a window reached from the main menu is guarded when it opens.
    enum class Guard {
        Full,   // refused while a job runs, and the lock password is asked
        NoLock, // refused while a job runs, no password (the lock window itself)
        None,   // neither (the about box)
    };
    // The windows of the main menu live above the engine (the editors) or in their own files;
    // each registers its opener under the menu item's handler name before the main window is
    // made: "N1" 采集配置, "N2" 中间配置, "N3" 发布配置, "N4" 制订方案, "N71" 未发布文章,
    // "N72" 已发布文章, "N12" 基本设置, "N18" 导入旧版配置, "N19" 备份与恢复, "N15" 锁定设置,
    // "N16" 锁定, "QX2" 关于 QX, "editplan" 编辑方案 in the plan tree.  A menu item without
    // an opener shows, disabled.  An empty opener takes the registration back.
    static void register_window(const QString &name, std::function<void()> show, Guard guard = Guard::Full);
    static bool haswindow(const QString &name);
    // Runs the registered opener of name under its guards; false when none or refused.
    bool openwindow(const QString &name);
    void N9Click();
    // The automatic update check (mode 1) when forced or when the base setting asks for it;
    // automatic mode is off during the check and "/auto" goes to the restart program.
    void updatesoft(bool force);
    void ballrunExecute();
    void showmainwindow();
    void hidemainwindow();
    // Shows the window at start: normally, or for a minimised start in the tray (minimised on
    // the task bar where there is no tray).
    void showatstart(bool minimised);

    // Work engine (engine/work/): one list run for curplanid, one article (empty id: the first
    // unprocessed row of the current plan), and the uploads of one article.
    void workcjlist();
    // One list run for the given plan, which it keeps to its end whatever the tree does meanwhile.
    void workcjlist(const QString &planid);
    bool workfile(const QString &fileid);
    bool upload(TRDataFile &file, TRDataPlan &plan);

    // Scheduler (engine/work/scheduler.cpp): the one-second tick, the work buttons, the
    // plan choice and the daily quota.  initscheduler wires the signals and starts the timer.
    void initscheduler();
    void Timer_timeoutTimer();
    void Btn_autoClick();
    void Btn_stopClick();
    void Btn_dolClick();
    void btn_dofClick();
    void D_listDblClick(const QModelIndex &index);
    void pausetimerClick(bool checked);
    void workcurplan();
    bool plandayaction(const QString &planid, bool checkonly);
    // The automatic steps, queued by the tick so that the tick keeps running during them.
    void autolist();
    void autofile();

    // Work steps of the scheduler hook in here when they exist.
    static std::function<bool(const QString &planid, QString &errmsg)> chkplan_hook;

signals:
    // The window has been closed (its closing steps have run).
    void windowclosed();

protected:
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void buildLayout();
    void buildMenus();
    void buildTray();
    void buildGrid();
    void buildTree();
    void FormCreate(const QStringList &args);
    void readSettings();
    void applyPlacement();
    void updateGroupState(QTreeWidgetItem *group);

    bool m_autostart = false;
    bool m_activated = false;
    bool m_closed = false;
    bool m_terminating = false;
    bool m_recordshown = false;
    bool m_groupticking = false;
    bool m_treefilled = false;   // the plan tree has been filled once
    bool m_treerefilled = false; // its last filling was not the first: it kept its ticks
};

extern TFrm_work *Frm_work;

// The main block's main window, made with the command line.  Closing it ends the message loop,
// and with it every modal loop still open; the window itself stays whole until the main block
// frees it after the loop, since a step or a box may still wait inside it and return into it.
TFrm_work *make_main_window(const QStringList &args);

// The product's name and version as the windows show them.
inline const QString kAppTitle = QStringLiteral("Wordharvest3 基础版");
inline const QString kProductVersion = QStringLiteral("3.1.11");
inline const QString kCaption = kAppTitle + QStringLiteral(" v") + kProductVersion;

// The guarded refusal text of every command while a job runs.
inline const QString kWorkingRefusal = QStringLiteral("正在工作，请停止后使用本项操作！");
// The lock password check of the guarded commands: true when unlocked or the right password is typed.
bool chklockpwd();
