// One article from unprocessed to processed: pages, title, duplicate check, data items,
// downloads, publishing and uploads, and the row's status.
#include "engine/work/article.h"
#include "core/dm.h"
#include "core/downloadname.h"
#include "core/files.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/planlog.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/update.h"
#include "core/url.h"
#include "engine/work.h"
#include "engine/work/download.h"
#include "engine/work/engineglobals.h"
#include "engine/work/restartlimit.h"
#include "engine/work/items.h"
#include "engine/work/pagefetch.h"
#include "engine/work/publish.h"
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <exception>

namespace {

QString now_text() { return clock_now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

QString in_folder(const QString &folder, const QString &name) { return QDir(folder).filePath(name); }


// The address of the next page level, made from page k by the level's link rule.
bool next_address(TRDataFile &file, const QString &level, int k, QString &address)
{
    const TRDataCj &cj = file.datacj;
    QString rule = section_get(level, cj.pagesrule);
    if (rdatabase.istrimrule)
        rule = trim32(rule);
    Tregpara table;
    reg_matchitems(rule, file.Htmls[k], table, false);
    if (table.isEmpty()) {
        info(QStringLiteral("警告：获取下级采集页网址失败，部分数据项将无法取值！"), logcolor::purple);
        return false;
    }
    const Tregrow &row = table.first();
    addlog(LogView::codeview_fx, QStringLiteral(">>下级页面分析"), logcolor::blue);
    for (const Tsubpara &p : row) {
        addlog(LogView::codeview_fx, p.name + QStringLiteral("："), logcolor::teal);
        addlog(LogView::codeview_fx, p.value, logcolor::black);
    }
    addlog(LogView::codeview_fx, log_separator(), logcolor::green);

    QString templ = trim32(section_get(level, cj.pagesurl));
    if (templ.isEmpty())
        templ = kFileid;
    for (const Tsubpara &p : row)
        templ = replaceallci(templ, QStringLiteral("<%") + p.name + QStringLiteral("%>"), p.value);
    if (templ.contains(QLatin1String("<["))) {
        const QList<QPair<QString, QString>> tags = {
            {QStringLiteral("文章网址"), file.link},
            {QStringLiteral("标题"), file.listtitle},
            {QStringLiteral("缩略图"), file.litpic},
            {QStringLiteral("附加信息1"), section_get(QStringLiteral("附加信息1"), file.listparas)},
            {QStringLiteral("附加信息2"), section_get(QStringLiteral("附加信息2"), file.listparas)},
            {QStringLiteral("附加信息3"), section_get(QStringLiteral("附加信息3"), file.listparas)},
        };
        for (const auto &t : tags)
            templ = replaceallci(templ, QStringLiteral("<[") + t.first + QStringLiteral("]>"), t.second);
    }
    address = url_against(file.HtmlsLink[k], url_clean(templ));
    if (local_feeds_web(file.HtmlsLink[k], address))
        return false;
    addlog(LogView::codeview_fx, QStringLiteral(">>下级页面网址合成:"), logcolor::blue);
    addlog(LogView::codeview_fx, address, logcolor::black);
    addlog(LogView::codeview_fx, log_separator(), logcolor::green);
    return true;
}

} // namespace

bool getfilepages(TRDataFile &file)
{
    const QStringList levels = text_lines(file.datacj.pagesname);
    if (file.Htmls.size() <= levels.size() || file.HtmlsLink.size() <= levels.size()) {
        file.Htmls.resize(levels.size() + 1);
        file.HtmlsLink.resize(levels.size() + 1);
    }
    QString address = file.link;
    for (int k = 1; k <= levels.size(); ++k) {
        info(QStringLiteral("执行：开始采集页面： ") + address);
        file.HtmlsLink[k] = address;
        QString finalurl, page;
        const FetchOutcome r = rule_fetchpage(file.datacj, address, address, finalurl, page);
        if (r == FetchOutcome::stopped)
            return false;
        if (r == FetchOutcome::failed) {
            if (workflag) {
                ++failcount;
                info(QStringLiteral("错误：访问采集页网址失败！"), logcolor::red);
                if (!net_proxyrefused) // the proxy's refusal was said by the transfer
                    info(QStringLiteral("提示：请使用采集规则-列表设置中的测试工具检查列表分析规则以及文章网址合成栏！"),
                         logcolor::green);
            } else {
                stopflag = true;
            }
            return false;
        }
        if (page.isEmpty()) {
            info(QStringLiteral("错误：采集结果为空！"), logcolor::red);
            info(QStringLiteral("提示：请检查采集的目标网址是否能正常访问"), logcolor::green);
            return false;
        }
        file.HtmlsLink[k] = finalurl;
        file.Htmls[k] = page;
        addlog(LogView::codeview, QStringLiteral(">>") + address + QStringLiteral("页面源文件:"), logcolor::blue);
        addlog(LogView::codeview, page, logcolor::black);
        addlog(LogView::codeview, log_separator(), logcolor::green);
        info(QStringLiteral("状态：采集页面完成"));
        if (k < levels.size() && !next_address(file, trim32(levels[k - 1]), k, address))
            return true;
    }
    return true;
}

void delfiles(TRDataFile &file)
{
    if (!file.datacj.down || file.savepath.isEmpty() || file.upfiles.isEmpty())
        return;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString &entry : file.upfiles.split(separators, Qt::SkipEmptyParts)) {
        const QString name = url_filename(entry);
        if (!name.isEmpty())
            files_delete(in_folder(file.savepath, name));
    }
    files_delete(in_folder(file.savepath, QStringLiteral("*._tmp")));
}

