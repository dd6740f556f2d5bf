// Storing the entries of a list run: the duplicate test by hash and the inserts, in one
// transaction on the article connection.
#include "core/article.h"
#include "core/dm.h"
#include "core/logsink.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/sqldb.h"
#include "core/text.h"
#include "engine/work/listcollect.h"
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <exception>

namespace {
// A failure of the database itself (locked by another program, damaged, full) ends the list at
// once, reported once; nothing of the list is kept.
void connection_failed(QSqlDatabase &db)
{
    if (db.isOpen() && sql::in_transaction(db))
        db.rollback();
    info(QStringLiteral("错误：数据连接异常，无法更新列表"), logcolor::red);
}
} // namespace

bool savelist(const TRDataFile &file, const TRDataPlan &plan, const TListItems &items)
{
    if (items.size() == 0) {
        info(QStringLiteral("状态：无可用列表项"));
        info(QStringLiteral("提示：1.当前列表网址中符合条件的文章可能已采集完成"), logcolor::green);
        info(QStringLiteral("提示：2.请在采集规则-列表设置中使用测试工具以检查列表分析规则设置正确"), logcolor::green);
        return false;
    }
    info(QStringLiteral("执行：开始更新采集列表"));
    if (DM && !DM->FconnData().isOpen())
        db_opendata();
    QSqlDatabase db = DM ? DM->FconnData() : sql::db(TDM::data_connection());
    // A transaction left open by someone else is committed first.
    if (db.isOpen() && sql::in_transaction(db))
        db.commit();
    // The write lock is taken up front (waiting the connection's busy time-out once), so a
    // database that another program holds fails here and not at every entry.
    if (!db.isOpen() || !sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"))) {
        connection_failed(db);
        return false;
    }

    QString condition;
    switch (plan.chkmode) {
    case 0: condition = QStringLiteral("hashlink =:link "); break;
    case 1: condition = QStringLiteral("hashtitle =:title "); break;
    case 2: condition = QStringLiteral("hashlink =:link and hashtitle =:title "); break;
    default: break;
    }
    const bool testing = !condition.isEmpty();
    const bool bytitle = plan.chkmode == 1 || plan.chkmode == 2;
    // Both statements are prepared once for the whole list; the hash columns are indexed.
    sql::Statement find(db, !testing ? QString()
                            : plan.selfchk ? QStringLiteral("select id from list where planid=:planid and ") + condition +
                                                 QStringLiteral(" limit 1")
                                           : QStringLiteral("select id from list where ") + condition +
                                                 QStringLiteral(" limit 1"));
    sql::Statement insert(db, QStringLiteral(
        "insert into list(planid,cid,listlink,title,hashtitle,link,hashlink,litpic,paras,chkflag,actionflag,posttime,"
        "postflag,errflag) values(:planid,:cid,:listlink,:title,:hashtitle,:link,:hashlink,:litpic,:paras,:chkflag,"
        ":actionflag,now(),:postflag,0)"));
    insert.bind(":planid", plan.id);
    insert.bind(":cid", plan.rulecj);
    insert.bind(":listlink", file.listlink);
    insert.bind(":chkflag", 0);
    insert.bind(":actionflag", 0);
    insert.bind(":postflag", 0);
    // The plan's own rows are those of the plan this list run was started for: the current plan
    // may change under the run while it waits for its pages.
    if (plan.selfchk)
        find.bind(":planid", plan.id);

    int count = 0;
    try {
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            if (i >= items.titles.size() || i >= items.litpics.size())
                continue;
            pump_events();
            const QString url = items.urls.at(i);
            const QString title = space_norm(items.titles.at(i));
            const qint32 hashlink = hashtext(url);
            const qint32 hashtitle = hashtext(title);
            bool skip = false;
            if (testing) {
                if (bytitle && is_blank(title)) {
                    skip = true;
                } else {
                    if (plan.chkmode != 1)
                        find.bind(":link", hashlink);
                    if (bytitle)
                        find.bind(":title", hashtitle);
                    bool found = false;
                    if (!find.exec(&found)) {
                        if (sql::is_connection_error(find.lastError())) {
                            connection_failed(db);
                            return false;
                        }
                        info(QStringLiteral("警告：文章网址") + url + QStringLiteral("有误，不能查询是否已存在该文章，处理下一篇"),
                             logcolor::purple);
                        skip = true;
                    } else {
                        skip = is_blank(title) || found;
                    }
                }
            }
            if (!skip) {
                insert.bind(":title", title);
                insert.bind(":hashtitle", hashtitle);
                insert.bind(":link", url);
                insert.bind(":hashlink", hashlink);
                insert.bind(":litpic", items.litpics.at(i));
                insert.bind(":paras", i < items.paras.size() ? items.paras.at(i) : QString());
                if (insert.exec()) {
                    ++count;
                } else if (sql::is_connection_error(insert.lastError())) {
                    connection_failed(db);
                    return false;
                } else {
                    addlog(LogView::codeview_fx, QStringLiteral("警告：") + insert.lastError().text(), logcolor::purple);
                }
            }
            if (stopflag) {
                info(QStringLiteral("状态：操作停止"));
                break;
            }
        }
        // Storing thousands of entries in a big table changes pages all over its hash indexes; one
        // commit would write them all in one call that lets no event through.  The commit goes in
        // steps with events let through between them: the window answers meanwhile.
        // Only what the commit stored is counted.
        if (!sql::commit_in_steps(db, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); })) {
            connection_failed(db);
            return false;
        }
        info(QStringLiteral("状态：采集列表结束，入库数量：") + QString::number(count), logcolor::blue);
    } catch (const std::exception &e) {
        db.rollback();
        info(QStringLiteral("警告：") + QString::fromUtf8(e.what()), logcolor::purple);
    }
    return true;
}
