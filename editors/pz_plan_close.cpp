// The plan editor: OK, Apply, Cancel and what closing does to the main window.
#include "core/dm.h"
#include "core/runstate.h"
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
#include <QSqlQueryModel>
#include <QTableView>

void TFrm_plan::Btn_applyClick()
{
    if (plan.current()) {
        saveplan();
        plan.refresh();
    }
    Btn_apply->setEnabled(false);
}

void TFrm_plan::Btn_okClick()
{
    if (plan.current())
        saveplan();
    plan.post();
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
    reject();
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
        m_closed = true;
        formclose();
    }
    QDialog::done(r);
}

void TFrm_plan::formclose()
{
    for (TRulePicker *pk : {rulecj, rulemg, rulepost})
        if (pk->droppedDown())
            pk->closeUp(true);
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
    if (plan.current())
        plan.refresh();
    sql::exec(sql::db(TDM::base_connection()), QStringLiteral("update base set recplan=:recplan"),
              {{QStringLiteral(":recplan"), rdatabase.recplan}});
    plan.close();
    sql::close(TDM::base_connection());
    db_openbase();
    base_load();
    if (!curplanid.isEmpty() && Frm_work) {
        Frm_work->D_list->setEnabled(false);
        Frm_work->openworkquery(curplanid);
        Frm_work->D_list->setEnabled(true);
    }
    closehelpwin(this);
}
