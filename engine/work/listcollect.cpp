// A list run: the next list URL of the plan's collection rule, the list page, its list area,
// the entries (over several list levels when the rule has them) and their insertion.
#include "engine/work/listcollect.h"
#include "core/article.h"
#include "core/cleanuptags.h"
#include "core/checks.h"
#include "core/dm.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/planlog.h"
#include "core/random.h"
#include "core/records.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/steps.h"
#include "core/tags.h"
#include "core/text.h"
#include "engine/work.h"
#include "engine/work/article.h"
#include "engine/work/engineglobals.h"
#include "engine/work/pagefetch.h"
#include "engine/work/restartlimit.h"
#include "engine/work/scheduler.h"
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <exception>


namespace {

// The list area rule as a pattern: literal text, "<%var%>" any run, "<%content%>" the area.
QString area_pattern(const QString &rule)
{
    return rule_pattern(rule, kAreaMark);
}

// One list page with retries and the hijack test; sub marks a lower-level page.  False when
// the fetch was cut off by a stop (html is then empty).
bool fetch_listpage(TRDataFile &file, const QString &url, const QString &pagereferer, bool sub, QString &html)
{
    html.clear();
    if (url.isEmpty())
        return true;
    TRDataCj &cj = file.datacj;
    const QString referer = cj.listnorefer ? QString() : (sub ? pagereferer : url);
    info((sub ? QStringLiteral("执行：采集下层列表网页 ") : QStringLiteral("执行：采集列表网页 ")) + url);
    QString finalurl, page;
    const FetchOutcome r = rule_fetchpage(cj, url, referer, finalurl, page, {}, [&] {
        addlog(LogView::codeview, sub ? QStringLiteral("访问下层列表网址:") : QStringLiteral("访问列表网址:"),
               logcolor::blue);
        addlog(LogView::codeview, url);
    }, true);
    if (r == FetchOutcome::stopped)
        return false;
    if (r == FetchOutcome::failed) {
        if (workflag) {
            info(sub ? QStringLiteral("错误：访问下层列表网址失败！") : QStringLiteral("错误：访问列表网址失败！"),
                 logcolor::red);
            // The proxy's refusal was said by the transfer: the list address is not to blame.
            if (!net_proxyrefused)
                info(sub ? QStringLiteral("提示：请检查采集规则-列表设置")
                         : QStringLiteral("提示：请检查采集规则-列表设置中列表网址及自动列表网址"),
                     logcolor::green);
        } else {
            stopflag = true;
            info(QStringLiteral("状态：操作停止！"));
        }
        page.clear();
    }
    html = page;
    if (!html.isEmpty()) {
        addlog(LogView::codeview, sub ? QStringLiteral("下层列表网页源文件：") : QStringLiteral("列表网页源文件："),
               logcolor::blue);
        addlog(LogView::codeview, html + QStringLiteral("\r\n"));
        addlog(LogView::codeview, log_separator(), logcolor::green);
    } else {
        info(sub ? QStringLiteral("错误：未采集到下层列表网页源文件！") : QStringLiteral("错误：未采集到列表网页源文件！"),
             logcolor::red);
    }
    return true;
}

} // namespace

QString listarea_cut(const QString &rule, const QString &html, bool *limited)
{
    if (limited)
        *limited = false;
    if (rule.isEmpty())
        return html;
    return reg_joinall(area_pattern(rule), html, QString(), true, limited);
}

void getlisturl(TRDataFile &file)
{
    file.listlink.clear();
    info(QStringLiteral("执行：获取列表网页地址"));
    QStringList lines = text_lines(file.datacj.Urllist);
    if (lines.isEmpty()) {
        info(QStringLiteral("错误：采集规则缺少列表网址！"), logcolor::red);
    } else {
        QString line = trim32(lines.takeFirst());
        file.listlink = tag_steps(line);
        lines.append(line);
        QString text;
        for (const QString &l : lines)
            text += l + QStringLiteral("\r\n");
        file.datacj.Urllist = text;
        // A line that gives no address has nothing to fetch: its turn is over at once.
        if (file.listlink.isEmpty())
            storelisturls(file);
    }
    if (file.listlink.isEmpty()) {
        addlog(LogView::codeview_fx, QStringLiteral("错误：未取得有效的列表网址，请检查采集规则-列表设置！"),
               logcolor::red);
        return;
    }
    addlog(LogView::codeview_fx, QStringLiteral(">>列表网址："), logcolor::blue);
    addlog(LogView::codeview_fx, file.listlink);
    addlog(LogView::codeview_fx, log_separator(), logcolor::green);
}

void storelisturls(const TRDataFile &file)
{
    sql::exec(sql::db(TDM::base_connection()), QStringLiteral("update rule_c set Urllist=:Urllist where id=:id"),
              {{QStringLiteral(":Urllist"), file.datacj.Urllist}, {QStringLiteral(":id"), file.datacj.id}});
}

bool getlisthtml(TRDataFile &file, QString &html) { return fetch_listpage(file, file.listlink, QString(), false, html); }

void getsublisthtml(TRDataFile &file, const QString &referer, const QString &url, QString &html)
{
    fetch_listpage(file, url, referer, true, html);
}