namespace {

// A row whose status could not be written (the article database locked by another program,
// read-only or full).  It is not taken again in this run, whatever its row still says, and its
// status is written as soon as the database takes it again.
struct PendingMark {
    qint64 id = 0;
    QString statement;
    sql::Params params;
};
QList<PendingMark> pendingmarks;
// Published articles whose files did not all reach the site: their rows stay unprocessed so that
// a later run sends the files again (without publishing again); this run passes them over.
QSet<qint64> uploadlater;

bool pending(qint64 id)
{
    for (const PendingMark &m : pendingmarks)
        if (m.id == id)
            return true;
    return false;
}

// Writes a row's status; a failure is reported once, in the program's words, and the status is
// kept to be written before the next step.  posted: the site already has the article, so the
// row must never be published again, and automatic mode stops for a person to look.
bool markwrite(qint64 id, const QString &statement, const sql::Params &params, bool posted)
{
    // The newer status of the row takes the place of one still waiting.
    pendingmarks.removeIf([id](const PendingMark &m) { return m.id == id; });
    QString err;
    if (sql::exec(sql::db(TDM::data_connection()), statement, params, &err))
        return true;
    pendingmarks.append({id, statement, params});
    if (posted) {
        automode = false;
        info(QStringLiteral("错误：文章已发布，但文章数据库无法记录其状态（") + err +
                 QStringLiteral("），自动运行已停止；本次运行不会再发布此文章"),
             logcolor::red);
    } else {
        info(QStringLiteral("错误：文章数据库无法记录文章状态（") + err + QStringLiteral("）；本次运行不再处理此文章"),
             logcolor::red);
    }
    return false;
}

} // namespace

bool markposted(const TRDataFile &file, const TRDataPlan &plan)
{
    const bool marked =
        markwrite(file.id, QStringLiteral("update list set errflag=0,postflag=1,actionflag=1,posttime=now() where id=:id"),
                  {{QStringLiteral(":id"), file.id}}, true);
    // The cookies are written only where they changed: the same jar written again changes
    // nothing stored (SQLite then writes no page), but costs the row read, rebuilt and compared
    // with what it holds on every article.
    const QSqlDatabase base = sql::db(TDM::base_connection());
    sql::exec(base, QStringLiteral("update rule_c set lgcookies=:lgcookies where id=:id and lgcookies is not :lgcookies"),
              {{QStringLiteral(":lgcookies"), file.datacj.lgcookies}, {QStringLiteral(":id"), plan.rulecj}});
    // Only a simulated web publishing rule works with the stored cookies; for any other rule
    // the article ran without them, and storing its empty jar would wipe them.
    if (file.datapost.isloginpost)
        sql::exec(base,
                  QStringLiteral("update rule_post set postcookies=:postcookies where id=:id and postcookies is not "
                                 ":postcookies"),
                  {{QStringLiteral(":postcookies"), file.datapost.postcookies}, {QStringLiteral(":id"), plan.rulepost}});
    return marked;
}

bool retry_marks()
{
    while (!pendingmarks.isEmpty()) {
        const PendingMark &m = pendingmarks.first();
        // A database that refuses one status refuses the next too: each try waits the busy
        // time-out, so the first refusal ends this round.
        if (!sql::exec(sql::db(TDM::data_connection()), m.statement, m.params))
            return false;
        info(QStringLiteral("状态：文章状态已补记入文章数据库"));
        pendingmarks.removeFirst();
    }
    return true;
}

