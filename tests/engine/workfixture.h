/*
 * Runs the work engine against a throwaway folder and seeded database rows, so that a suite can
 * check the logged lines and the rows of table list. Call setup first, since it switches the
 * program to the new folder and inserts the rows that addplan refers to by id. addrule and addplan
 * then add the case's own rows, window sends the log to the sink, and column reads the results.
 * Call teardown while the fixture still exists, because the installed log sink is a member of it.
 */
#pragma once
// A temporary program folder with plans and rules for the work-engine suites, the main
// window over it, and a log sink that keeps every line with its view and colour.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/logsink.h"
#include "core/runstate.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "engine/work.h"
#include "engine/work/engineglobals.h"
#include "support/testsupport.h"
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

struct LogLine {
    LogView view;
    QString text;
    TColor colour;
};

class CaptureSink : public LogSink {
public:
    QList<LogLine> lines;
    // Lines are stored untrimmed and in order of arrival; since clearviews does nothing here, they
    // pile up over the life of the fixture.
    void append(LogView view, const QString &text, TColor colour) override { lines.append({view, text, colour}); }
    void blankline(LogView) override {}
    void clearviews() override {}
    // The Info lines, each trimmed of surrounding line breaks.
    QStringList info() const
    {
        QStringList out;
        for (const LogLine &l : lines)
            if (l.view == LogView::Info)
                out << l.text.trimmed();
        return out;
    }
    // The whole trimmed line must equal the text, and the colour must match too; a part of a line
    // is not enough.
    bool has(const QString &text, TColor colour) const
    {
        for (const LogLine &l : lines)
            if (l.view == LogView::Info && l.text.trimmed() == text && l.colour == colour)
                return true;
        return false;
    }
};

class WorkFixture {
public:
    // Destroying the object removes the folder, so a second setup also drops the folder of the
    // first.
    std::unique_ptr<QTemporaryDir> tmp;
    CaptureSink sink;

    bool setup()
    {
        tmp = std::make_unique<QTemporaryDir>();
        if (!testsupport::use_fresh_program_folder(tmp->path(), false))
            return false;
        // These globals outlive a test, so each setup puts them back; otherwise a stop flag or a
        // hook set by one case would carry over to the next.
        rdatabase = TRDATABASE();
        curplanid.clear();
        automode = workflag = stopflag = editoropen = netflag = timeoutflag = false;
        nextplanflag = false;
        failcount = 0;
        idlecount = 0;
        productver = 30111;
        TFrm_work::chkplan_hook = nullptr;
        // The chain stops at the first failed statement, which exec has by then printed as a
        // warning.
        return exec("insert into glist(g_id,g_name,g_type) values (1,'1 组','plan')") &&
               exec("update base set trymax=0,readtimeout=60,delaytime=0,Trojancode=''") &&
               exec("insert into rule_key(id,name,g_id) values (1,'中间',0)") &&
               exec("insert into rule_post(id,name,g_id,URLpost,ptitle) values (1,'发布',0,'http://127.0.0.1/post','t')");
    }
    void teardown()
    {
        set_logsink(nullptr);
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    bool exec(const QString &statement, const sql::Params &params = {})
    {
        QString e;
        if (sql::exec(DM->FConnbase(), statement, params, &e))
            return true;
        qWarning("%s: %s", qPrintable(statement), qPrintable(e));
        return false;
    }
    // A collection rule of one list level (or several, with configs holding mlistpages).
    bool addrule(int id, const QString &urllist, const QString &listtitle, const QString &configs = QString(),
                 const QString &rllist = QString())
    {
        return exec("insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,pagesname,pagesitem,getall,configs) "
                    "values (:id,:name,0,:urllist,:rllist,:listtitle,'文章页','<@文章页@>标题<@/文章页@>',1,:configs)",
                    {{":id", id}, {":name", QString("规则%1").arg(id)}, {":urllist", urllist}, {":rllist", rllist},
                     {":listtitle", listtitle}, {":configs", configs}});
    }
    // rulecj is the id given to addrule; the group, rulemg and rulepost are fixed at 1, the ids
    // that setup inserts.
    bool addplan(int id, int rulecj, int chkmode = 0, bool selfchk = false, int dayaction = 0)
    {
        return exec("insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,selfchk,dayaction,plandelay) "
                    "values (:id,:name,1,:cj,1,1,:chk,:self,:day,0)",
                    {{":id", id}, {":name", QString("方案%1").arg(id)}, {":cj", rulecj}, {":chk", chkmode},
                     {":self", selfchk ? 1 : 0}, {":day", dayaction}});
    }
    // The main window over the folder, reporting into the capture sink.
    std::unique_ptr<TFrm_work> window()
    {
        auto w = std::make_unique<TFrm_work>(nullptr, QStringList{"wordharvest"});
        // Set after the window is built, so lines logged by its constructor do not reach this sink
        // on the first call.
        set_logsink(&sink);
        return w;
    }

    // Rows of table list in id order: one column.
    static QStringList column(const QString &name, qint64 planid = 0)
    {
        QSqlQuery q(DM->FconnData());
        QStringList out;
        // With planid 0 the first condition holds for every row; with 5 it fails and only rows of
        // plan 5 remain. A column name cannot be bound, so it is joined into the text. A failed
        // query gives an empty list, just as no rows do.
        const QString statement = "select " + name + " from list where :a=0 or planid=:b order by id";
        if (sql::exec(q, statement, {{":a", planid}, {":b", planid}}))
            while (q.next())
                out << q.value(0).toString();
        return out;
    }
};