void getlistrange(const TRDataFile &file, const QString &html, QString &area)
{
    area.clear();
    if (html.isEmpty())
        return;
    info(QStringLiteral("执行：分析列表区域"));
    bool limited = false;
    area = listarea_cut(file.datacj.RLlist, html, &limited);
    // A search that stopped at the engine's limits says nothing about the rule's match.
    if (limited && !stopflag)
        info(QStringLiteral("错误：列表区域分析超出正则表达式引擎的处理上限，请简化列表区域规则！"), logcolor::red);
    else if (area.isEmpty())
        info(QStringLiteral("错误：列表区域分析无结果，请检查列表区域规则！"), logcolor::red);
}

void TFrm_work::workcjlist() { workcjlist(curplanid); }

void TFrm_work::workcjlist(const QString &planid_)
{
    // The run keeps the plan it was started for to its end: the current plan is the window's,
    // and a click in the plan tree changes it while the run waits for its pages.
    const QString planid = planid_.trimmed();
    if (planid.isEmpty() || run_stopped(stopflag))
        return;

    restartlimit();
    retry_marks();

    {
        QSqlQuery q(sql::db(TDM::base_connection()));
        if (sql::exec(q, QStringLiteral("SELECT name FROM plan where id=:id"),
                      {{QStringLiteral(":id"), planid.toLongLong()}}) &&
            q.next()) {
            const QString name = q.value(0).toString();
            if (tray) {
                tray->setToolTip(kAppTitle + QStringLiteral("\r\n方案:") + name);
                if (QSystemTrayIcon::supportsMessages())
                    tray->showMessage(kAppTitle, QStringLiteral("当前方案:") + name, QSystemTrayIcon::Information,
                                      100);
            }
            set_apptitle(name + QStringLiteral("  -  ") + kAppTitle);
            setWindowTitle(name + QStringLiteral("  -  ") + kCaption);
        }
    }

    loginfo.clear();
    logpost.clear();
    logresult.clear();
    clearview();
    addblankline(LogView::Info);
    info(clock_now().time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("\r\n") +
             QStringLiteral("执行：采集目录开始"),
         logcolor::blue);
    setbusycursor(true);
    D_list->setUpdatesEnabled(false);

    TRDataPlan plan;
    TRDataFile file;
    try {
        plan_load(plan, planid);
        if (plan.nosaveclist && DM) {
            DM->FQwork->clear();
            const QSqlDatabase d = DM->FconnData();
            sql::exec(d, QStringLiteral("DELETE FROM list where postflag=1 and planid=:planid"),
                      {{QStringLiteral(":planid"), planid.toLongLong()}});
            sql::exec(d, QStringLiteral("vacuum"));
        }
        if (plan.log_use)
            log_open(plan);
        const int low = qMin(plan.plandelaymin, plan.plandelaymax);
        articledelay = low + rand_index(qAbs(plan.plandelaymax - plan.plandelaymin));

        bool extracted = false;
        // The rotated list URLs (with their advanced counters) are stored once the list page's
        // turn is over: its fetch failed after its retries, or its entries were stored (or it had
        // none to give).  A fetch cut off by a stop or by the program's end, a stop before the
        // entries are stored, or an article database that refuses them leaves the page to be
        // taken again, so a "noloop" counter never skips a page whose articles were not collected.
        bool turnover = false;
        [&] {
            if (plan_check(plan) > 0) {
                info(plan.errmsg, logcolor::red);
                return;
            }
            if (run_stopped(stopflag))
                return;
            cjrule_load(file.datacj, QString::number(plan.rulecj));
            if (cjrule_check(file.datacj, plan.name) > 0) {
                info(file.datacj.errmsg, logcolor::red);
                return;
            }
            if (run_stopped(stopflag))
                return;
            keyrule_load(file.datakey, QString::number(plan.rulemg));
            if (keyrule_check(file.datakey, plan.name)) {
                info(file.datakey.errmsg, logcolor::red);
                return;
            }
            if (run_stopped(stopflag))
                return;
            getlisturl(file);
            if (file.listlink.isEmpty() || run_stopped(stopflag))
                return;
            QString html;
            const bool fetchended = getlisthtml(file, html);
            if (html.isEmpty()) {
                ++failcount;
                info(QStringLiteral("状态：未获得列表内容，操作停止！"));
                turnover = fetchended;
                return;
            }
            if (run_stopped(stopflag))
                return;
            QString area;
            getlistrange(file, html, area);
            if (area.isEmpty()) {
                turnover = true;
                return;
            }
            if (run_stopped(stopflag))
                return;
            TListItems items;
            const int got = file.datacj.ismlist ? getmlistitems(file, area, items, html)
                                                : getlistitems(file, area, items, html);
            if (run_stopped(stopflag)) {
                info(QStringLiteral("状态：操作停止"));
                return;
            }
            if (got == 1) {
                extracted = true;
                // With entries to store, a false answer is a database failure; a stop while
                // storing leaves entries of the page unstored.
                const bool stored = savelist(file, plan, items) || items.size() == 0;
                turnover = stored && !stopflag;
            } else {
                turnover = true;
            }
        }();
        if (turnover)
            storelisturls(file);
        if (DM)
            DM->FQwork->clear();
        if (extracted)
            openworkquery(planid);
    } catch (const std::exception &e) {
        info(QStringLiteral("错误：") + QString::fromUtf8(e.what()), logcolor::red);
        run_stop();
    }

    D_list->setUpdatesEnabled(true);
    if (plan.log_use)
        log_write(QStringLiteral("list"), file.listlink, plan, logresult, logpost, loginfo);
    setbusycursor(false);
    // Now and then a list run looks for a newer version (when the settings allow it).
    if (rand_index(30) == 29)
        updatesoft(false);
}
