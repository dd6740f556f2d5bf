// The scheduler of the main window: the one-second tick (watchdog, timed plans, automatic
// steps, button states), the work buttons, the plan rotation and the daily quota.
//
// Qt never re-enters a timer handler that is still running, and a step pumps events for as
// long as its transfers last.  A step started inside the tick would therefore silence the
// tick, and with it the watchdog, for the whole step.  The tick only decides that a step is
// due, marks the job as running and queues the step; the step then runs from the event loop
// while the tick goes on firing.
#include "core/dm.h"
#include "core/inifile.h"
#include "core/logsink.h"
#include "core/msg.h"
#include "core/net/netstate.h"
#include "core/random.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/ui/grouptree_ui.h"
#include "engine/rewrite.h"
#include "engine/work.h"
#include "engine/work/article.h"
#include "engine/work/engineglobals.h"
#include "engine/work/scheduler.h"
#include "engine/worklog.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <exception>

int stepcounter = 0;
int timedtick = 0;

namespace {

QString timeofday() { return clock_now().time().toString(QStringLiteral("hh:mm:ss")); }

void log_interrupted()
{
    addlog(LogView::Info, QStringLiteral("\r\n") + timeofday() + QStringLiteral("\r\n") + QStringLiteral("状态：操作中断"),
           logcolor::red);
}

// A plan over its daily quota is passed over, and the log says so.
void log_quotadone()
{
    addlog(LogView::Info, QStringLiteral("\r\n状态：本方案今日执行数已经完成"), logcolor::blue);
}

void setenabled(QPushButton *b, bool on)
{
    if (b->isEnabled() != on)
        b->setEnabled(on);
}

// The work steps on the stack (a step pumps events, and the closing waits for it to return).
int stepdepth = 0;
struct StepScope {
    StepScope() { ++stepdepth; }
    ~StepScope() { --stepdepth; }
    StepScope(const StepScope &) = delete;
    StepScope &operator=(const StepScope &) = delete;
};

} // namespace

bool step_running() { return stepdepth > 0; }

void set_apptitle(const QString &title) { qApp->setProperty("apptitle", title); }
QString apptitle() { return qApp ? qApp->property("apptitle").toString() : QString(); }

void TFrm_work::initscheduler()
{
    connect(Timer_timeout, &QTimer::timeout, this, &TFrm_work::Timer_timeoutTimer);
    connect(Btn_auto, &QPushButton::clicked, this, &TFrm_work::Btn_autoClick);
    connect(Btn_stop, &QPushButton::clicked, this, &TFrm_work::Btn_stopClick);
    connect(Btn_dol, &QPushButton::clicked, this, &TFrm_work::Btn_dolClick);
    connect(btn_dof, &QPushButton::clicked, this, &TFrm_work::btn_dofClick);
    connect(pausetimer, &QCheckBox::toggled, this, &TFrm_work::pausetimerClick);
    connect(D_list, &QTableView::doubleClicked, this, &TFrm_work::D_listDblClick);
    Timer_timeout->start();
}

void TFrm_work::Timer_timeoutTimer()
{
    try {
        Ltimeout->setText(QString::number(idlecount));
        ++idlecount;
        if (workflag && netflag && idlecount > nettimeout + 5)
            net_watchdog();
        if (editoropen)
            return;
        ++timedtick;
        if (timedtick > 9 && !timedpause) {
            timedtick = 0;
            chktimeplan();
        }
        if (!netflag) {
            if (workflag || !automode) {
                stepcounter = 0;
            } else {
                ++stepcounter;
                if (nextplanflag && stepcounter > rdatabase.delaytime) {
                    stepcounter = 0;
                    run_start();
                    QMetaObject::invokeMethod(this, [this] { autolist(); }, Qt::QueuedConnection);
                } else if (!nextplanflag && stepcounter > articledelay) {
                    stepcounter = 0;
                    run_start();
                    QMetaObject::invokeMethod(this, [this] { autofile(); }, Qt::QueuedConnection);
                }
            }
        }
        if (automode) {
            setenabled(Btn_auto, false);
            setenabled(Btn_stop, true);
            setenabled(Btn_dol, false);
            setenabled(btn_dof, false);
        } else {
            setenabled(Btn_auto, true);
            setenabled(Btn_stop, workflag);
            setenabled(Btn_dol, true);
            setenabled(btn_dof, true);
        }
    } catch (const std::exception &e) {
        addlog(LogView::Info, QStringLiteral("错误：") + QString::fromUtf8(e.what()), logcolor::red);
    }
}

