// What the user meets first in the editors: the name box that is only shown, the first group
// of a fresh program, the URL attributes of a new rule, and the help window of each editor.
#include "core/dm.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "core/url.h"
#include "editors/editors.h"
#include "editors/help.h"
#include "editors/pz_cj.h"
#include "editors/pz_mg.h"
#include "editors/pz_plan.h"
#include "editors/pz_post.h"
#include "engine/work.h"
#include "support/testsupport.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <memory>

class TstUxEditors : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    TDM *dm = nullptr;

    // An editor of the kind on an empty configuration (a fresh program: no group, no rule);
    // its button that makes a new rule or plan.
    std::unique_ptr<QDialog> editor(const QString &kind, QPushButton **add = nullptr)
    {
        std::unique_ptr<QDialog> w;
        QPushButton *b = nullptr;
        if (kind == "cj") {
            auto *e = new TFrm_pz_cj;
            b = e->btn_addcj;
            w.reset(e);
        } else if (kind == "key") {
            auto *e = new TFrm_pz_mg;
            b = e->btn_addmg;
            w.reset(e);
        } else if (kind == "post") {
            auto *e = new TFrm_pz_post;
            Frm_pz_post = e;
            b = e->Btn_newrule;
            w.reset(e);
        } else {
            auto *e = new TFrm_plan;
            b = e->Btn_newplan;
            w.reset(e);
        }
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        if (add)
            *add = b;
        return w;
    }

private slots:
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path()));
        rdatabase = TRDATABASE();
        curplanid.clear();
        automode = workflag = stopflag = editoropen = false;
    }
    void cleanup()
    {
        closehelpwin();
        Frm_pz_post = nullptr;
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }
    void cleanupTestCase()
    {
        delete tmp;
        tmp = nullptr;
    }

    // A fresh program has no group: the new-rule and new-plan buttons of all four editors say
    // to choose a group and how to make the first one.
    void firstRuleSaysHowToMakeAGroup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("采集配置") << "cj";
        QTest::newRow("中间配置") << "key";
        QTest::newRow("发布配置") << "post";
        QTest::newRow("制订方案") << "plan";
    }
    void firstRuleSaysHowToMakeAGroup()
    {
        QFETCH(QString, kind);
        QCOMPARE(sql::scalar(DM->FConnbase(), "select count(*) from glist").toInt(), 0);
        QPushButton *add = nullptr;
        auto w = editor(kind, &add);
        QVERIFY(add);
        w->show();
        const QString out = testsupport::stderr_of([&] { QTest::mouseClick(add, Qt::LeftButton); });
        QCOMPARE(out.trimmed(), kChooseGroup);
        QVERIFY(kChooseGroup.startsWith("请选择分组"));
        QVERIFY(kChooseGroup.contains("单击鼠标右键，选择“添加组”"));
    }

    // The rule name box only shows the name: no caret, no focus, no frame of an edit, and its
    // hint says where the name is changed.
    void nameBoxLooksShownOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("采集配置") << "cj";
        QTest::newRow("中间配置") << "key";
    }
    void nameBoxLooksShownOnly()
    {
        QFETCH(QString, kind);
        auto w = editor(kind);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *box = w->findChild<QLineEdit *>("name");
        QVERIFY(box && box->isVisible() && box->isReadOnly());
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QVERIFY(!box->hasFocus());
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        QVERIFY(!box->hasFrame());
        QVERIFY2(box->toolTip().contains("重命名"), qPrintable(box->toolTip()));
    }

    // A new collection rule names href and src as URL attributes: the relative address of a
    // picture in an article is completed like that of a link.
    void newRuleCompletesPictureAddresses()
    {
        QVERIFY(sql::exec(DM->FConnbase(), "insert into glist(g_id,g_name,g_type) values (1,'新闻','cj')"));
        rdatabase.reccj = 0;
        TFrm_pz_cj w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.T_cj->setCurrentItem(w.T_cj->topLevelItem(0));
        w.additem();
        QCOMPARE(w.urlattr->toPlainText(), QString("href\nsrc"));
        const qint64 id = sql::scalar(DM->FConnbase(), "select id from rule_c where name='新建项'").toLongLong();
        TRDataCj rule;
        cjrule_load(rule, QString::number(id));
        QString html = "<p><img src=\"../img/x.jpg\"> <a href=\"y.html\">y</a></p>";
        QVERIFY(links_fix("http://h/a/b/page.html", html, rule));
        QCOMPARE(html, QString("<p><img src=\"http://h/a/img/x.jpg\"> <a href=\"http://h/a/b/y.html\">y</a></p>"));
    }

    // The plan editor's help and the help of a rule editor opened from it are two windows: the
    // nested editor's help takes input while that editor is up, and closing the nested editor
    // leaves the plan editor's help in place.
    void nestedEditorHasItsOwnHelp()
    {
        QVERIFY(sql::exec(DM->FConnbase(), "insert into glist(g_id,g_name,g_type) values (1,'方案组','plan'),"
                                           "(2,'中间组','key')"));
        QVERIFY(sql::exec(DM->FConnbase(), "insert into rule_key(id,name,g_id) values (1,'中间',2)"));
        QVERIFY(sql::exec(DM->FConnbase(), "insert into plan(id,name,g_id,rulemg) values (5,'方案',1,1)"));
        editors_init();
        TFrm_work main(nullptr, {"wordharvest"});
        main.Timer_timeout->stop();
        rdatabase.recplan = 5;
        bool outerkept = false, innertyped = false, innerown = false;
        int step = 0;
        QPointer<TFrm_help> outer;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (step == 0 && qobject_cast<TFrm_plan *>(modal)) {
                auto *plan = static_cast<TFrm_plan *>(modal);
                step = 1;
                plan->findChild<QToolButton *>("Help_files")->click();
                outer = helpwindow(plan);
                QTimer::singleShot(0, plan->Btn_mg, &QPushButton::click);
            } else if (step == 1 && qobject_cast<TFrm_pz_mg *>(modal)) {
                auto *mg = static_cast<TFrm_pz_mg *>(modal);
                step = 2;
                mg->findChild<QToolButton *>("Image2")->click();
                QPointer<TFrm_help> inner = helpwindow(mg);
                innerown = inner && inner != outer && inner->isVisible();
                if (inner && QTest::qWaitForWindowExposed(inner)) {
                    // A double click through the window system selects a word: the window takes input.
                    const QPoint at = inner->info->viewport()->mapTo(inner, QPoint(40, 10));
                    QTest::mouseDClick(inner->windowHandle(), Qt::LeftButton, {}, at);
                    innertyped = inner->info->textCursor().hasSelection();
                }
                QTimer::singleShot(0, mg->Btn_cancel, &QPushButton::click);
            } else if (step == 2 && qobject_cast<TFrm_plan *>(modal)) {
                step = 3;
                outerkept = outer && outer->isVisible();
                QTimer::singleShot(0, static_cast<TFrm_plan *>(modal)->Btn_cancel, &QPushButton::click);
            }
        });
        driver.start();
        QVERIFY(main.openwindow("N4"));
        QCOMPARE(step, 3);
        QVERIFY(innerown);
        QVERIFY(innertyped);
        QVERIFY(outerkept);
    }
};

QTEST_MAIN(TstUxEditors)
#include "tst_uxeditors.moc"