QList<qint64> unmarked_rows()
{
    QList<qint64> ids;
    for (const PendingMark &m : pendingmarks)
        ids << m.id;
    return ids;
}

namespace {

// Marks the row processed with its status; the extra flags only ever go on.  posted: the site
// has the article already.
bool markrow(qint64 id, int code, bool postflag = false, bool chkflag = false, bool posted = false)
{
    if (Frm_work)
        Frm_work->setbusycursor(false);
    QString statement = QStringLiteral("update list set errflag=:errflag,actionflag=1");
    if (postflag)
        statement += QStringLiteral(",postflag=1");
    if (chkflag)
        statement += QStringLiteral(",chkflag=1");
    statement += QStringLiteral(" where id=:id");
    return markwrite(id, statement, {{QStringLiteral(":errflag"), code}, {QStringLiteral(":id"), id}}, posted);
}

} // namespace

// The id of the first unprocessed row of the current plan; empty when there is none, or when
// no plan is current.  The grid may show another plan (a click on an unticked plan shows its
// rows), so the rows are asked of the table itself: a step never takes an article of a plan
// that nobody ticked.
QString first_unprocessed() { return first_unprocessed(curplanid); }

QString first_unprocessed(const QString &planid)
{
    const QString plan = planid.trimmed();
    if (plan.isEmpty() || !DM)
        return QString();
    if (!DM->FconnData().isOpen())
        db_opendata();
    // Rows whose status waits to be written are passed over, and so are published articles whose
    // files are to be sent by a later run.
    QSqlQuery q(DM->FconnData());
    if (!sql::exec(q, QStringLiteral("select id from list where planid=:p and actionflag=0 order by id limit :n"),
                   {{QStringLiteral(":p"), plan.toLongLong()},
                    {QStringLiteral(":n"), pendingmarks.size() + uploadlater.size() + 1}}))
        return QString();
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (!pending(id) && !uploadlater.contains(id))
            return var_text(q.value(0)).trimmed();
    }
    return QString();
}

namespace {

// A published article whose files did not all reach the site (an upload that failed, or a stop
// after its post): status 8, published, and left unprocessed for a later run to send the files.
void markuploadlater(const TRDataFile &file)
{
    uploadlater.insert(file.id);
    if (markwrite(file.id, QStringLiteral("update list set errflag=:errflag,postflag=1 where id=:id"),
                  {{QStringLiteral(":errflag"), int(st_uploadfailed)}, {QStringLiteral(":id"), file.id}}, true))
        info(QStringLiteral("提示：文章已发布，其附件将在下次运行时重新上传"), logcolor::green);
}

// The row says the site has the article already (its files are what is missing).
bool published_before(const TRDataFile &file)
{
    // Exactly what markuploadlater leaves: a duplicate also carries postflag, and a row a person
    // sent back to be published again ("重新发布") keeps its old flags.
    return sql::scalar(sql::db(TDM::data_connection()),
                       QStringLiteral("select postflag=1 and errflag=:st from list where id=:id"),
                       {{QStringLiteral(":st"), int(st_uploadfailed)}, {QStringLiteral(":id"), file.id}})
        .toBool();
}

// The steps of one loaded article; true when it was published.
bool process(TFrm_work *w, TRDataFile &file, TRDataPlan &plan)
{
    auto stopped = [] { return run_stopped(stopflag); };
    w->setbusycursor(true);
    // An article published before whose files did not all reach the site gets its files again
    // and sends them; it is not checked for duplicates nor published again.
    const bool published = published_before(file);
    if (published)
        info(QStringLiteral("提示：文章已发布，只重新上传其附件"), logcolor::green);
    if (!getfilepages(file)) {
        if (!stopped())
            markrow(file.id, st_fetchfailed);
        return false;
    }
    if (stopped())
        return false;
    const int t = worktitle(file);
    if (stopped())
        return false;
    if (t != 0) {
        markrow(file.id, st_titlefailed, false, t == 2);
        return false;
    }
    const bool fresh = published || chkrepeat(file);
    if (stopped())
        return false;
    if (!fresh) {
        markrow(file.id, file.errflag, file.errflag == st_duplicate);
        return false;
    }
    const int p = workparas(file);
    if (stopped())
        return false;
    if (p != 0) {
        markrow(file.id, st_itemsfailed, false, p == 2);
        return false;
    }
    const bool downloaded = downfiles(file, plan);
    if (stopped())
        return false;
    if (!downloaded) {
        markrow(file.id, st_downloadfailed);
        if (!plan.forcepost) {
            delfiles(file);
            return false;
        }
    }
    makepostparas(file);
    if (stopped())
        return false;
    if (plan.postsort && !published) {
        const bool up = w->upload(file, plan);
        if (stopped())
            return false;
        if (!up) {
            markrow(file.id, st_uploadfailed);
            delfiles(file);
            return false;
        }
    }
    const bool reply = file.datapost.isreply;
    bool onsite = false; // the site has the first post of a reply article
    const bool posted = published || (reply ? postreply(file, &onsite) : postfile(file));
    if (!posted) {
        // A stop leaves the row unprocessed only while the site has nothing of the article yet:
        // the next run would publish it a second time.  Replies cut off count as failed ones.
        if (stopped() && !onsite)
            return false;
        markrow(file.id, reply ? st_replyfailed : st_postfailed, false, false, onsite);
        delfiles(file);
        return false;
    }
    // The site has the article from here on.  A stop no longer leaves the row as it was: the next
    // run would publish the article a second time.  Files not sent (a failed upload, or a stop
    // before they all went) are sent by a later run; the upload answers true only when every file
    // reached the site, also when a stop came while the last one was on its way.
    if (!plan.postsort || published) {
        // A stop here sends no file (the upload answers false when files are left), and an
        // article without files is whole once posted.
        const bool up = w->upload(file, plan);
        if (!up) {
            markuploadlater(file);
            delfiles(file);
            return false;
        }
    }

    if (file.datacj.down && !file.savepath.isEmpty())
        files_delete(in_folder(file.savepath, QStringLiteral("*._tmp")));
    // Published, but not recorded: not a finished article (automatic mode has stopped).
    if (!markposted(file, plan)) {
        w->setbusycursor(false);
        return false;
    }
    if (automode) {
        ++rdataconfig.postsucceed;
        articledelay = qMin(plan.plandelaymin, plan.plandelaymax) +
                       rand_index(qAbs(plan.plandelaymax - plan.plandelaymin));
    }
    w->setbusycursor(false);
    info(QStringLiteral("状态：文章处理结束\r\n") + now_text(), logcolor::blue);
    if (automode && plan.postnum > 0 && rdataconfig.postsucceed >= plan.postnum) {
        nextplanflag = true;
        info(QStringLiteral("\r\n状态：已达到本次方案文章发布最大执行数量"));
    }
    return true;
}

} // namespace