// The automatic list step, queued by the tick that found it due (the job is already marked).
void TFrm_work::autolist()
{
    StepScope step;
    try {
        if (!stopflag) {
            workcurplan();
            // The step keeps the plan chosen here; the tree may change the current plan while
            // the list run waits for its pages.
            QString plan = curplanid.trimmed();
            if (!plan.isEmpty() && !stopflag) {
                nextplanflag = false;
                rdataconfig.postsucceed = 0;
                // A plan over its daily quota is passed over: the next ticked plan that may
                // still run gets this list step (each ticked plan is asked at most once).
                bool allowed = plandayaction(plan, false);
                for (int left = int(collect_recplansel().count(QLatin1Char(','))); !allowed && left > 0; --left) {
                    log_quotadone();
                    workcurplan();
                    plan = curplanid.trimmed();
                    if (plan.isEmpty() || stopflag)
                        break;
                    allowed = plandayaction(plan, false);
                }
                if (allowed && !plan.isEmpty())
                    workcjlist(plan);
                else if (!allowed)
                    log_quotadone();
            }
        }
    } catch (const std::exception &e) {
        addlog(LogView::Info, QStringLiteral("错误：") + QString::fromUtf8(e.what()), logcolor::red);
    }
    run_stop();
}

// The automatic article step, queued like the list step.
void TFrm_work::autofile()
{
    StepScope step;
    bool ok = true;
    QString taken;
    try {
        const QString plan = curplanid.trimmed();
        if (stopflag) {
        } else if (plan.isEmpty() || !chkplanselect(plan)) {
            // Automatic mode works the ticked plans only (a timed plan is ticked by its window).
            // A current plan that nobody ticked (kept from the last session, or an article of it
            // processed by hand) ends its turn without a step: the next step chooses a ticked one.
            nextplanflag = true;
        } else {
            taken = first_unprocessed(plan);
            ok = workfile(taken);
            // An article that failed without being marked (it could not even be loaded: its plan
            // is gone or its rules are no longer complete) would be the next step's article
            // again, and again, for ever: its plan is passed over until its next turn.
            if (!ok && automode && !taken.isEmpty() && first_unprocessed(plan) == taken)
                nextplanflag = true;
        }
    } catch (const std::exception &e) {
        addlog(LogView::Info, QStringLiteral("错误：") + QString::fromUtf8(e.what()), logcolor::red);
    }
    run_stop();
    if (!ok) {
        log_interrupted();
        if (!automode) {
            addlog(LogView::Info, QStringLiteral("\r\n状态：运行已停止"), logcolor::blue);
            setprogress(0);
        }
    }
}

void TFrm_work::Btn_autoClick()
{
    StepScope step;
    Btn_auto->setEnabled(false);
    base_load();
    Btn_stop->setEnabled(true);
    Btn_dol->setEnabled(false);
    btn_dof->setEnabled(false);
    automode = true;
    idlecount = 0;
    stepcounter = 0;
    if (!workflag) {
        run_start();
        // Automatic mode starts with a ticked plan only.
        if (curplanid.isEmpty() || !chkplanselect(curplanid.trimmed()))
            workcurplan();
        const QString plan = curplanid.trimmed();
        if (!plan.isEmpty()) {
            if (plandayaction(plan, false)) {
                openworkquery(plan);
                QSqlQueryModel *m = DM ? DM->FQwork : nullptr;
                if (m && m->rowCount() > 0) {
                    nextplanflag = false;
                    stepcounter = articledelay;
                } else {
                    // The articles this list run brings come next, as after the timer's own
                    // list step; a plan that had nothing left before must not send the next
                    // step on to the next plan.
                    nextplanflag = false;
                    workcjlist(plan);
                }
            } else {
                log_quotadone();
                workcurplan();
            }
        }
        run_stop();
    }
    freememory();
}

void TFrm_work::Btn_stopClick()
{
    if (stopflag && !automode)
        return;
    failcount = 0;
    stopflag = true;
    automode = false;
    Btn_auto->setEnabled(true);
    Btn_stop->setEnabled(false);
    Btn_dol->setEnabled(true);
    btn_dof->setEnabled(true);
    setprogress(0);
    if (workflag) {
        addlog(LogView::Info, QStringLiteral("状态：正在停止工作"), logcolor::green);
        abortall();
        conn_closeall();
        freememory();
    }
}

