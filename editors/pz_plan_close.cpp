// The plan editor: OK, Apply, Cancel and what closing does to the main window.
#include "core/dm.h"
#include "core/runstate.h"
#include "core/saverefusal.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "editors/help.h"
#include "editors/pz_plan.h"
#include "editors/pz_plan_picker.h"
#include "engine/work.h"
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>

void TFrm_plan::Btn_applyClick()
{
    if (plan.current()) {
        // A refused write keeps its edits in the window and 应用 enabled.
        if (!saveplan())
            return;
        plan.refresh();
    }
    Btn_apply->setEnabled(false);
}

void TFrm_plan::Btn_okClick()
{
    // A refused write keeps the window open with its edits; 取消 drops them.
    if (!saveplan())
        return;
    // The plan is stored as it is; one that lacks a rule is not left without a word.
    if (!rulesset())
        return;
    if (!cjchanged.isEmpty()) {
        // Articles collected under a plan's former collection rule and not yet published
        // are dropped, so that the next run collects by the new rule.
        if (DM && DM->FQwork)
            DM->FQwork->clear();
        if (DM && !DM->FconnData().isOpen())
            db_opendata();
        for (auto it = cjchanged.constBegin(); it != cjchanged.constEnd(); ++it) {
            const QVariant now = sql::scalar(sql::db(TDM::base_connection()),
                                             QStringLiteral("select rulecj from plan where id=:id"),
                                             {{QStringLiteral(":id"), it.key().toLongLong()}});
            if (now.isValid() && now.toInt() == it.value().toInt())
                continue; // picked back to the rule it had
            sql::exec(sql::db(TDM::data_connection()),
                      QStringLiteral("delete from list where postflag=:postflag and planid=:planid "),
                      {{QStringLiteral(":postflag"), 0}, {QStringLiteral(":planid"), it.key().toLongLong()}});
        }
    }
    accept();
}

void TFrm_plan::Btn_cancelClick()
{
    plan.cancel();
    m_cancelling = true;
    reject();
    m_cancelling = false;
}

void TFrm_plan::keyPressEvent(QKeyEvent *e)
{
    // Esc is 取消: the pending edit is dropped, not saved by the closing refresh.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Btn_cancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_plan::done(int r)
{
    if (!m_closed) {
        // An open picker is closed accepting its pick, which is an edit like the others.
        for (TRulePicker *pk : {rulecj, rulemg, rulepost})
            if (pk->droppedDown())
                pk->closeUp(true);
        // What the window still holds is written before it goes; a refused write keeps it
        // open with the edits (取消 drops them first, so it always closes).
        if (!m_cancelling && !saveplan())
            return;
        m_closed = true;
        formclose();
    }
    QDialog::done(r);
}

void TFrm_plan::formclose()
{
    QTreeWidgetItem *n = T_plan->currentItem();
    if (n && n->parent() && node_data(n).id != QLatin1String("0") && !node_data(n).id.isEmpty())
        rdatabase.recplan = node_data(n).id.toInt();
    if (Frm_work)
        rdatabase.recplansel = Frm_work->collect_recplansel();
    if (workflag) {
        // A job runs: the running plan's next wait takes the edited delay; the tree stays.
        if (plan.current() && planid() == curplanid.trimmed())
            articledelay = plandelay->value();
    } else if (!planchanges.isEmpty() && Frm_work) {
        Frm_work->CT_work_init();
        Frm_work->init_work(true);
    }
    // The plan's edits were written (or dropped by 取消) before the window closes.  Each
    // statement against a database held by another program waits its full time: at most one
    // is made, and a refusal is told once.
    bool refused = false;
    if (rdatabase.recplan != m_storedrecplan) {
        QSqlQuery q(sql::db(TDM::base_connection()));
        if (sql::exec(q, QStringLiteral("update base set recplan=:recplan"), {{QStringLiteral(":recplan"), rdatabase.recplan}})) {
            m_storedrecplan = rdatabase.recplan;
        } else {
            refused = true;
            report_refused(QStringLiteral("方案选择保存失败"), q.lastError());
        }
    }
    plan.close();
    // The configuration connection stays open: closing it while another program holds the
    // database would leave every window of the session without it.
    if (!DM || !DM->FConnbase().isOpen())
        db_openbase();
    // The settings are read again only when the database was not just found refusing.
    if (!refused)
        base_load();
    if (Frm_work) {
        // The grid shows again what it showed before the window opened.
        Frm_work->D_list->setEnabled(false);
        Frm_work->refreshworkquery();
        Frm_work->D_list->setEnabled(true);
    }
    closehelpwin(this);
}
