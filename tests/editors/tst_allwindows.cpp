// Every window of the main menu in the real program: opened through its menu entry over an
// empty and over a seeded database, its named controls present, every reachable enabled
// button and menu entry pressed (message boxes answered by themselves, windows that open on
// top closed again), with no crash, no hanging modal loop and the window still answering.
// And a termination request while a modal editor is open ends the program.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/appclose.h"
#include "core/ui/grouptree_ui.h"
#include "editors/editors.h"
#include "editors/pz_base.h"
#include "editors/pz_cj.h"
#include "editors/pz_plan.h"
#include "editors/pz_post.h"
#include "core/ui/qxcontrols.h"
#include "engine/msgbox_widgets.h"
#include "engine/windows.h"
#include "engine/work.h"
#include "platform/termsignal.h"
#include "support/testsupport.h"
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QSpinBox>
#include <QStyle>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {
// The seeded database: a group and a rule of each kind, a plan using them, articles.
const QStringList kSeed = {
    "insert into glist(g_id,g_name,g_type) values (1,'新闻','cj'),(2,'中间','key'),(3,'发布','post'),(4,'方案','plan')",
    "insert into rule_c(id,name,g_id,Urllist,RLlisttitle,urlattr,userparaname,userpararule,pagesname,pagesitem,"
    "zhengliname,zhengliitem,URLlogin,configs) values (1,'采集',1,'http://127.0.0.1:1/list.html',"
    "'<a href=\"<%fileid%>\"><%title%></a>','href','标题\r\n正文\r\n缩略图\r\n文章网址\r\n作者',"
    "'<@正文@><div><%content%></div><@/正文@>','文章页','<@文章页@>标题\r\n正文<@/文章页@>',"
    "'去广告','<@去广告@><%~%>广告<%=%><%~%><@/去广告@>','http://127.0.0.1:1/login',"
    "'{\"mlistpages\":\"[{\\\"name\\\":\\\"二级\\\",\\\"fx\\\":\\\"<%fileid%>\\\"}]\"}')",
    "insert into rule_key(id,name,g_id) values (1,'中间',2)",
    "insert into rule_post(id,name,g_id,URLpost,ptitle) values (1,'发布',3,'http://127.0.0.1:1/post','title')",
    "insert into plan(id,name,g_id,rulecj,rulemg,rulepost) values (1,'方案一',4,1,1,1)",
};
const QStringList kSeedData = {
    "insert into list(planid,title,link,postflag,actionflag) values (1,'甲','http://127.0.0.1:1/a',0,0),"
    "(1,'乙','http://127.0.0.1:1/b',1,1)",
};

