// What the editors do when the configuration database refuses a write: another program holds
// the database locked, or the database itself aborts the statement.  The user is told in the
// program's words with the database's text as detail, the window stays open with the edits,
// and the configuration connection is never left closed.
#include "core/dm.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "editors/cj_zhengli.h"
#include "editors/pz_base.h"
#include "editors/pz_cj.h"
#include "editors/pz_mg.h"
#include "editors/pz_plan.h"
#include "editors/pz_post.h"
#include "support/testsupport.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using testsupport::stderr_of;

namespace {

const QStringList kRows = {
    "insert into glist(g_id,g_name,g_type) values (1,'方案组','plan'),(10,'采集组','cj'),(11,'中间组','key'),"
    "(12,'发布组','post')",
    "insert into rule_c(id,name,g_id,Urllist,URLlogin,RLlisttitle,urlattr,pagesname,pagesitem) values "
    "(1,'采集A',10,'http://127.0.0.1/list.html','http://127.0.0.1/login','<a href=\"<%fileid%>\">','href',"
    "'文章页','<@文章页@>标题<@/文章页@>'),"
    "(2,'采集B',10,'http://127.0.0.1/b.html','http://127.0.0.1/login','<a href=\"<%fileid%>\">','href',"
    "'文章页','<@文章页@>标题<@/文章页@>')",
    "insert into rule_key(id,name,g_id) values (1,'中间',11),(2,'中间二',11)",
    "insert into rule_post(id,name,g_id,URLpost,ptitle) values (1,'发布',12,'http://127.0.0.1/post','title')",
    "insert into plan(id,name,g_id,rulecj,rulemg,rulepost,plandelay) values "
    "(3,'方案3',1,1,1,1,30),(5,'方案5',1,1,1,1,30)"};

// One editor as the tests drive it: how it opens, the one edit made in it, what it shows of
// that edit and what the table holds of it, its 确定, 取消 and 应用 (the settings have none), and
// for the rule editors the tree and the deletion of the selected node (without the question).
struct Editor {
    std::function<QDialog *()> open;
    std::function<void(QDialog *)> edit;
    std::function<QString(QDialog *)> shown;
    QString stored;   // statement reading the edited column
    QString table;    // the table a trigger refuses
    QString typed;    // the value of the edit
    std::function<QPushButton *(QDialog *)> ok;
    std::function<QPushButton *(QDialog *)> cancel;
    std::function<QPushButton *(QDialog *)> apply;
    std::function<QTreeWidget *(QDialog *)> tree = nullptr;
    std::function<void(QDialog *)> del = nullptr;
};

Editor editor(const QString &name)
{
    if (name == "plan")
        return {[] {
                    rdatabase.recplan = 3;
                    return static_cast<QDialog *>(new TFrm_plan);
                },
                [](QDialog *d) { static_cast<TFrm_plan *>(d)->plandelay->setValue(77); },
                [](QDialog *d) { return QString::number(static_cast<TFrm_plan *>(d)->plandelay->value()); },
                "select plandelay from plan where id=3", "plan", "77",
                [](QDialog *d) { return static_cast<TFrm_plan *>(d)->Btn_ok; },
                [](QDialog *d) { return static_cast<TFrm_plan *>(d)->Btn_cancel; },
                [](QDialog *d) { return static_cast<TFrm_plan *>(d)->Btn_apply; },
                [](QDialog *d) { return static_cast<TFrm_plan *>(d)->T_plan; }};
    if (name == "base")
        return {[] { return static_cast<QDialog *>(new Tfrm_base); },
                [](QDialog *d) { static_cast<Tfrm_base *>(d)->readtimeout->setText("90"); },
                [](QDialog *d) { return static_cast<Tfrm_base *>(d)->readtimeout->text(); },
                "select readtimeout from base", "base", "90",
                [](QDialog *d) { return static_cast<Tfrm_base *>(d)->btn_ok; },
                [](QDialog *d) { return static_cast<Tfrm_base *>(d)->btn_cancel; }, nullptr};
    if (name == "middle")
        return {[] {
                    rdatabase.recmg = 1;
                    return static_cast<QDialog *>(new TFrm_pz_mg);
                },
                [](QDialog *d) { static_cast<TFrm_pz_mg *>(d)->keytitle->setPlainText("关键"); },
                [](QDialog *d) { return static_cast<TFrm_pz_mg *>(d)->keytitle->toPlainText(); },
                "select key_title from rule_key where id=1", "rule_key", "关键",
                [](QDialog *d) { return static_cast<TFrm_pz_mg *>(d)->Btn_ok; },
                [](QDialog *d) { return static_cast<TFrm_pz_mg *>(d)->Btn_cancel; },
                [](QDialog *d) { return static_cast<TFrm_pz_mg *>(d)->Btn_do; },
                [](QDialog *d) { return static_cast<TFrm_pz_mg *>(d)->T_key; },
                [](QDialog *d) { static_cast<TFrm_pz_mg *>(d)->deletenode(); }};
    if (name == "collection")
        return {[] {
                    rdatabase.reccj = 1;
                    return static_cast<QDialog *>(new TFrm_pz_cj(nullptr));
                },
                [](QDialog *d) { static_cast<TFrm_pz_cj *>(d)->DBRLlist->setPlainText("<div>"); },
                [](QDialog *d) { return static_cast<TFrm_pz_cj *>(d)->DBRLlist->toPlainText(); },
                "select RLlist from rule_c where id=1", "rule_c", "<div>",
                [](QDialog *d) { return static_cast<TFrm_pz_cj *>(d)->Btn_ok; },
                [](QDialog *d) { return static_cast<TFrm_pz_cj *>(d)->Btn_cancel; },
                [](QDialog *d) { return static_cast<TFrm_pz_cj *>(d)->Btn_do; },
                [](QDialog *d) { return static_cast<TFrm_pz_cj *>(d)->T_cj; },
                [](QDialog *d) { static_cast<TFrm_pz_cj *>(d)->deletenode(); }};
    return {[] {
                rdatabase.recpost = 1;
                auto *w = new TFrm_pz_post;
                Frm_pz_post = w;
                return static_cast<QDialog *>(w);
            },
            [](QDialog *d) { static_cast<TFrm_pz_post *>(d)->URLpost->setText("http://127.0.0.1/new"); },
            [](QDialog *d) { return static_cast<TFrm_pz_post *>(d)->URLpost->text(); },
            "select URLpost from rule_post where id=1", "rule_post", "http://127.0.0.1/new",
            [](QDialog *d) { return static_cast<TFrm_pz_post *>(d)->Btn_ok; },
            [](QDialog *d) { return static_cast<TFrm_pz_post *>(d)->Btn_cancel; },
            [](QDialog *d) { return static_cast<TFrm_pz_post *>(d)->Btn_apply; }};
}

} // namespace