void TFrm_work::Btn_dolClick()
{
    if (workflag) {
        msgbox(kWorkingRefusal);
        return;
    }
    StepScope step;
    showworkrecord();
    idlecount = 0;
    stepcounter = 0;
    run_start();
    base_load();
    workcurplan();
    const QString plan = curplanid.trimmed();
    if (!plan.isEmpty()) {
        if (!stopflag)
            workcjlist(plan);
    } else {
        addlog(LogView::Info, QStringLiteral("\r\n提示：未选择方案"), logcolor::green);
    }
    run_stop();
}

void TFrm_work::btn_dofClick()
{
    if (workflag) {
        msgbox(kWorkingRefusal);
        return;
    }
    StepScope step;
    showworkrecord();
    idlecount = 0;
    run_start();
    base_load();
    if (curplanid.isEmpty()) {
        addlog(LogView::Info, QStringLiteral("\r\n提示：未选择方案"), logcolor::green);
    } else if (!workfile(QString()) && stopflag) {
        log_interrupted();
        addlog(LogView::Info, QStringLiteral("状态：运行已停止"), logcolor::blue);
    }
    run_stop();
}

void TFrm_work::D_listDblClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (workflag) {
        msgbox(kWorkingRefusal);
        return;
    }
    StepScope step;
    try {
        const QAbstractItemModel *m = index.model();
        int idcol = -1;
        if (auto *qm = qobject_cast<const QSqlQueryModel *>(m))
            idcol = qm->record().indexOf(QStringLiteral("id"));
        if (idcol < 0)
            return;
        const QString id = m->index(index.row(), idcol).data().toString();
        idlecount = 0;
        run_start();
        base_load();
        if (!workfile(id) && stopflag) {
            log_interrupted();
            addlog(LogView::Info, QStringLiteral("状态：运行已停止"), logcolor::blue);
        }
        run_stop();
    } catch (...) {
        run_stop();
    }
}

void TFrm_work::pausetimerClick(bool checked) { timedpause = checked; }

void TFrm_work::workcurplan()
{
    try {
        QTreeWidgetItem *selected = CT_work->currentItem();
        QStringList ticked;
        int position = -1;
        QString chosen;
        bool found = false;
        const QString current = curplanid.trimmed();
        for (QTreeWidgetItem *n : tree_nodes(CT_work)) {
            if (!n->parent())
                continue;
            const QString id = node_data(n).id;
            if (n->checkState(0) == Qt::Checked) {
                if (n == selected) {
                    chosen = id;
                    found = true;
                    // The selection goes back to the top so that the next choice rotates.
                    if (CT_work->topLevelItemCount())
                        CT_work->setCurrentItem(CT_work->topLevelItem(0));
                    break;
                }
                ticked << id;
            } else if (!current.isEmpty() && id == current) {
                position = int(ticked.size());
            }
        }
        if (!found) {
            if (ticked.isEmpty()) {
                stopflag = true;
                automode = false;
                curplanid.clear();
                set_apptitle(kAppTitle);
                setWindowTitle(kCaption);
                return;
            }
            const int at = int(ticked.indexOf(current));
            if (ticked.size() == 1 || current.isEmpty())
                chosen = ticked.first();
            else if (at >= 0)
                chosen = ticked.value(at + 1, ticked.first());
            else if (position >= 0 && position < ticked.size())
                chosen = ticked.at(position);
            else
                chosen = ticked.first();
        }
        curplanid = chosen.trimmed();
    } catch (const std::exception &e) {
        addlog(LogView::Info, QStringLiteral("错误：") + QString::fromUtf8(e.what()), logcolor::red);
    }
    CT_work->viewport()->update();
    if (!run_stopped(stopflag)) {
        D_list->setEnabled(false);
        openworkquery(curplanid);
        D_list->setEnabled(true);
    }
    ftppassive = false;
}