// The controls each window must have, by window (menu handler name).
QHash<QString, QStringList> named()
{
    QStringList cj = {
        "T_cj", "btn_addcj", "Btn_ok", "Btn_cancel", "Btn_do", "btn_testtool", "charset", "usercodepage",
        "Compresspage", "RzDBCheckBox1", "isurlencode", "RzDBCheckBox2", "RzDBCheckBox3", "listnorefer",
        "cbcontainheader", "accessdelay", "DBlen_t", "lentl", "dbgetnum", "dbgetall", "dbsort", "urlattr", "ljxzlw",
        "DBMUrllist", "DBRLlist", "DBMemo4", "dbedit4", "TB2", "TB2_1", "TB3", "TB3_1", "TB4", "TB4_1", "Llistpages",
        "btn_listpageadd", "btn_listpagedel", "Mlistname", "Mlistnum", "MRange", "Mlistfx", "Mlisturl", "btn_MRange",
        "btn_TestMrange", "btn_listfx", "btn_TestMlistfx", "btn_listurl", "btn_TestMlisturl", "btn_listpagesave",
        "userparalist", "btn_paraadd", "btn_paradel", "btn_parasave", "itemname", "itemrule", "TB5", "TB5_1", "itemglz",
        "itemhzl", "btn_tozl", "btn_tohzl", "itemglobal", "itemfake", "itemissp", "itemtrim", "itemnull", "itemdecode",
        "itemlen", "itempy", "itemdown", "itemreferer", "itemisurl", "itemextname", "itemsplitcode", "Lpages",
        "pagesname", "Lpageitems", "Litems", "pagesrule", "pagesurl", "btn_pagesadd", "btn_pagesdel", "btn_pages2L",
        "btn_pages2R", "btn_pagessave", "TB11", "TB11_1", "TB12", "TB12_1", "subpageflag2", "spfrompage", "subpageRL2",
        "TB6", "TB6_1", "subpagestart", "subpageend", "subpagestep", "subpageurl2", "TB7", "TB7_1", "subpagecode",
        "subpageendcode", "subpageflag", "spfrompage2", "RzDBNumericEdit1", "DBMRLpage", "TB8", "TB8_1",
        "DBMRLpageurl", "TB9", "TB9_1", "dbeURLpage", "TB10", "TB10_1", "DBdown", "DBfiletype", "DBfiledownurl",
        "filedownsign", "Lzlnames", "zlname", "zlitems", "btn_zlitemadd", "btn_zlitemdel", "btn_zlitemup",
        "btn_zlitemdown", "btn_zlsave", "btn_zladd", "btn_zldel", "btn_zlcopy", "btn_zlin", "btn_zlout", "TB13",
        "TB13_1", "DBURLlogin", "btn_login", "lgcookies", "cbsyncookies", "useragents", "cjconfig", "Image1", "Image2",
        "Image3", "Image4", "Image5", "Image6", "Image7", "Image8", "Image10", "Image14", "Image19", "imgbtn_listurl",
        "Imgbtn_Mlistfx", "Imgbtn_Mrange", "Imgbtn_Mlisturl", "PM_Tcj", "AddI", "CopyI", "AddG", "Expand",
        "Collapse", "Rename", "Del", "rulei", "ruleo"};
    for (int i = 1; i <= 17; ++i)
        cj << QStringLiteral("zl_%1").arg(i);
    return {
        {"N1", cj},
        {"N2", {"T_key", "btn_addmg", "Btn_ok", "Btn_cancel", "Btn_do", "Synword", "ImgView", "Alphabar",
                "CBimgwzrandom", "DBimgmark", "DBimgmarkfilename", "btn_imgpath", "Image1", "Image2", "Image3",
                "Image4", "Image5", "Image6"}},
        {"N3", {"T_post"}},
        {"N4", {}},
        {"N12", {"btn_ok", "btn_cancel"}},
        {"N19", {"btn_backup", "btn_restore"}},
        {"N18", {"btn_importqx2", "btn_importqx3"}},
        {"N15", {"Epwd1", "Epwd2"}},
    };
}

// Buttons that end the window (pressed last, by the test itself) or leave the machine.
bool ends_window(const QAbstractButton *b)
{
    static const QStringList names = {"Btn_ok", "Btn_cancel", "btn_ok", "btn_cancel", "btn_close", "Btn_close"};
    static const QStringList captions = {"确定", "取消", "关闭", "退出", "OK", "Cancel"};
    return names.contains(b->objectName()) || captions.contains(b->text().remove('&'));
}
} // namespace

class TstAllWindows : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    QTimer closer;
    QPointer<QWidget> explored;
    QList<QPointer<QWidget>> known;
    int pressed = 0;

    void run(const QSqlDatabase &d, const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(d, s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    // Whatever opens on top of the window under test is closed again at once, the topmost
    // first, so that no modal loop waits for a user.
    void closeOthers()
    {
        for (int i = 0; i < 8; ++i) {
            QPointer<QWidget> m = QApplication::activeModalWidget();
            if (!m || m == explored)
                break;
            m->close();
            if (m && m->isVisible())
                m->hide();
        }
        if (QWidget *p = QApplication::activePopupWidget())
            p->close();
    }
    void closeNewTopLevels()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w == explored || qobject_cast<TFrm_work *>(w))
                continue;
            bool old = false;
            for (const auto &k : known)
                old |= k == w;
            if (!old)
                w->close();
        }
    }
    // Presses every enabled button of the window that a user can reach, tab by tab, and
    // triggers every entry of its own popup menus.
    void pressAll(QWidget *w, const QString &label)
    {
        QElapsedTimer clock;
        clock.start();
        auto pressVisible = [&] {
            // Guarded from the start: a press may delete buttons further down the list (a
            // grid's cell editor closes when another cell becomes current).
            QList<QPointer<QAbstractButton>> buttons;
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                buttons << b;
            for (const QPointer<QAbstractButton> &b : buttons) {
                if (!b || !explored || !b->isEnabled() || !b->isVisibleTo(w) || ends_window(b))
                    continue;
                if (qobject_cast<QTabBar *>(b->parentWidget()))
                    continue;
                b->click();
                ++pressed;
                QCoreApplication::processEvents();
                QVERIFY2(explored, qPrintable(label + ": gone after " + (b ? b->objectName() : QString())));
                QVERIFY2(clock.elapsed() < 120000, qPrintable(label + ": too slow"));
            }
        };
        QList<QTabWidget *> tabs = w->findChildren<QTabWidget *>();
        if (tabs.isEmpty()) {
            pressVisible();
        } else {
            for (const QPointer<QTabWidget> t : tabs) {
                for (int i = 0; t && explored && i < t->count(); ++i) {
                    t->setCurrentIndex(i);
                    QCoreApplication::processEvents();
                    pressVisible();
                }
            }
        }
        for (const QPointer<QMenu> m : w->findChildren<QMenu *>()) {
            if (!m)
                continue;
            for (const QPointer<QAction> a : m->actions()) {
                if (!a || !explored || !a->isEnabled() || a->isSeparator() || a->menu())
                    continue;
                a->trigger();
                ++pressed;
                QCoreApplication::processEvents();
                QVERIFY2(explored, qPrintable(label + ": gone after " + (a ? a->text() : QString())));
            }
        }
    }