class TstSaveRefused : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    QString locker = "locker";

    QSqlDatabase db() { return DM->FConnbase(); }
    void run(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(db(), s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    // Another program takes the database for itself.
    void lock()
    {
        QSqlDatabase l = QSqlDatabase::addDatabase("QSQLITE", locker);
        l.setDatabaseName(tmp->filePath("qx.sdb"));
        QVERIFY(l.open());
        QSqlQuery q(l);
        QVERIFY(q.exec("BEGIN EXCLUSIVE"));
    }
    void unlock()
    {
        if (!QSqlDatabase::contains(locker))
            return;
        {
            QSqlDatabase l = QSqlDatabase::database(locker);
            QSqlQuery(l).exec("ROLLBACK");
            l.close();
        }
        QSqlDatabase::removeDatabase(locker);
    }
    // Refused the way the row asks: "lock" or "trigger" on the table.
    void refuse(const QString &how, const QString &table)
    {
        if (how == "lock")
            lock();
        else
            run({QString("create trigger refuse before update on %1 begin select raise(abort,'写入被拒绝'); end").arg(table),
                 QString("create trigger refusedel before delete on %1 begin select raise(abort,'删除被拒绝'); end").arg(table)});
    }
    void allow(const QString &how)
    {
        if (how == "lock")
            unlock();
        else
            run({"drop trigger refuse", "drop trigger refusedel"});
    }
    // Every plan's stored values, the ones kept outside the plain columns too.
    QString plans()
    {
        return sql::scalar(db(), "select group_concat(id||':'||ifnull(autotime,'')||'|'||ifnull(logs,'')||'|'||"
                                 "ifnull(configs,'')||'|'||ifnull(plandelay,''),';') from plan")
            .toString();
    }
    static QString reasonOf(const QString &how)
    {
        return how == "lock" ? "数据库正被其他程序使用" : "数据库拒绝了本次修改";
    }
    static QString detailOf(const QString &how) { return how == "lock" ? "database is locked" : "写入被拒绝"; }

private slots:
    void initTestCase() { new TDM(this); }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path()));
        run(kRows);
        rdatabase = TRDATABASE();
        rdataconfig = TRdataconfig();
        rdataconfig.inipathname = tmp->filePath("Wordharvest.ini");
        curplanid.clear();
        planchanges.clear();
        workflag = stopflag = false;
        set_unattended_answer(true);
        // A locked database is given up on quickly, so that the refusal shows at once.
        run({"PRAGMA busy_timeout=200"});
    }
    void cleanup()
    {
        unlock();
        Frm_pz_post = nullptr;
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    void refusedOkKeepsTheWindowAndTheEdit_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("how");
        for (const char *w : {"plan", "base", "middle", "publishing", "collection"})
            for (const char *h : {"lock", "trigger"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(w, h))) << QString(w) << QString(h);
    }
    void refusedOkKeepsTheWindowAndTheEdit()
    {
        QFETCH(QString, which);
        QFETCH(QString, how);
        const Editor e = editor(which);
        const QString before = sql::scalar(db(), e.stored).toString();
        std::unique_ptr<QDialog> w(e.open());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        e.edit(w.get());
        refuse(how, e.table);
        const QString out = stderr_of([&] { e.ok(w.get())->click(); });
        QVERIFY2(out.contains("保存失败，修改未保存：" + reasonOf(how)), qPrintable(out));
        QVERIFY2(out.contains(detailOf(how)), qPrintable(out));
        QVERIFY2(!out.contains("Unable to"), qPrintable(out));
        QVERIFY(w->isVisible());
        QCOMPARE(e.shown(w.get()), e.typed);
        allow(how);
        QCOMPARE(sql::scalar(db(), e.stored).toString(), before);
        // Once the database takes it, the same 确定 writes the edit and closes.
        QCOMPARE(stderr_of([&] { e.ok(w.get())->click(); }).trimmed(), QString());
        QVERIFY(!w->isVisible());
        QCOMPARE(sql::scalar(db(), e.stored).toString(), e.typed);
        QVERIFY(db().isOpen());
    }

    // The settings opened while another program holds the database show no row: 确定 says
    // that nothing can be stored instead of closing as if it had been.
    void baseOpenedDuringALockSaysSoOnOk()
    {
        lock();
        Tfrm_base w;
        w.show();
        w.readtimeout->setText("90");
        const QString out = stderr_of([&] { w.btn_ok->click(); });
        QVERIFY2(out.contains("设置保存失败，修改未保存：数据库正被其他程序使用"), qPrintable(out));
        QVERIFY2(out.contains("database is locked"), qPrintable(out));
        QVERIFY(w.isVisible());
        unlock();
        w.btn_cancel->click();
        QCOMPARE(sql::scalar(db(), "select readtimeout from base").toInt(), 60);
    }

    // Moving to another plan or rule saves the one left; a refused save keeps it shown with its
    // edit, and once the database takes it the move writes the edit.
    void refusedMoveKeepsTheRule_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("how");
        for (const char *h : {"lock", "trigger"}) {
            QTest::newRow(qPrintable(QString("plan, %1").arg(h))) << "plan" << "方案3" << "方案5" << QString(h);
            QTest::newRow(qPrintable(QString("collection, %1").arg(h)))
                << "collection" << "采集A" << "采集B" << QString(h);
        }
    }
    void refusedMoveKeepsTheRule()
    {
        QFETCH(QString, which);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, how);
        const Editor e = editor(which);
        std::unique_ptr<QDialog> w(e.open());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QTreeWidget *tree = e.tree(w.get());
        QCOMPARE(tree->currentItem()->text(0), from);
        e.edit(w.get());
        refuse(how, e.table);
        QTreeWidgetItem *other = nullptr;
        for (QTreeWidgetItem *n : tree_nodes(tree))
            if (n->text(0) == to)
                other = n;
        QVERIFY(other);
        const QString out = stderr_of([&] { tree->setCurrentItem(other); });
        QVERIFY2(out.contains("保存失败，修改未保存：" + reasonOf(how)), qPrintable(out));
        QCOMPARE(out.count("修改未保存"), 1);
        QCOMPARE(tree->currentItem()->text(0), from);
        QCOMPARE(e.shown(w.get()), e.typed);
        QVERIFY(db().isOpen());
        allow(how);
        QCOMPARE(stderr_of([&] { tree->setCurrentItem(other); }).trimmed(), QString());
        QCOMPARE(tree->currentItem()->text(0), to);
        QVERIFY(e.shown(w.get()) != e.typed);
        QCOMPARE(sql::scalar(db(), e.stored).toString(), e.typed);
    }

    // An editor closed while another program holds the database waits for it once, not once per
    // statement of its closing: with nothing left to write it goes, with an edit it says once
    // why the edit was not written and stays open with it.  Either way the configuration
    // connection stays open, and the next editor opens once the database is free again.
    void closedDuringALockWaitsOnce_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("edited");
        for (const char *w : {"plan", "middle", "publishing", "collection"}) {
            QTest::newRow(qPrintable(QString("%1, 取消").arg(w))) << QString(w) << "cancel" << false;
            QTest::newRow(qPrintable(QString("%1, 取消 after an edit").arg(w))) << QString(w) << "cancel" << true;
            // Showing a plan counts as a change of its timing, logs and settings (a close writes
            // them in their current form), so the plan is never left without an edit.
            if (QString(w) != "plan")
                QTest::newRow(qPrintable(QString("%1, title bar").arg(w))) << QString(w) << "close" << false;
            QTest::newRow(qPrintable(QString("%1, title bar after an edit").arg(w))) << QString(w) << "close" << true;
            QTest::newRow(qPrintable(QString("%1, 确定 after an edit").arg(w))) << QString(w) << "ok" << true;
        }
    }
    void closedDuringALockWaitsOnce()
    {
        QFETCH(QString, which);
        QFETCH(QString, how);
        QFETCH(bool, edited);
        const Editor e = editor(which);
        const QString before = sql::scalar(db(), e.stored).toString();
        std::unique_ptr<QDialog> w(e.open());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        if (edited)
            e.edit(w.get());
        // Each statement waits its full time for the database before it is refused.
        run({"PRAGMA busy_timeout=2000"});
        lock();
        QElapsedTimer t;
        t.start();
        const QString out = stderr_of([&] {
            if (how == "cancel")
                e.cancel(w.get())->click();
            else if (how == "ok")
                e.ok(w.get())->click();
            else
                w->close();
        });
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(db().isOpen());
        const bool kept = edited && how != "cancel";
        QVERIFY2(w->isVisible() == kept, qPrintable(out));
        QCOMPARE(out.count("修改未保存"), kept ? 1 : 0);
        if (kept) {
            QVERIFY2(out.contains("保存失败，修改未保存：数据库正被其他程序使用"), qPrintable(out));
            QCOMPARE(e.shown(w.get()), e.typed);
        }
        unlock();
        if (kept) {
            // The database free again, the same way out writes the edit and closes.
            const QString again = stderr_of([&] {
                if (how == "ok")
                    e.ok(w.get())->click();
                else
                    w->close();
            });
            QCOMPARE(again.trimmed(), QString());
            QVERIFY(!w->isVisible());
        }
        QCOMPARE(sql::scalar(db(), e.stored).toString(), kept ? e.typed : before);
        w.reset();
        QVERIFY(db().isOpen());
        rdatabase.recmg = 1;
        TFrm_pz_mg mg;
        mg.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(mg.initok());
    }

    // Closing the plan editor while another program holds the database: the window goes after
    // at most one wait, an edit 取消 drops is not written, a window with nothing edited closes
    // without writing, and the plan selected, when it cannot be remembered, is said once.
    void planEditorClosesDuringALockAfterOneWait_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("move");
        QTest::newRow("取消 after an edit") << true << true << false;
        QTest::newRow("取消 after a move and an edit") << true << true << true;
        QTest::newRow("closed with nothing edited") << false << false << false;
        QTest::newRow("closed after a move") << false << false << true;
    }
    void planEditorClosesDuringALockAfterOneWait()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, edit);
        QFETCH(bool, move);
        run({"update base set recplan=3"});
        rdatabase.recplan = 3;
        const QString before = plans();
        auto *w = new TFrm_plan;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        if (move) {
            for (QTreeWidgetItem *n : tree_nodes(w->T_plan))
                if (n->text(0) == "方案5")
                    w->T_plan->setCurrentItem(n);
            QCOMPARE(w->planid(), QString("5"));
        }
        if (edit)
            w->plandelay->setValue(77);
        run({"PRAGMA busy_timeout=2000"});
        lock();
        QElapsedTimer t;
        t.start();
        const QString out = stderr_of([&] {
            if (cancel)
                w->Btn_cancel->click();
            else
                w->close();
        });
        QVERIFY2(t.elapsed() < 3500, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(!w->isVisible(), qPrintable(out));
        delete w;
        if (move) {
            QVERIFY2(out.contains("方案选择保存失败：数据库正被其他程序使用"), qPrintable(out));
            QCOMPARE(out.count("数据库正被其他程序使用"), 1);
        } else {
            QCOMPARE(out.trimmed(), QString());
        }
        QVERIFY(db().isOpen());
        unlock();
        run({"PRAGMA busy_timeout=200"});
        QCOMPARE(plans(), before);
    }

    // 应用 with nothing left to write reads the rule again; while another program holds the
    // database that read is refused, and the window still edits the rule it shows: what is typed
    // afterwards is written by 确定 once the database is free.
    void applyDuringALockKeepsTheRule_data()
    {
        QTest::addColumn<QString>("which");
        for (const char *w : {"plan", "middle", "publishing", "collection"})
            QTest::newRow(w) << QString(w);
    }
    void applyDuringALockKeepsTheRule()
    {
        QFETCH(QString, which);
        const Editor e = editor(which);
        std::unique_ptr<QDialog> w(e.open());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        // What showing the rule left to write is written first.
        e.apply(w.get())->setEnabled(true);
        QCOMPARE(stderr_of([&] { e.apply(w.get())->click(); }).trimmed(), QString());
        lock();
        e.apply(w.get())->setEnabled(true);
        stderr_of([&] { e.apply(w.get())->click(); });
        unlock();
        e.edit(w.get());
        QCOMPARE(stderr_of([&] { e.ok(w.get())->click(); }).trimmed(), QString());
        QVERIFY(!w->isVisible());
        QCOMPARE(sql::scalar(db(), e.stored).toString(), e.typed);
    }

    // 应用 during a lock says once that the rule was not saved and stays enabled with the edit
    // pending; once the database takes it, the same 应用 writes the edit.
    void refusedApplyKeepsTheEditAndApply_data()
    {
        QTest::addColumn<QString>("which");
        for (const char *w : {"middle", "collection"})
            QTest::newRow(w) << QString(w);
    }
    void refusedApplyKeepsTheEditAndApply()
    {
        QFETCH(QString, which);
        const Editor e = editor(which);
        std::unique_ptr<QDialog> w(e.open());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        e.apply(w.get())->setEnabled(true);
        QCOMPARE(stderr_of([&] { e.apply(w.get())->click(); }).trimmed(), QString());
        e.edit(w.get());
        lock();
        e.apply(w.get())->setEnabled(true);
        const QString out = stderr_of([&] { e.apply(w.get())->click(); });
        QCOMPARE(out.count("保存失败"), 1);
        QVERIFY2(out.contains("保存失败，修改未保存：" + reasonOf("lock")), qPrintable(out));
        QVERIFY(e.apply(w.get())->isEnabled());
        QCOMPARE(e.shown(w.get()), e.typed);
        unlock();
        QCOMPARE(stderr_of([&] { e.apply(w.get())->click(); }).trimmed(), QString());
        QVERIFY(!e.apply(w.get())->isEnabled());
        QCOMPARE(sql::scalar(db(), e.stored).toString(), e.typed);
    }

    // The 保存 of a part of the collection rule during a lock says once that it was not saved,
    // keeps what was typed and its 保存, and stores it once the database takes it.
    void refusedPartSaveSaysSoAndKeepsTheEdit_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("cleanup group") << "cleanup" << "select zhengliname from rule_c where id=1" << "新整理组1";
        QTest::newRow("collection page") << "page" << "select pagesname from rule_c where id=1" << "正文页";
    }
    void refusedPartSaveSaysSoAndKeepsTheEdit()
    {
        QFETCH(QString, part);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        rdatabase.reccj = 1;
        std::unique_ptr<TFrm_pz_cj> w(new TFrm_pz_cj(nullptr));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QPushButton *save = nullptr;
        std::function<QString()> shown;
        if (part == "cleanup") {
            auto *page = w->findChild<TCjZhengliPage *>();
            QVERIFY(page);
            page->btn_zladd->click();
            save = page->btn_zlsave;
            shown = [page] { return page->zlname->text(); };
        } else {
            w->Lpages->setCurrentRow(0);
            w->pagesname->setText(typed);
            save = w->btn_pagessave;
            shown = [&w] { return w->pagesname->text(); };
        }
        QCOMPARE(shown(), typed);
        lock();
        save->setEnabled(true);
        const QString out = stderr_of([&] { save->click(); });
        QCOMPARE(out.count("保存失败"), 1);
        QVERIFY2(out.contains("规则保存失败，修改未保存：" + reasonOf("lock")), qPrintable(out));
        QVERIFY2(out.contains(detailOf("lock")), qPrintable(out));
        QCOMPARE(shown(), typed);
        QVERIFY(save->isEnabled());
        unlock();
        QVERIFY(sql::scalar(db(), stored).toString() != typed);
        QCOMPARE(stderr_of([&] { save->click(); }).trimmed(), QString());
        QCOMPARE(sql::scalar(db(), stored).toString(), typed);
    }

    // A delete the database refuses says so (not that the group is not empty), and the rule
    // keeps its pending edit, to be written by 确定 once the database takes it.
    void refusedDeleteSaysWhyAndKeepsTheEdit_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("how");
        for (const char *h : {"lock", "trigger"}) {
            QTest::newRow(qPrintable(QString("middle, %1").arg(h))) << "middle" << "中间" << QString(h);
            QTest::newRow(qPrintable(QString("collection, %1").arg(h))) << "collection" << "采集A" << QString(h);
        }
    }
    void refusedDeleteSaysWhyAndKeepsTheEdit()
    {
        QFETCH(QString, which);
        QFETCH(QString, rule);
        QFETCH(QString, how);
        const Editor e = editor(which);
        std::unique_ptr<QDialog> w(e.open());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QCOMPARE(e.tree(w.get())->currentItem()->text(0), rule);
        e.edit(w.get());
        refuse(how, e.table);
        const QString out = stderr_of([&] { e.del(w.get()); });
        QVERIFY2(out.contains("删除失败：" + reasonOf(how)), qPrintable(out));
        QVERIFY2(out.contains(how == "lock" ? "database is locked" : "删除被拒绝"), qPrintable(out));
        QVERIFY2(!out.contains("该分组非空"), qPrintable(out));
        QCOMPARE(e.tree(w.get())->currentItem()->text(0), rule);
        QCOMPARE(e.shown(w.get()), e.typed);
        allow(how);
        QCOMPARE(stderr_of([&] { e.ok(w.get())->click(); }).trimmed(), QString());
        QVERIFY(!w->isVisible());
        QCOMPARE(sql::scalar(db(), e.stored).toString(), e.typed);
    }
};

QTEST_MAIN(TstSaveRefused)
#include "tst_saverefused.moc"