bool TFrm_work::workfile(const QString &fileid)
{
    restartlimit();
    if (run_stopped(stopflag))
        return false;
    retry_marks();
    QString id = fileid.trimmed();
    if (id.isEmpty()) {
        try {
            id = first_unprocessed();
        } catch (const std::exception &e) {
            info(QStringLiteral("错误：") + QString::fromUtf8(e.what()), logcolor::red);
            run_stop();
            return false;
        }
        if (id.isEmpty()) {
            nextplanflag = true;
            info(QStringLiteral("\r\n状态：没有待处理的文章"));
            return true;
        }
    }

    // A row whose status still waits to be written is not processed again in this run: it may
    // have been published already.
    if (pending(id.toLongLong())) {
        info(QStringLiteral("提示：此文章的状态尚未能写入文章数据库，本次运行不再处理"), logcolor::green);
        return false;
    }

    clearview();
    TRDataFile file;
    TRDataPlan plan;
    bool result = false;
    bool logopen = false;
    try {
        article_load(file, plan, id);
        if (!file.have) {
            info(file.errmsg, logcolor::red);
        } else {
            loginfo.clear();
            logpost.clear();
            logresult.clear();
            if (plan.log_use)
                logopen = log_open(plan);
            curplanid = QString::number(file.planid);
            info(QStringLiteral("\r\n") + now_text() + QStringLiteral("\r\n执行：开始处理文章： ") + file.title,
                 logcolor::blue);
            addlog(LogView::codeview_result, QStringLiteral("\r\n>>文章标题："), logcolor::green);
            addlog(LogView::codeview_result, file.title + QStringLiteral("\r\n"), logcolor::blue);
            result = process(this, file, plan);
        }
    } catch (const std::exception &e) {
        info(QStringLiteral("错误：") + QString::fromUtf8(e.what()), logcolor::red);
        run_stop();
        result = false;
    }

    // The files of a published article stay, whenever the stop came.
    if (stopflag && !result)
        delfiles(file);
    refreshworkquery();
    if (file.have && plan.log_use && logopen)
        log_write(QStringLiteral("file"), file.title, plan, logresult, logpost, loginfo);
    if (!result)
        setbusycursor(false);
    return result;
}