private slots:
    void initTestCase()
    {
        new TDM(this);
        engine_windows_init();
        editors_init();
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [this] { closeOthers(); });
    }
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
        closer.stop();
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    void everyWindowOfTheMenu_data()
    {
        QTest::addColumn<bool>("seeded");
        QTest::addColumn<QString>("entry");
        for (bool seeded : {false, true})
            for (const char *entry : {"N12", "N4", "N1", "N2", "N3", "N71", "N72", "N18", "N19", "N15", "QX2"})
                QTest::addRow("%s %s", seeded ? "seeded" : "empty", entry) << seeded << QString(entry);
    }
    void everyWindowOfTheMenu()
    {
        QFETCH(bool, seeded);
        QFETCH(QString, entry);
        if (seeded) {
            run(DM->FConnbase(), kSeed);
            run(DM->FconnData(), kSeedData);
        }
        std::unique_ptr<TFrm_work> main(new TFrm_work(nullptr, {"wordharvest"}));
        known.clear();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                known << w;
        QAction *action = main->findChild<QAction *>(entry);
        QVERIFY2(action, qPrintable(entry));
        QVERIFY2(action->isEnabled(), qPrintable(entry));
        const QStringList names = named().value(entry);
        bool explored_ok = false, started = false;
        QStringList missing;
        pressed = 0;
        // The window is looked for once it shows (its making may pump events before it does).
        QTimer finder;
        finder.setInterval(50);
        connect(&finder, &QTimer::timeout, this, [&] {
            if (started)
                return;
            explored = QApplication::activeModalWidget();
            if (!explored) {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    bool old = false;
                    for (const auto &k : known)
                        old |= k == w;
                    if (w->isVisible() && !old && w != main.get())
                        explored = w;
                }
            }
            if (!explored)
                return;
            started = true;
            finder.stop();
            known << explored;
            for (const QString &n : names)
                if (!explored->findChild<QObject *>(n))
                    missing << n;
            closer.start();
            pressAll(explored, entry);
            closer.stop();
            closeNewTopLevels();
            QVERIFY2(explored, qPrintable(entry + ": gone"));
            // Still answering: it closes as a user closes it, by its 取消 or 关闭 (else 确定).
            QAbstractButton *end = nullptr;
            for (QAbstractButton *b : explored->findChildren<QAbstractButton *>())
                if (b->isEnabled() && b->isVisibleTo(explored) && ends_window(b)
                    && (!end || b->text().contains("取消") || b->text().contains("关闭")))
                    end = b;
            if (end) {
                closer.start();
                end->click();
                ++pressed;
                QCoreApplication::processEvents();
                closer.stop();
            }
            if (explored && explored->isVisible())
                explored->close();
            if (explored && explored->isVisible())
                explored->hide();
            explored_ok = true;
        });
        finder.start();
        action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(started, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(explored_ok, 120000);
        qInfo("%s: %d buttons and menu entries pressed", qPrintable(entry), pressed);
        QVERIFY(pressed > 0);
        QTRY_VERIFY(!explored || !explored->isVisible());
        closeNewTopLevels();
        QVERIFY2(missing.isEmpty(), qPrintable(entry + " lacks " + missing.join(", ")));
        main->close();
    }

    // The base settings window has a single border: its size is fixed.
    void baseSettingsKeepsItsSize()
    {
        Tfrm_base w;
        QCOMPARE(w.minimumSize(), QSize(636, 539));
        QCOMPARE(w.maximumSize(), QSize(636, 539));
    }

    // With the main window running, a wheel turn over a spin or combo box that no scrollable
    // control holds changes nothing.
    void wheelLeavesValueBoxesAlone_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        QTest::newRow("base settings, proxy kind") << "base" << "isproxy";
        QTest::newRow("collection rule, access delay") << "cj" << "accessdelay";
        QTest::newRow("collection rule, title length") << "cj" << "DBlen_t";
        QTest::newRow("collection rule, code page") << "cj" << "charset";
    }
    void wheelLeavesValueBoxesAlone()
    {
        QFETCH(QString, window);
        QFETCH(QString, box);
        run(DM->FConnbase(), kSeed);
        rdatabase.reccj = 1;
        std::unique_ptr<TFrm_work> main(new TFrm_work(nullptr, {"wordharvest"}));
        std::unique_ptr<QWidget> w;
        if (window == "base")
            w.reset(new Tfrm_base);
        else
            w.reset(new TFrm_pz_cj);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        auto *target = w->findChild<QWidget *>(box);
        QVERIFY(target);
        auto value = [target] {
            if (auto *c = qobject_cast<QComboBox *>(target))
                return c->currentIndex();
            return qobject_cast<QSpinBox *>(target)->value();
        };
        if (auto *sp = qobject_cast<QSpinBox *>(target))
            sp->setValue(5);
        else
            qobject_cast<QComboBox *>(target)->setCurrentIndex(1);
        const int before = value();
        for (int delta : {-120, 120, -240}) {
            const QPointF at(3, 3);
            QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &e);
            QCOMPARE(value(), before);
        }
    }

    // Hints show at once, wait the short pause when the pointer moves on from a showing
    // hint to another control, and hide after four seconds.
    void hintTimings()
    {
        install_hintwindow();
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 0);
        Tfrm_base w;
        w.show();
        QWidget *a = w.findChild<QWidget *>("btn_ok");
        QWidget *b = w.findChild<QWidget *>("isproxy");
        a->setToolTip("甲");
        b->setToolTip("乙");
        auto hint = [](QWidget *on) {
            QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), on->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(on, &e);
        };
        QElapsedTimer clock;
        clock.start();
        hint(a);
        QVERIFY(current_hintwindow() && current_hintwindow()->isVisible());
        QCOMPARE(current_hintwindow()->hint(), QString("甲"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(a, &leave);
        hint(b);
        QVERIFY(!current_hintwindow()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(current_hintwindow()->isVisible(), 2000);
        QVERIFY(clock.elapsed() >= 450);
        QCOMPARE(current_hintwindow()->hint(), QString("乙"));
        clock.restart();
        QTRY_VERIFY_WITH_TIMEOUT(!current_hintwindow()->isVisible(), 6000);
        QVERIFY2(clock.elapsed() >= 3500, qPrintable(QString::number(clock.elapsed())));
    }

    // The publishing rule editor's 文件子目录 box is as wide as the 文件显示路径 box, not
    // squeezed by its buttons.
    void fileSubfolderBoxIsWide()
    {
        run(DM->FConnbase(), kSeed);
        TFrm_pz_post w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        auto *sub = w.findChild<QWidget *>("filesubpath");
        auto *path = w.findChild<QWidget *>("URLfile");
        QVERIFY(sub && path);
        bool shown = false;
        for (QTabWidget *t : w.findChildren<QTabWidget *>())
            if (t->indexOf(sub->parentWidget()) >= 0) {
                t->setCurrentWidget(sub->parentWidget());
                shown = true;
            }
        QVERIFY(shown);
        QTRY_VERIFY(sub->isVisible() && path->width() > 200);
        QVERIFY2(sub->width() >= path->width(), qPrintable(QString("%1 < %2").arg(sub->width()).arg(path->width())));
    }

    // The program's drag cursor (number -23) is its own picture; other numbers are the arrow.
    void dragCursor()
    {
        const QCursor drag = screen_cursor(kDragCopyCursor);
        QCOMPARE(drag.shape(), Qt::BitmapCursor);
        QVERIFY(!drag.pixmap().isNull());
        QCOMPARE(drag.hotSpot(), QPoint(0, 0));
        QCOMPARE(screen_cursor(7).shape(), Qt::ArrowCursor);
    }

    // The article grid shows its columns on an empty database, also after an editor that
    // closed the article query has gone with no plan current to reopen it on.
    void gridKeepsItsColumns()
    {
        std::unique_ptr<TFrm_work> main(new TFrm_work(nullptr, {"wordharvest"}));
        main->show();
        QHeaderView *h = main->D_list->horizontalHeader();
        auto shown = [&] {
            QStringList captions;
            for (int v = 0; v < h->count(); ++v) {
                const int c = h->logicalIndex(v);
                if (!h->isSectionHidden(c))
                    captions << main->D_list->model()->headerData(c, Qt::Horizontal).toString();
            }
            return captions;
        };
        const QStringList columns = {"文章标题", "发送", "敏感", "错误", "处理", "访问原网址"};
        QCOMPARE(shown(), columns);
        bool closed = false;
        QTimer finder;
        finder.setInterval(50);
        connect(&finder, &QTimer::timeout, this, [&] {
            auto *editor = qobject_cast<TFrm_pz_cj *>(QApplication::activeModalWidget());
            if (!editor || closed)
                return;
            closed = true;
            finder.stop();
            editor->findChild<QAbstractButton *>("Btn_cancel")->click();
        });
        finder.start();
        main->findChild<QAction *>("N1")->trigger();
        QVERIFY(closed);
        QCOMPARE(shown(), columns);
        QVERIFY(h->isVisible());
        main->close();
    }

    // Each rule and plan editor lets go of the article grid while it is open; once it is closed
    // the grid shows again the articles of the plan picked in the tree, also when no plan has
    // run yet.
    void editorLeavesTheGridAsItWas_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("collection rules") << "N1";
        QTest::newRow("middle rules") << "N2";
        QTest::newRow("publishing rules") << "N3";
        QTest::newRow("plans") << "N4";
    }
    void editorLeavesTheGridAsItWas()
    {
        QFETCH(QString, entry);
        run(DM->FConnbase(), kSeed);
        run(DM->FConnbase(), {"insert into plan(id,name,g_id,rulecj,rulemg,rulepost) values (2,'方案二',4,1,1,1)"});
        run(DM->FconnData(), kSeedData);
        run(DM->FconnData(), {"insert into list(planid,title,postflag,actionflag) values (2,'丙',0,0),(2,'丁',0,0)"});
        std::unique_ptr<TFrm_work> main(new TFrm_work(nullptr, {"wordharvest"}));
        main->show();
        QTreeWidgetItem *plan = nullptr;
        for (QTreeWidgetItem *n : tree_nodes(main->CT_work))
            if (n->parent() && node_data(n).id == "1")
                plan = n;
        QVERIFY(plan);
        main->CT_work->setCurrentItem(plan);
        QVERIFY(curplanid.isEmpty());
        auto titles = [&] {
            QStringList t;
            QAbstractItemModel *m = main->D_list->model();
            const int c = DM->FQwork->record().indexOf("title");
            for (int r = 0; c >= 0 && r < m->rowCount(); ++r)
                t << m->index(r, c).data().toString();
            t.sort();
            return t;
        };
        // The plan's articles not yet processed.
        QCOMPARE(titles(), QStringList({"甲"}));
        bool cancelled = false;
        QTimer finder;
        finder.setInterval(50);
        connect(&finder, &QTimer::timeout, this, [&] {
            QWidget *editor = QApplication::activeModalWidget();
            if (!editor || cancelled || qobject_cast<TFrm_work *>(editor))
                return;
            for (QPushButton *b : editor->findChildren<QPushButton *>())
                if (b->text() == "取消" && b->isVisible()) {
                    cancelled = true;
                    finder.stop();
                    b->click();
                    return;
                }
        });
        finder.start();
        main->findChild<QAction *>(entry)->trigger();
        QVERIFY(cancelled);
        QCOMPARE(titles(), QStringList({"甲"}));
        main->close();
    }

    // A box raised while an editor is open belongs to the editor and sits centred over it,
    // wherever the editor stands.
    void boxSitsOverItsEditor()
    {
        install_widget_msgbox();
        set_msg_attended(true);
        auto restore = qScopeGuard([] {
            set_msgsink(nullptr);
            set_msg_attended(false);
        });
        std::unique_ptr<TFrm_work> main(new TFrm_work(nullptr, {"wordharvest"}));
        main->show();
        QPointer<QWidget> editor, owner;
        QRect editorat, boxat;
        bool asked = false, answered = false;
        // One timer asks from inside the editor's loop, the other answers the box.
        QTimer finder, answerer;
        finder.setInterval(50);
        answerer.setInterval(50);
        connect(&finder, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (asked || !modal || modal->objectName() != "Frm_plan")
                return;
            asked = true;
            editor = modal;
            editor->move(40, 30);
            editorat = editor->geometry();
            answerer.start();
            msgbox(QStringLiteral("列表网址未填"));
            answered = true;
            editor->close();
        });
        connect(&answerer, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                answerer.stop();
                owner = box->parentWidget();
                boxat = box->geometry();
                box->accept();
            }
        });
        finder.start();
        main->findChild<QAction *>("N4")->trigger();
        QVERIFY(answered);
        QCOMPARE(owner.data(), editor.data());
        QVERIFY2((boxat.center() - editorat.center()).manhattanLength() <= 1,
                 qPrintable(QString("box at %1,%2, editor centre %3,%4")
                                .arg(boxat.center().x()).arg(boxat.center().y())
                                .arg(editorat.center().x()).arg(editorat.center().y())));
        main->close();
    }

    // The rule and plan editors take edits on their pages only while a rule or plan is
    // shown: on an empty database the pages are disabled, with one rule or plan they are on.
    void pagesNeedARuleOrPlan_data()
    {
        QTest::addColumn<bool>("seeded");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("pages");
        for (bool seeded : {false, true}) {
            const char *state = seeded ? "seeded" : "empty";
            QTest::addRow("%s collection", state) << seeded << "cj" << "PageControl1";
            QTest::addRow("%s publishing", state) << seeded << "post" << "Pages";
            QTest::addRow("%s plan", state) << seeded << "plan" << "PageControl";
        }
    }
    void pagesNeedARuleOrPlan()
    {
        QFETCH(bool, seeded);
        QFETCH(QString, window);
        QFETCH(QString, pages);
        if (seeded)
            run(DM->FConnbase(), kSeed);
        std::unique_ptr<QDialog> w;
        if (window == "cj")
            w.reset(new TFrm_pz_cj);
        else if (window == "post")
            w.reset(new TFrm_pz_post);
        else
            w.reset(new TFrm_plan);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QCoreApplication::processEvents();
        auto *tabs = w->findChild<QTabWidget *>(pages);
        QVERIFY(tabs);
        QCOMPARE(tabs->isEnabled(), seeded);
        auto *name = w->findChild<QLabel *>("name");
        if (name && !seeded)
            QVERIFY(name->text().isEmpty());
        w->reject();
    }

    // A termination request while the collection rule editor is open (modal, with a field
    // that refuses the close) ends the editor's loop and closes the main window, and no box
    // is put before a user on the way (on a display it would wait for OK and keep an
    // unattended program running).  A request ends the process's dialogue for good, so this
    // test comes last.
    void terminationEndsAnOpenEditor()
    {
        QStringList asked;
        bool terminating = false;
        set_msg_attended(true);
        set_msgsink([&](const QString &text, const QString &, MsgKind) {
            if (terminating)
                asked << text;
            return true;
        });
        auto restore = qScopeGuard([] {
            set_msgsink(nullptr);
            set_msg_attended(false);
        });
        run(DM->FConnbase(), kSeed);
        QPointer<TFrm_work> main = new TFrm_work(nullptr, {"wordharvest"});
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->show();
        on_termination([main] { close_for_termination(main); });
        bool opened = false, returned = false, refused = false;
        QTimer finder;
        finder.setInterval(50);
        connect(&finder, &QTimer::timeout, this, [&] {
            auto *editor = qobject_cast<TFrm_pz_cj *>(QApplication::activeModalWidget());
            if (!editor || opened)
                return;
            opened = true;
            finder.stop();
            // A fault that keeps the editor from closing by its own buttons.
            editor->PageControl1->setCurrentIndex(3);
            editor->pagesname->clear();
            editor->Cj_End();
            refused = !editor->saveok();
            terminating = true;
            ::raise(SIGTERM);
        });
        finder.start();
        main->findChild<QAction *>("N1")->trigger();
        returned = true;
        QVERIFY(opened);
        QVERIFY(refused);
        QVERIFY(returned);
        QTRY_VERIFY(!main);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TstAllWindows)
#include "tst_allwindows.moc"