bool TFrm_work::plandayaction(const QString &planid, bool checkonly)
{
    if (planid.isEmpty())
        return false;
    TRDataPlan plan;
    plan_load(plan, planid);
    if (!plan.have || plan.dayaction == 0)
        return true;
    IniFile ini(inifile_path());
    const QString section = QStringLiteral("planday");
    const QString leftkey = QStringLiteral("plan") + planid;
    const QString whenkey = QStringLiteral("plantime") + planid;
    const int left = ini.readInteger(section, leftkey, -1);
    const QString whentext = ini.readString(section, whenkey, QStringLiteral("0"));
    const QDateTime when = QDateTime::fromString(whentext.trimmed(), kPlanTimeFormat);
    const QDateTime now = clock_now();
    const QString nowtext = now.toString(kPlanTimeFormat);
    if (left < 0 || !when.isValid() || when.date() != now.date()) {
        ini.writeInteger(section, leftkey, checkonly ? plan.dayaction : plan.dayaction - 1);
        ini.writeString(section, whenkey, nowtext);
        return true;
    }
    if (left > 0) {
        if (!checkonly) {
            ini.writeInteger(section, leftkey, left - 1);
            ini.writeString(section, whenkey, nowtext);
        }
        return true;
    }
    return false;
}

bool timewindow_inside(const QString &autotime, const QDateTime &now)
{
    const QStringList parts = splitlist(autotime, QStringLiteral(";"), true);
    if (parts.size() != 3)
        return false;
    auto readtime = [](const QString &t) {
        const QString s = t.trimmed();
        for (const char *f : {"h:mm", "h:mm:ss", "hh:mm", "hh:mm:ss"}) {
            const QTime v = QTime::fromString(s, QString::fromLatin1(f));
            if (v.isValid())
                return v;
        }
        return QTime();
    };
    const QTime start = readtime(parts[0]);
    const QTime end = readtime(parts[1]);
    if (!start.isValid() || !end.isValid() || end <= start)
        return false;
    const QTime t = now.time();
    if (t < start || t >= end)
        return false;
    // Weekdays are numbered from Sunday (1) to Saturday (7).
    const int weekday = now.date().dayOfWeek() % 7 + 1;
    return parts[2].contains(QLatin1Char(',') + QString::number(weekday) + QLatin1Char(','));
}

void chktimeplan()
{
    // The timed plans, and the plans their windows have ticked: a plan whose timing was switched
    // off (or that was deleted) while its window had it ticked is no timed plan any more, and it
    // leaves the work as if its window had closed.
    QStringList ids;
    for (const QString &list : {rdatabase.allautoplan, rdatabase.autoplan})
        for (const QString &rawid : splitlist(list, QStringLiteral(","), true))
            if (!ids.contains(rawid.trimmed()))
                ids << rawid.trimmed();
    if (ids.isEmpty() || !Frm_work)
        return;
    const QDateTime now = clock_now();
    for (const QString &id : ids) {
        try {
            TRDataPlan plan;
            plan_load(plan, id);
            const bool timed = plan.have && plan.istime &&
                               splitlist(plan.autotime, QStringLiteral(";"), true).size() == 3;
            const QString member = QLatin1Char(',') + id + QLatin1Char(',');
            const bool listed = rdatabase.autoplan.contains(member, Qt::CaseInsensitive);
            if (!timed && !listed)
                continue;
            if (timed && timewindow_inside(plan.autotime, now)) {
                if (!listed)
                    rdatabase.autoplan += id + QLatin1Char(',');
                Frm_work->planselect(id, true);
                automode = true;
            } else if (listed) {
                // Only this id goes: a plain "id," would also cut the tail of a longer id.
                rdatabase.autoplan = autoplan_remove(rdatabase.autoplan, id);
                Frm_work->planselect(id, false);
                if (curplanid.trimmed() == id) {
                    if (!workflag) {
                        Frm_work->workcurplan();
                        run_stop();
                    } else {
                        // One of its steps runs: the plan is left once that step has ended.
                        // It stays the current plan until then, and the steps after it would
                        // go on taking its articles, outside its window, until none is left.
                        nextplanflag = true;
                    }
                }
            }
        } catch (...) {
        }
    }
}

QString autoplan_remove(const QString &list, const QString &id)
{
    QString s = list;
    const QString member = QLatin1Char(',') + id + QLatin1Char(',');
    qsizetype i;
    while ((i = s.indexOf(member, 0, Qt::CaseInsensitive)) >= 0)
        s.replace(i, member.size(), QStringLiteral(","));
    return s;
}
