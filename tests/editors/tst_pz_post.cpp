// The publishing rule editor: rules are shown, edited and saved in their columns, the
// parameter grid round-trips, the tree commands answer with their messages, and Cancel
// drops what was not saved.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/hashtext.h"
#include "core/json.h"
#include "core/ui/inputdlg.h"
#include "core/msg.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/tags.h"
#include "core/ui/grouptree_ui.h"
#include "editors/help.h"
#include "editors/pz_post.h"
#include "editors/binding.h"
#include "editors/pz_post_grid.h"
#include "editors/ruletree.h"
#include "editors/win_io.h"
#include "support/testsupport.h"
#include "support/modalrejecter.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QDialog>
#include <QTimer>
#include <QtTest>
#include <memory>

class TstPzPost : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    TDM *dm = nullptr;

    QSqlDatabase db() { return DM->FConnbase(); }
    void run(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(db(), s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    QVariant value(const QString &statement) { return sql::scalar(db(), statement); }
    QString column(int id, const QString &col)
    {
        // The column name comes from the test's own fixed texts.
        return value(QStringLiteral("select %1 from rule_post where id=%2").arg(col).arg(id)).toString();
    }
    std::unique_ptr<TFrm_pz_post> open(int rec = 10)
    {
        rdatabase.recpost = rec;
        auto w = std::make_unique<TFrm_pz_post>();
        Frm_pz_post = w.get();
        w->show();
        return w;
    }
    static QTreeWidgetItem *node(TFrm_pz_post *w, const QString &caption)
    {
        for (QTreeWidgetItem *n : tree_nodes(w->T_post))
            if (n->text(0) == caption)
                return n;
        return nullptr;
    }

private slots:
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"qx.sdb", "data.sdb", "qxmain.sql"}));
        set_app_dir(tmp->path());
        QVERIFY(db_openbase());
        rdatabase = TRDATABASE();
        run({"insert into glist(g_id,g_name,g_type) values (1,'甲','post'),(2,'乙','post'),(3,'丙','cj')",
             "insert into rule_post(id,name,g_id,ptitle,pcontent,puser,ppsw,psurl,pfiles,userlist,isubb,codepage,"
             "transmod,TransLang,configs,ymupdir,paralistvalue,isloginpost) values "
             "(10,'r1',1,'title','body','user','pwd','src','files','a=1'||char(13,10)||'b=2',0,65001,0,"
             "'{\"slang\":\"en\",\"dlang\":\"zh-CN\",\"items\":\"标题\"}','',2,"
             "'<@title@><[标题]><@/title@>'||char(13,10)||'<@x@> v <@/x@>'||char(13,10),1),"
             "(11,'r2',2,'t','c','u','p','s','f','',1,1,1,'not json','{\"usesftp\":true,\"keep\":[1,2],"
             "\"filesubpath\":\"sub/\"}',0,'',0)"});
    }
    void cleanup()
    {
        Frm_pz_post = nullptr;
        sql::close(TDM::base_connection());
    }

    // --- Showing ------------------------------------------------------------------------

    void showsTheRememberedRule_data()
    {
        QTest::addColumn<int>("rec");
        QTest::addColumn<QString>("subpath");
        QTest::addColumn<bool>("sftp");
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<bool>("customcp");
        QTest::addColumn<int>("gridrows");
        QTest::newRow("empty configs: the legacy subfolder") << 10 << "<[time=yyyymm/dd/]>" << false
                                                             << "a=1\nb=2" << false << 2;
        QTest::newRow("configs object") << 11 << "sub/" << true << "" << true << 0;
    }
    void showsTheRememberedRule()
    {
        QFETCH(int, rec);
        QFETCH(QString, subpath);
        QFETCH(bool, sftp);
        QFETCH(QString, accounts);
        QFETCH(bool, customcp);
        QFETCH(int, gridrows);
        auto w = open(rec);
        QVERIFY(w->initok());
        QCOMPARE(node_data(w->T_post->currentItem()).id, QString::number(rec));
        QCOMPARE(w->filesubpath->text(), subpath);
        QCOMPARE(w->usesftp->isChecked(), sftp);
        // With SFTP the FTPS box is hidden and unchecked, and the connection mode is off.
        QCOMPARE(w->useftps->isHidden(), sftp);
        QCOMPARE(w->G_pasv->isEnabled(), !sftp);
        QCOMPARE(w->userlist->toPlainText(), accounts);
        QCOMPARE(w->Pan_usercp->isHidden(), !customcp);
        QCOMPARE(w->Grid->G_para->rowCount(), gridrows);
        QVERIFY(w->Grid->Btn_save->isEnabled());
    }

    void unreadableRulesCloseTheWindow()
    {
        run({"drop table rule_post"});
        std::unique_ptr<TFrm_pz_post> w;
        const QString out = testsupport::stderr_of([&] { w = open(10); });
        QVERIFY(out.contains("数据初始失败，请确认没有其他应用程序打开数据库！"));
        QVERIFY(!w->initok());
        QTRY_VERIFY(w->isHidden());
    }

    void translationPairFollowsThePlatform()
    {
        auto w = open(10);
        QCOMPARE(w->transmod->checkedId(), 0);
        QVERIFY(!w->Pan_lang[0]->isHidden());
        QVERIFY(w->Pan_lang[1]->isHidden());
        QCOMPARE(w->slang[0]->currentData().toString(), QString("en"));
        QCOMPARE(w->dlang[0]->currentData().toString(), QString("zh-CN"));
        QVERIFY(w->dlang[0]->isEnabled());
        QCOMPARE(w->TransItems->toPlainText(), QString("标题"));
        // The next rule's TransLang is no object: its pair (service B) is emptied and its target off.
        w->T_post->setCurrentItem(node(w.get(), "r2"));
        QVERIFY(!w->Pan_lang[1]->isHidden());
        QCOMPARE(w->slang[1]->currentIndex(), 0);
        QVERIFY(!w->dlang[1]->isEnabled());
    }

    // --- Saving -------------------------------------------------------------------------

    void applyWritesColumnsAndJson()
    {
        auto w = open(10);
        w->isubb->setChecked(true);
        w->iscut->setChecked(true);
        w->userlist->setPlainText("x=1\ny=2");
        w->Len_t_s->clear();
        w->len_c_l->setText("9999999999");
        w->FTPport->setText("2121");
        w->ftppasv->button(2)->setChecked(true);
        w->usesftp->click();
        w->syncookies->setChecked(true);
        w->filesubpath->setText("  up/  ");
        // No-break spaces inside the names are kept as typed.
        w->TransItems->setPlainText(QString("  标题 \n\n正") + QChar(0xA0) + "文");
        w->TransParas->setPlainText(QString(" a \n\n  b") + QChar(0xA0) + "c\n");
        w->slang[0]->setCurrentIndex(w->slang[0]->findData("ja"));
        QVERIFY(w->Btn_apply->isEnabled());
        w->Btn_apply->click();
        QVERIFY(!w->Btn_apply->isEnabled());

        QCOMPARE(value("select typeof(isubb)||isubb||iscut from rule_post where id=10").toString(), QString("integer11"));
        QCOMPARE(column(10, "userlist"), QString("x=1\r\ny=2"));
        QCOMPARE(column(10, "TransParas"), QString("a\r\nb") + QChar(0xA0) + "c");
        QCOMPARE(column(10, "Len_t_s"), QString("1"));
        QCOMPARE(column(10, "len_c_l"), QString("9999999999"));
        QCOMPARE(column(10, "FTPport"), QString("2121"));
        QCOMPARE(column(10, "FTPpasv"), QString("2"));
        QCOMPARE(column(10, "configs"),
                 QString(R"({"filesubpath":"up\/","syncookies":true,"useftps":false,"usesftp":true})"));
        QCOMPARE(column(10, "TransLang"),
                 QString("{\"slang\":\"ja\",\"dlang\":\"zh-CN\",\"items\":\"标题 \r\n\r\n正") + QChar(0xA0) + "文\"}");
    }

    // The tidying of names, the subfolder, the success code and the grid takes off blanks and
    // control characters only: no-break and ideographic spaces at the ends are the user's text.
    void trimmingKeepsWideAndNoBreakSpaces()
    {
        const QString nb(QChar(0xA0)), wide(QChar(0x3000));
        auto w = open(10);
        w->TransItems->setPlainText(" 标题" + nb + " \n\n" + wide + "正文\n");
        w->TransParas->setPlainText("a" + nb + "\n \n");
        w->filesubpath->setText(wide + "up/ ");
        w->postokcode->setText(" ok" + nb + " ");
        w->trim_exit(w->postokcode, "postokcode");
        QCOMPARE(w->postokcode->text(), "ok" + nb);
        w->Grid->G_para->item(1, 1)->setText(" x" + nb);
        w->Grid->G_para->item(1, 2)->setText(wide);
        w->pcontent->setText("x" + nb);
        w->Btn_apply->click();
        QCOMPARE(column(10, "TransParas"), "a" + nb);
        QCOMPARE(column(10, "TransLang"),
                 "{\"slang\":\"en\",\"dlang\":\"zh-CN\",\"items\":\"标题" + nb + " \r\n\r\n" + wide + "正文\"}");
        QCOMPARE(column(10, "configs"), "{\"filesubpath\":\"" + wide +
                                            "up\\/\",\"syncookies\":false,\"useftps\":false,\"usesftp\":false}");
        QCOMPARE(column(10, "postokcode"), "ok" + nb);
        // A content parameter whose value is an ideographic space is not empty.
        QCOMPARE(column(10, "paralist"), "title\r\nx" + nb + "\r\n");
        QCOMPARE(column(10, "paralistvalue"),
                 "<@title@><[标题]><@/title@>\r\n<@x" + nb + "@>" + wide + "<@/x" + nb + "@>\r\n");
    }

    // The six buttons of "文件子目录:" put their tags into the box, and the next save stores it.
    void subfolderButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer"); // for the input dialog; empty: the button asks nothing
        QTest::addColumn<QString>("box");
        QTest::newRow("年/月") << "年/月" << "" << "<[time=yyyy/mm/]>";
        QTest::newRow("年月/日") << "年月/日" << "" << "<[time=yyyymm/dd/]>";
        QTest::newRow("年/月日") << "年/月日" << "" << "<[time=yyyy/mmdd/]>";
        QTest::newRow("年/月/日") << "年/月/日" << "" << "<[time=yyyy/mm/dd/]>";
        QTest::newRow("时间, trimmed") << "时间" << " yy-mm/ " << "<[time=yy-mm/]>";
        QTest::newRow("时间, blank") << "时间" << "  " << "";
        QTest::newRow("数据项 at the caret") << "数据项" << "作者" << "a/<[作者]>b";
    }
    void subfolderButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, answer);
        QFETCH(QString, box);
        auto w = open(10);
        w->filesubpath->setText("a/b");
        w->filesubpath->setCursorPosition(2);
        w->Btn_apply->setEnabled(false);
        QToolButton *b = nullptr;
        for (QToolButton *t : w->Btn_sub)
            if (t->text() == button)
                b = t;
        QVERIFY(b);
        QString prompt;
        QTimer::singleShot(0, [&] {
            if (auto *d = qobject_cast<TInputDlg *>(QApplication::activeModalWidget())) {
                prompt = d->ltip->text();
                (d->msg->isVisible() ? static_cast<QWidget *>(d->msg) : d->msgmult)->setFocus();
                if (d->msg->isVisible())
                    d->msg->setText(answer);
                else
                    d->msgmult->setPlainText(answer);
                d->Btn_okClick();
            }
        });
        b->click();
        if (!answer.isEmpty())
            QCOMPARE(prompt, button == "时间" ? QString("请设置子目录格式：") : QString("请填写对应采集规则数据项名称："));
        QCOMPARE(w->filesubpath->text(), box);
        QVERIFY(w->Btn_apply->isEnabled());
        w->Btn_apply->click();
        JsonValue o;
        QVERIFY(json_object(column(10, "configs"), o));
        QCOMPARE(json_text(o, "filesubpath"), box);
    }

    void configsKeepUnknownKeysOrStartFromTheTemplate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::newRow("object with a further key")
            << R"({"keep":[1,2],"usesftp":true})"
            << R"({"keep":[1,2],"usesftp":false,"filesubpath":"d\/","syncookies":false,"useftps":false})";
        QTest::newRow("no object") << "garbage"
                                   << R"({"filesubpath":"d\/","syncookies":false,"useftps":false,"usesftp":false})";
    }
    void configsKeepUnknownKeysOrStartFromTheTemplate()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        sql::exec(db(), "update rule_post set configs=:c where id=11", {{":c", stored}});
        auto w = open(11);
        if (w->usesftp->isChecked())
            w->usesftp->click();
        w->filesubpath->setText("d/");
        w->Btn_apply->click();
        QCOMPARE(column(11, "configs"), written);
    }

    void okSavesAndRemembersTheRule()
    {
        auto w = open(10);
        w->URLpost->setText("http://site/post.php");
        w->Btn_ok->click();
        QVERIFY(w->isHidden());
        QCOMPARE(column(10, "URLpost"), QString("http://site/post.php"));
        QCOMPARE(value("select recpost from base").toInt(), 10);
        QVERIFY(Frm_pz_post == nullptr);
    }

    void cancelDropsPendingEdits()
    {
        auto w = open(10);
        w->URLpost->setText("typed");
        w->isubb->setChecked(true);
        w->Btn_cancel->click();
        QVERIFY(w->isHidden());
        QCOMPARE(column(10, "URLpost"), QString(""));
        QCOMPARE(column(10, "isubb"), QString("0"));
    }

    // --- Deleting, Esc, NULL columns and the save as one statement -----------------------

    void deleteLeavesNoPageOnAGoneRule_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("shown"); // the rule shown afterwards; empty: pages disabled
        QTest::newRow("last rule of its group") << "r2" << "";
        QTest::newRow("a rule with a sibling") << "r1" << "r3";
    }
    void deleteLeavesNoPageOnAGoneRule()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, shown);
        run({"insert into rule_post(id,name,g_id,URLpost) values (12,'r3',1,'kept')"});
        auto w = open(10);
        w->T_post->setCurrentItem(node(w.get(), deleted));
        set_unattended_answer(true);
        w->A_delete->trigger();
        set_unattended_answer(false);
        QCOMPARE(value("select count(*) from rule_post where name='" + deleted + "'").toInt(), 0);
        QCOMPARE(w->Pages->isEnabled(), !shown.isEmpty());
        QCOMPARE(w->Lname->text(), shown);
        if (shown.isEmpty())
            return;
        // Edits now go to the rule that is shown.
        w->URLreply->setText("typed");
        w->Btn_apply->setEnabled(true);
        w->Btn_apply->click();
        QCOMPARE(value("select URLreply from rule_post where name='" + shown + "'").toString(), QString("typed"));
    }

    // An empty group deleted while its selection left the rule shown: what was typed into that
    // rule since is saved before the tree moves on, as any move of the selection saves it.
    void deletingAGroupKeepsTheShownEdits()
    {
        // The last group: the node selected after it is the rule r2 of the group before.
        run({"insert into glist(g_id,g_name,g_type) values (4,'组','post')"});
        auto w = open(10);
        w->T_post->setCurrentItem(node(w.get(), "组"));
        QCOMPARE(w->Lname->text(), QString("r1"));
        w->URLpost->setText("typed after");
        set_unattended_answer(true);
        w->A_delete->trigger();
        set_unattended_answer(false);
        QVERIFY(!node(w.get(), "组"));
        QCOMPARE(w->Lname->text(), QString("r2"));
        QCOMPARE(column(10, "URLpost"), QString("typed after"));
    }

    void escIsCancel()
    {
        auto w = open(10);
        w->URLpost->setText("typed");
        w->isubb->setChecked(true);
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(w->isHidden());
        QCOMPARE(column(10, "URLpost"), QString(""));
        QCOMPARE(column(10, "isubb"), QString("0"));
    }

    // Enter in a box ends the typing there: it presses none of the window's buttons (no new
    // rule, no closing, no login browser, no grid save).
    void enterInABoxPressesNoButton_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::newRow("发布网址") << "URLpost" << "http://x/";
        QTest::newRow("登录网址") << "postaddurl" << "http://x/";
        QTest::newRow("标题发布参数名") << "ptitle" << "t2";
    }
    void enterInABoxPressesNoButton()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        auto w = open(10);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *e = w->findChild<QLineEdit *>(box);
        QVERIFY(e);
        for (int i = 0; i < w->Pages->count(); ++i)
            if (w->Pages->widget(i)->isAncestorOf(e))
                w->Pages->setCurrentIndex(i);
        const int rules = value("select count(*) from rule_post").toInt();
        const testsupport::ModalRejecter boxes(w.get());
        e->setFocus();
        QTest::keyClicks(e, typed);
        const QString out = testsupport::stderr_of([&] { QTest::keyClick(e, Qt::Key_Return); });
        QTest::qWait(60);
        QVERIFY2(out.trimmed().isEmpty(), qPrintable(out));
        QVERIFY(!boxes.seen());
        QVERIFY(w->isVisible());
        QCOMPARE(value("select count(*) from rule_post").toInt(), rules);
        QCOMPARE(w->T_post->currentItem()->text(0), QString("r1"));
    }

    // The FTP and proxy passwords are shown as "*", and stored as typed.
    void passwordsAreMaskedWithStars_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("FTP密码") << "FTPpsw";
        QTest::newRow("代理密码") << "ftpproxypwd";
    }
    void passwordsAreMaskedWithStars()
    {
        QFETCH(QString, box);
        auto w = open(10);
        auto *e = w->findChild<QLineEdit *>(box);
        QVERIFY(e);
        QCOMPARE(e->echoMode(), QLineEdit::Password);
        QCOMPARE(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), int('*'));
        e->setEnabled(true);
        e->setText(" p*w ");
        w->Btn_apply->click();
        QCOMPARE(column(10, box), QString(" p*w "));
    }

    void showingARuleWritesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("取消") << "cancel";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close") << "close";
        // Leaving the rule saves it: the settings objects are written, the plain columns stay.
        QTest::newRow("another rule selected") << "select";
    }
    void showingARuleWritesNothing()
    {
        QFETCH(QString, how);
        // A rule of an older database: most columns NULL.
        run({"insert into rule_post(id,name,g_id) values (13,'old',1)",
             "update rule_post set transmod=null,Len_t_s=null,Len_t_l=null,Len_c_s=null,len_c_l=null,isubb=null,"
             "iscut=null,codepage=null,ftppasv=null,FTPport=null,ftpisproxy=null,isreply=null,accountmod=null "
             "where id=13"});
        const QString row = "select quote(transmod)||quote(Len_t_s)||quote(Len_t_l)||quote(Len_c_s)||quote(len_c_l)||"
                            "quote(isubb)||quote(iscut)||quote(codepage)||quote(ftppasv)||quote(FTPport)||"
                            "quote(ftpisproxy)||quote(isreply)||quote(accountmod)";
        const QString objects = "||quote(configs)||quote(TransLang)";
        const QString from = " from rule_post where id=13";
        const QString before = value(row + objects + from).toString();
        auto w = open(13);
        QCOMPARE(w->Lname->text(), QString("old"));
        if (how == "cancel")
            w->Btn_cancel->click();
        else if (how == "esc")
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else if (how == "close")
            w->close();
        else
            w->T_post->setCurrentItem(node(w.get(), "r1"));
        if (how == "select")
            QVERIFY(before.startsWith(value(row + from).toString()));
        else
            QCOMPARE(value(row + objects + from).toString(), before);
    }

    void saveIsAllOrNothing()
    {
        // The database refuses one of the columns: none of the edits is written.
        run({"create trigger refuse before update of URLreply on rule_post begin select raise(abort,'refused'); end"});
        auto w = open(10);
        w->URLpost->setText("http://site/post.php");
        w->URLreply->setText("http://site/reply.php");
        w->Btn_apply->setEnabled(true);
        const QString out = testsupport::stderr_of([&] { w->Btn_apply->click(); });
        QVERIFY(out.contains("refused"));
        QCOMPARE(column(10, "URLpost"), QString(""));
        QCOMPARE(column(10, "URLreply"), QString(""));
        // The edits are still there to be saved once the database takes them.
        QCOMPARE(w->URLpost->text(), QString("http://site/post.php"));
        run({"drop trigger refuse"});
        w->Btn_ok->click();
        QCOMPARE(column(10, "URLpost"), QString("http://site/post.php"));
        QCOMPARE(column(10, "URLreply"), QString("http://site/reply.php"));
    }

    // A save the database refuses is said, and the edits stay in the window until they are
    // written or dropped with 取消: 应用 and the grid's 保存 stay enabled, 确定 and closing
    // leave the window open, and the tree stays on the rule.
    void refusedSaveIsReportedAndKeepsTheEdits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("应用") << "apply";
        QTest::newRow("确定") << "ok";
        QTest::newRow("closing") << "close";
        QTest::newRow("leaving the rule") << "leave";
        QTest::newRow("the grid's 保存") << "grid";
    }
    void refusedSaveIsReportedAndKeepsTheEdits()
    {
        QFETCH(QString, how);
        run({"create trigger refuse before update on rule_post begin select raise(abort,'refused'); end"});
        auto w = open(10);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->Btn_apply->setEnabled(false);
        w->URLpost->setText("http://site/post.php");
        w->filesubpath->setText("up/");
        w->Grid->G_para->item(1, 2)->setText("w");
        auto act = [&] {
            if (how == "apply")
                w->Btn_apply->click();
            else if (how == "ok")
                w->Btn_ok->click();
            else if (how == "close")
                w->close();
            else if (how == "leave")
                w->T_post->setCurrentItem(node(w.get(), "r2"));
            else
                w->Grid->Btn_save->click();
        };
        const QString out = testsupport::stderr_of(act);
        QVERIFY2(out.contains("规则保存失败，修改未保存"), qPrintable(out));
        QVERIFY(w->isVisible());
        QCOMPARE(w->T_post->currentItem()->text(0), QString("r1"));
        QCOMPARE(w->URLpost->text(), QString("http://site/post.php"));
        QCOMPARE(w->filesubpath->text(), QString("up/"));
        QVERIFY(w->Btn_apply->isEnabled());
        QVERIFY(w->Grid->Btn_save->isEnabled());
        QCOMPARE(column(10, "URLpost"), QString(""));
        run({"drop trigger refuse"});
        // Once the database takes them, the same command writes every edit.
        QCOMPARE(testsupport::stderr_of(act).trimmed(), QString());
        if (how == "grid") {
            QCOMPARE(column(10, "paralistvalue"), QString("<@title@><[标题]><@/title@>\r\n<@x@>w<@/x@>\r\n"));
            return;
        }
        QCOMPARE(column(10, "URLpost"), QString("http://site/post.php"));
        QCOMPARE(w->isVisible(), how == "apply" || how == "leave");
        if (how == "close")
            return; // closing writes the columns; what only the window keeps is the save's
        QCOMPARE(column(10, "configs"),
                 QString(R"({"filesubpath":"up\/","syncookies":false,"useftps":false,"usesftp":false})"));
        QCOMPARE(column(10, "paralistvalue"), QString("<@title@><[标题]><@/title@>\r\n<@x@>w<@/x@>\r\n"));
    }

    void refusedParameterNameKeepsRuleAndWindow()
    {
        auto w = open(10);
        w->pcontent->setText("bo<dy");
        const QString out = testsupport::stderr_of([&] { w->Btn_ok->click(); });
        QVERIFY(out.contains("名称不能含有“< > = / @ % ' ”等符号"));
        QVERIFY(!w->isHidden());
        QCOMPARE(w->pcontent->text(), QString("body"));
        // A refused check keeps the selection where it is.
        w->pcontent->setText("bo=dy");
        testsupport::stderr_of([&] { w->T_post->setCurrentItem(node(w.get(), "r2")); });
        QCOMPARE(w->T_post->currentItem()->text(0), QString("r1"));
        QCOMPARE(column(10, "pcontent"), QString("body"));
        // A right click on another rule opens no menu: its commands (删除, 复制规则, 重命名 ...)
        // would act on the rule still selected, not on the rule clicked.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QPoint at = w->T_post->visualItemRect(node(w.get(), "r2")).center();
        w->pcontent->setText("bo=dy");
        testsupport::stderr_of([&] { emit w->T_post->customContextMenuRequested(at); });
        QCOMPARE(w->T_post->currentItem()->text(0), QString("r1"));
        QVERIFY(!w->Menu_tree->isVisible());
        // Once the rule can be left, the menu opens on the rule clicked.
        w->pcontent->setText("body");
        emit w->T_post->customContextMenuRequested(at);
        QCOMPARE(w->T_post->currentItem()->text(0), QString("r2"));
        QVERIFY(w->Menu_tree->isVisible());
        w->Menu_tree->hide();
    }

    void applyAfterARefusedNameWritesTheOtherEdits()
    {
        // The save stops at the refused name; 应用's refresh still posts what the other
        // controls hold, and the refused box shows its stored name again.
        auto w = open(10);
        w->URLpost->setText("http://site/post.php");
        w->pcontent->setText("bo<dy");
        const QString out = testsupport::stderr_of([&] { w->Btn_apply->click(); });
        QVERIFY(out.contains("名称不能含有“< > = / @ % ' ”等符号"));
        QCOMPARE(w->pcontent->text(), QString("body"));
        QCOMPARE(column(10, "URLpost"), QString("http://site/post.php"));
        QCOMPARE(column(10, "pcontent"), QString("body"));
        QVERIFY(!w->Btn_apply->isEnabled());
    }

    // The accounts of the queue are posted only under both parameter names: a rule saved with
    // a queue and a name missing says so (the rule is stored as typed); without a queue, or
    // with both names, nothing is said.
    void accountsThatAreNeverSentAreNamed_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("message");
        QTest::newRow("no user parameter") << "" << "pwd" << "admin=secret"
                                           << "已填写帐号密码队列，但“用户发布参数名”未填写，帐号和密码都不会发送，请修改发布规则！";
        QTest::newRow("no password parameter") << "user" << "" << "admin=secret"
                                               << "已填写帐号密码队列，但“密码发布参数名”未填写，帐号和密码都不会发送，请修改发布规则！";
        QTest::newRow("neither") << "" << "" << "admin=secret\nroot=x"
                                 << "已填写帐号密码队列，但“用户发布参数名”和“密码发布参数名”未填写，帐号和密码都不会发送，请修改发布规则！";
        QTest::newRow("no accounts") << "" << "pwd" << " \n" << "";
        QTest::newRow("both names") << "user" << "pwd" << "admin=secret" << "";
    }
    void accountsThatAreNeverSentAreNamed()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, accounts);
        QFETCH(QString, message);
        auto w = open(10);
        w->puser->setText(user);
        w->ppsw->setText(password);
        w->userlist->setPlainText(accounts);
        QCOMPARE(testsupport::stderr_of([&] { w->Btn_apply->click(); }).trimmed(), message);
        QCOMPARE(column(10, "puser"), user);
        QCOMPARE(column(10, "ppsw"), password);
        // Said where the rule is saved, and once: a rule shown again unchanged is not nagged.
        QCOMPARE(testsupport::stderr_of([&] { w->Btn_ok->click(); }).trimmed(), QString());
        QVERIFY(w->isHidden());
    }

    void replyAndSimulatedPublishingExclude()
    {
        auto w = open(10);
        QVERIFY(w->isloginpost->isChecked());
        QVERIFY(w->postaddurl->isEnabled());
        w->isreply->click();
        QVERIFY(!w->isloginpost->isChecked());
        QVERIFY(w->URLreply->isEnabled());
        QVERIFY(!w->postaddurl->isEnabled());
        w->Btn_apply->click();
        QCOMPARE(column(10, "isloginpost") + column(10, "isreply"), QString("01"));
    }

    void loginAndServerFields_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("http:// alone") << "http://" << true;
        QTest::newRow("ftp address") << "ftp://x/login" << false;
    }
    void loginAndServerFields()
    {
        QFETCH(QString, address);
        QFETCH(bool, refused);
        auto w = open(10);
        w->postaddurl->setText(address);
        // A good address opens the login browser: cancel it as soon as it shows.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        closer.start(50);
        const QString before = column(10, "postcookies");
        const QString out = testsupport::stderr_of([&] { w->Btn_login->click(); });
        closer.stop();
        QCOMPARE(out.contains("请填写正确登录网址"), refused);
        // Cancelled: the stored cookies stay.
        QCOMPARE(column(10, "postcookies"), before);
        w->FTPserver->setText("FTP://host.example/http://x");
        w->ftpserver_exit();
        QCOMPARE(w->FTPserver->text(), QString("host.example/x"));
    }

    // Leaving the server box takes the scheme off what was typed, whole: the host stays as it
    // was written.
    void serverLosesItsScheme_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("ftp, any case, and http inside") << "FTP://host.example/http://x" << "host.example/x";
        QTest::newRow("sftp") << "sftp://files.example" << "files.example";
        QTest::newRow("sftp, upper case") << "SFTP://10.0.0.1" << "10.0.0.1";
        QTest::newRow("bare host") << "ftp.example.com" << "ftp.example.com";
    }
    void serverLosesItsScheme()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        auto w = open(10);
        w->Pages->setCurrentIndex(4);
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->FTPserver->setFocus();
        QTest::keyClicks(w->FTPserver, typed);
        w->FTPuser->setFocus();
        QCOMPARE(w->FTPserver->text(), kept);
        w->applyclick();
        QCOMPARE(column(10, "FTPserver"), kept);
    }

    void customCodePage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("flag");
        QTest::newRow("known") << "936" << "编码值(codepage)可用" << true;
        QTest::newRow("unknown") << "123456" << "无效的编码值(codepage)" << true;
        QTest::newRow("no number") << "abc" << "自定义CodePage应填写数字" << false;
    }
    void customCodePage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, flag);
        auto w = open(11);
        w->usercodepage->setText(typed);
        const QString out = testsupport::stderr_of([&] {
            w->usercp_test();
            w->usercp_exit();
        });
        QVERIFY2(out.contains(message), qPrintable(out));
        QCOMPARE(w->checkflag, flag);
        // Written whatever the check says.
        QCOMPARE(column(11, "usercodepage"), typed);
    }

    void hiddenCustomCodePageKeepsEachRulesValue()
    {
        run({"update rule_post set usercodepage='950' where id=11"});
        auto w = open(11);
        QCOMPARE(w->usercodepage->text(), QString("950"));
        // Rule r1 has no custom code page: its save must not take r2's number along.
        w->T_post->setCurrentItem(node(w.get(), "r1"));
        QVERIFY(w->Pan_usercp->isHidden());
        w->Btn_apply->click();
        QCOMPARE(column(10, "usercodepage"), QString(""));
        QCOMPARE(column(11, "usercodepage"), QString("950"));
    }

    // --- Parameter grid -----------------------------------------------------------------

    void gridChecks_data()
    {
        QTest::addColumn<QStringList>("cells"); // name, value, name, value ...
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("paralistvalue");
        const ParaNames n{"title", "body", "user", "pwd", "src", "files"};
        Q_UNUSED(n);
        QTest::newRow("empty grid") << QStringList() << "" << "";
        QTest::newRow("blanks kept in the value") << QStringList{" k ", " v "} << "" << "<@k@> v <@/k@>\r\n";
        QTest::newRow("empty name") << QStringList{"a", "1", " ", "2"} << "发布项参数名不能为空，请修改第2项" << "";
        QTest::newRow("user on row 3") << QStringList{"a", "1", "b", "2", "user", "x"}
                                       << "用户参数不能在此设置，请修改第3项" << "";
        QTest::newRow("user in another case passes") << QStringList{"USER", "x"} << "" << "<@USER@>x<@/USER@>\r\n";
        QTest::newRow("password with a value") << QStringList{"pwd", "x"} << "密码参数不能在此设置，请修改第1项" << "";
        QTest::newRow("files") << QStringList{"files", "x"} << "文件列表参数不能在此设置，请修改第1项" << "";
        QTest::newRow("content of blanks") << QStringList{"body", "  "} << "参数正文的取值不能为空，请修改第1项" << "";
        QTest::newRow("source url empty") << QStringList{"src", ""} << "参数文章网址的取值不能为空，请修改第1项" << "";
        QTest::newRow("title empty") << QStringList{"title", ""} << "参数标题的取值不能为空，请修改第1项" << "";
        // A value that would end its own block early, or part the list into another row.
        QTest::newRow("value holding its own closing marker")
            << QStringList{"a", "1", "k", "x<@/k@>y"} << "参数取值不能含有“<@/”与“@>”组成的标记，请修改第2项" << "";
        QTest::newRow("value holding another row")
            << QStringList{"k", "x<@/k2@>\r\n<@z@>w"} << "参数取值不能含有“<@/”与“@>”组成的标记，请修改第1项" << "";
        // The parameter value text (导出, 导入) reads these marks as a line break and a new row.
        QTest::newRow("value holding the line-break mark")
            << QStringList{"a", "1", "k", "x<%br%>y"} << "参数取值不能含有“<%br%>”，请修改第2项" << "";
        QTest::newRow("value holding the row separator")
            << QStringList{"k", "x\r\n<%~%>\r\nz=w", "a", "1"} << "参数取值不能含有“<%~%>”，请修改第1项" << "";
        QTest::newRow("line-break mark in capitals reads back")
            << QStringList{"k", "<%BR%>"} << "" << "<@k@><%BR%><@/k@>\r\n";
        QTest::newRow("value holding an opening marker reads back")
            << QStringList{"k", "<@k@>x@>"} << "" << "<@k@><@k@>x@><@/k@>\r\n";
    }

    // The columns written for any rows read back as those rows (as the editor fills its grid and
    // the article takes its publishing fields), or the row is refused: for values made of the
    // pieces the list splits on, up to three pieces.
    void gridColumnsReadBackAsWritten()
    {
        const QStringList pieces = {"<@", "@>", "<@/k@>", "<@/x@>", "<@x@>", "\r\n", "\n", " ", "=",
                                    ",",  "\"", "<%~%>",  "<%br%>", "a",     "中"};
        QStringList values = {QString()};
        for (const QString &a : pieces) {
            values << a;
            for (const QString &b : pieces) {
                values << a + b;
                for (const QString &c : pieces)
                    values << a + b + c;
            }
        }
        const ParaNames names{"title", "body", "user", "pwd", "src", "files"};
        for (const QString &v : values) {
            const QList<ParaRow> rows{{"t", "x"}, {"k", v}, {"x", v}};
            QString list, stored, msg;
            if (!para_build(rows, names, list, stored, nullptr, &msg)) {
                if (msg.startsWith("参数取值不能含有“<@/”"))
                    QVERIFY(v.contains("<@/") && v.contains("@>"));
                else
                    QVERIFY2(v.contains("<%~%>") || v.contains("<%br%>"), qPrintable(msg));
                continue;
            }
            QStringList n, got;
            sections_split(stored, n, got);
            QCOMPARE(n, QStringList({"t", "k", "x"}));
            QCOMPARE(got, QStringList({"x", v, v}));
        }
    }
    void gridChecks()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        QFETCH(QString, paralistvalue);
        QList<ParaRow> rows;
        for (qsizetype i = 0; i + 1 < cells.size(); i += 2)
            rows.append({cells[i], cells[i + 1]});
        QString list = "old", values = "old", msg;
        const bool ok = para_build(rows, {"title", "body", "user", "pwd", "src", "files"}, list, values, nullptr, &msg);
        QCOMPARE(ok, message.isEmpty());
        QCOMPARE(msg, message);
        if (ok)
            QCOMPARE(values, paralistvalue);
        else
            QCOMPARE(values, QString("old"));
    }

    // 导出 shows the rows as the parameter value text; 导入 appends the rows the import window
    // reads, each value as it was read (blanks and line breaks of the last one included).
    void gridExportAndImportText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("added"); // name, value, name, value ...
        QTest::newRow("one line, blanks around the value") << "k= v " << QStringList{"k", " v "};
        QTest::newRow("rows, the last ending with a blank")
            << "t=x\n<%~%>\nc=y=z " << QStringList{"t", "x", "c", "y=z "};
    }
    void gridExportAndImportText()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, added);
        auto w = open(10);
        QTableWidget *g = w->Grid->G_para;
        QString shown;
        int mode = 0;
        QTimer::singleShot(0, this, [&] {
            auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget());
            QVERIFY(io);
            mode = io->mode();
            shown = io->Mcontent->toPlainText();
            io->close();
        });
        w->Grid->Btn_export->click();
        QCOMPARE(mode, 9);
        QCOMPARE(shown, QString("title=<[标题]>\n<%~%>\nx= v ")); // the last value's blank kept
        QTimer::singleShot(0, this, [&] {
            auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget());
            QVERIFY(io);
            io->Mcontent->setPlainText(typed);
            io->btn_IOdo->click();
        });
        w->Btn_apply->setEnabled(false);
        w->Grid->Btn_import->click();
        QVERIFY(w->Btn_apply->isEnabled());
        QCOMPARE(g->rowCount(), 2 + added.size() / 2);
        for (int i = 0; i < added.size() / 2; ++i) {
            QCOMPARE(g->item(2 + i, 1)->text(), added[2 * i]);
            QCOMPARE(g->item(2 + i, 2)->text(), added[2 * i + 1]);
        }
    }

    // A grid of one row whose value spans lines, exported and imported again, adds that one row
    // back with its lines, not a row per line.
    void oneRowOverLinesComesBackAsOneRow()
    {
        auto w = open(10);
        QTableWidget *g = w->Grid->G_para;
        g->setCurrentCell(1, 1);
        w->Grid->Btn_del->click();
        QCOMPARE(g->rowCount(), 1);
        const QString value = "<[标题]>\r\n第二行=2\r\n";
        g->item(0, 2)->setText(value);
        QString shown;
        QTimer::singleShot(0, this, [&] {
            auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget());
            QVERIFY(io);
            shown = io->Mcontent->toPlainText();
            io->close();
        });
        w->Grid->Btn_export->click();
        QTimer::singleShot(0, this, [&] {
            auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget());
            QVERIFY(io);
            io->Mcontent->setPlainText(shown);
            io->btn_IOdo->click();
        });
        w->Grid->Btn_import->click();
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->item(1, 1)->text(), g->item(0, 1)->text());
        QCOMPARE(g->item(1, 2)->text(), value);
    }

    void gridRoundTripThroughTheWindow()
    {
        auto w = open(10);
        QTableWidget *g = w->Grid->G_para;
        QCOMPARE(g->item(1, 2)->text(), QString(" v "));
        // Move the second row up, add one, and save through the grid's own button.
        g->setCurrentCell(1, 1);
        w->Grid->Btn_up->click();
        QCOMPARE(g->item(0, 1)->text(), QString("x"));
        w->Grid->Btn_add->click();
        g->item(2, 1)->setText("n");
        g->item(2, 2)->setText("<%r=1-9%>");
        w->Grid->Btn_save->click();
        QVERIFY(!w->Grid->Btn_save->isEnabled());
        QCOMPARE(column(10, "paralist"), QString("x\r\ntitle\r\nn\r\n"));
        QCOMPARE(column(10, "paralistvalue"),
                 QString("<@x@> v <@/x@>\r\n<@title@><[标题]><@/title@>\r\n<@n@><%r=1-9%><@/n@>\r\n"));
        // A name holding a comma is emptied at once.
        const QString out = testsupport::stderr_of([&] { g->item(2, 1)->setText("a,b"); });
        QVERIFY(out.contains("参数名不能含有“% < > = / \\ ' ,”等符号"));
        QCOMPARE(g->item(2, 1)->text(), QString());
        // The refused row stops the save but not OK.
        testsupport::stderr_of([&] { w->Btn_ok->click(); });
        QVERIFY(w->isHidden());
        QCOMPARE(column(10, "paralist"), QString("x\r\ntitle\r\nn\r\n"));
    }

    // Imported parameter values pass the name check of a typed name: a refused name is emptied
    // with its message, so the save stops at that row instead of writing a section block that
    // reads back as another row.
    void importedRowsTakeTheNameCheck()
    {
        auto w = open(10);
        QTableWidget *g = w->Grid->G_para;
        QTimer::singleShot(0, [] {
            auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget());
            QVERIFY(io);
            io->Mcontent->setPlainText("a@>b=1\r\n<%~%>\r\nok=2");
            io->btn_IOdo->click();
        });
        const QString out = testsupport::stderr_of([&] { w->Grid->Btn_import->click(); });
        QVERIFY2(out.contains("参数名不能含有“% < > = / \\ ' ,”等符号"), qPrintable(out));
        QCOMPARE(g->rowCount(), 4);
        QCOMPARE(g->item(2, 1)->text(), QString());
        QCOMPARE(g->item(2, 2)->text(), QString("1"));
        QCOMPARE(g->item(3, 1)->text(), QString("ok"));
        const QString before = column(10, "paralistvalue");
        const QString refused = testsupport::stderr_of([&] { w->Grid->Btn_save->click(); });
        QVERIFY2(refused.contains("发布项参数名不能为空，请修改第3项"), qPrintable(refused));
        QCOMPARE(column(10, "paralistvalue"), before);
    }

    // --- Tree commands ------------------------------------------------------------------

    void renameChecks_data()
    {
        QTest::addColumn<QString>("nodecaption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "r1" << "  " << "名称不能为空" << "r1";
        QTest::newRow("bracket") << "r1" << "a[b" << "名称不能含有“< > [ ] = / @ %”等符号" << "r1";
        QTest::newRow("rule of another group") << "r1" << "r2" << "名称不能重复" << "r1";
        QTest::newRow("quote, trimmed") << "r1" << " o'k " << "" << "o'k";
        QTest::newRow("group named like a group of another kind") << "甲" << "丙" << "" << "丙";
        QTest::newRow("group named like a post group") << "甲" << "乙" << "名称不能重复" << "甲";
    }
    void renameChecks()
    {
        QFETCH(QString, nodecaption);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        auto w = open(10);
        QTreeWidgetItem *n = node(w.get(), nodecaption);
        bool accepted = false;
        const QString out = testsupport::stderr_of([&] { accepted = w->renamenode(n, typed); });
        QCOMPARE(accepted, message.isEmpty());
        if (!message.isEmpty())
            QVERIFY2(out.contains(message), qPrintable(out));
        const QString now = node_isgroup(n)
                                ? value("select g_name from glist where g_id=1").toString()
                                : column(10, "name");
        QCOMPARE(now, stored);
        if (!node_isgroup(n) && accepted) {
            QCOMPARE(w->Lname->text(), stored);
            QVERIFY(w->Btn_apply->isEnabled());
        }
    }

    void treeCommands()
    {
        auto w = open(10);
        // New rule in the selected rule's group, copy, new group.
        w->A_add->trigger();
        QCOMPARE(value("select count(*) from rule_post where g_id=1").toInt(), 2);
        QCOMPARE(w->T_post->currentItem()->parent()->text(0), QString("甲"));
        w->T_post->setCurrentItem(node(w.get(), "r2"));
        w->A_copy->trigger();
        QCOMPARE(value("select count(*) from rule_post where g_id=2").toInt(), 2);
        w->A_group->trigger();
        QCOMPARE(value("select count(*) from glist where g_type='post'").toInt(), 3);
        // Delete asks first; No keeps the rule.
        w->T_post->setCurrentItem(node(w.get(), "r2"));
        const QString out = testsupport::stderr_of([&] { w->A_delete->trigger(); });
        QVERIFY(out.contains("是否要删除？"));
        QCOMPARE(value("select count(*) from rule_post where id=11").toInt(), 1);
        // Menu states: a group with rules can not be deleted nor exported.
        w->menustates(node(w.get(), "甲"));
        QVERIFY(!w->A_delete->isEnabled());
        QVERIFY(!w->A_export->isEnabled());
        QVERIFY(!w->A_copy->isVisible());
        w->menustates(nullptr);
        QVERIFY(!w->A_rename->isEnabled());
        // Import without a selection.
        w->T_post->setCurrentItem(nullptr);
        QVERIFY(testsupport::stderr_of([&] { w->A_import->trigger(); }).contains("请选择方案组"));
    }

    // 导出... writes out the rule as the window shows it, the edits not yet applied included;
    // a refused save is said and nothing is exported.
    void exportHoldsTheShownEdits_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("saved first") << false;
        QTest::newRow("refused") << true;
    }
    void exportHoldsTheShownEdits()
    {
        QFETCH(bool, refuse);
        if (refuse)
            run({"create trigger refuse before update on rule_post begin select raise(abort,'refused'); end"});
        auto w = open(10);
        w->URLpost->setText("http://site/new.php");
        w->userlist->setPlainText("x=1\ny=2");
        QString shown;
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            if (auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget())) {
                opened = true;
                shown = io->Mcontent->toPlainText();
                io->close();
            }
        });
        const QString out = testsupport::stderr_of([&] { w->A_export->trigger(); });
        QCoreApplication::processEvents();
        QCOMPARE(opened, !refuse);
        QCOMPARE(out.contains("规则保存失败，修改未保存"), refuse);
        if (refuse) {
            QCOMPARE(w->URLpost->text(), QString("http://site/new.php"));
            return;
        }
        QVERIFY2(shown.contains("[urlpost]\n" + base64_encode("http://site/new.php") + "\n[/urlpost]"),
                 qPrintable(shown));
        QVERIFY2(shown.contains("[userlist]\n" + base64_encode("x=1\r\ny=2") + "\n[/userlist]"), qPrintable(shown));
    }

    // 复制规则 copies the rule as the window shows it: its edits are saved first; a refused name
    // check makes no copy.
    void copyHoldsTheShownEdits_data()
    {
        QTest::addColumn<QString>("content"); // the content parameter name typed
        QTest::addColumn<bool>("copied");
        QTest::newRow("saved first") << "body2" << true;
        QTest::newRow("refused name") << "bo<dy" << false;
    }
    void copyHoldsTheShownEdits()
    {
        QFETCH(QString, content);
        QFETCH(bool, copied);
        auto w = open(10);
        w->URLpost->setText("http://site/new.php");
        w->filesubpath->setText("up/");
        w->Grid->G_para->item(1, 2)->setText("w");
        w->pcontent->setText(content);
        testsupport::stderr_of([&] { w->A_copy->trigger(); });
        QCOMPARE(value("select count(*) from rule_post").toInt(), copied ? 3 : 2);
        if (!copied) {
            QCOMPARE(w->T_post->currentItem()->text(0), QString("r1"));
            return;
        }
        const QString cols = "select URLpost||'|'||pcontent||'|'||configs||'|'||paralistvalue from rule_post where id=";
        const QString copy = value("select max(id) from rule_post").toString();
        QCOMPARE(value(cols + copy).toString(), value(cols + "10").toString());
        QCOMPARE(value(cols + copy).toString(),
                 QString("http://site/new.php|body2|"
                         R"({"filesubpath":"up\/","syncookies":false,"useftps":false,"usesftp":false})"
                         "|<@title@><[标题]><@/title@>\r\n<@x@>w<@/x@>\r\n"));
    }

    // A rule text imported over the rule that is shown (same name, "覆盖" answered Yes) is shown
    // as the import wrote it, and the next save keeps it: the grid, the translation and the
    // settings object of the rule as it was shown are not written back over it.
    void importOverTheShownRuleShowsTheImport()
    {
        run({"update rule_post set paralistvalue='<@new@>1<@/new@>'||char(13,10),URLpost='http://imported/',"
             "TransLang='{\"slang\":\"fr\",\"dlang\":\"en\",\"items\":\"\"}',"
             "configs='{\"filesubpath\":\"imp\\/\",\"syncookies\":true,\"useftps\":false,\"usesftp\":false}' "
             "where id=10"});
        const QString text = rule_totext("post", "10");
        const QString imported = value("select paralistvalue||URLpost||TransLang||configs from rule_post where id=10")
                                     .toString();
        run({"update rule_post set paralistvalue='<@old@>2<@/old@>'||char(13,10),URLpost='',"
             "TransLang='{\"slang\":\"en\",\"dlang\":\"zh-CN\",\"items\":\"\"}',configs='' where id=10"});
        auto w = open(10);
        QCOMPARE(w->Grid->G_para->item(0, 1)->text(), QString("old"));
        QTimer::singleShot(0, [&] {
            auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget());
            QVERIFY(io);
            io->Mcontent->setPlainText(text);
            io->btn_IOdo->click();
        });
        set_unattended_answer(true);
        const QString out = testsupport::stderr_of([&] { w->A_import->trigger(); });
        set_unattended_answer(false);
        QVERIFY2(out.contains("发现相同名称规则，是否覆盖？"), qPrintable(out));
        QCOMPARE(value("select count(*) from rule_post where name='r1'").toInt(), 1);
        QCOMPARE(value("select paralistvalue||URLpost||TransLang||configs from rule_post where id=10").toString(),
                 imported);
        QCOMPARE(w->Grid->G_para->item(0, 1)->text(), QString("new"));
        QCOMPARE(w->URLpost->text(), QString("http://imported/"));
        QCOMPARE(w->slang[0]->currentData().toString(), QString("fr"));
        QCOMPARE(w->filesubpath->text(), QString("imp/"));
        w->Btn_apply->setEnabled(true);
        w->Btn_apply->click();
        QCOMPARE(value("select paralistvalue||URLpost||TransLang||configs from rule_post where id=10").toString(),
                 imported);
    }

    // The shortcuts act whatever states the pop-up menu showed last: after the menu was opened
    // on empty space (rename, delete and export off, copy hidden) they still work on a rule.
    void shortcutsActAfterTheMenuShowedOtherStates_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Alt+C 复制规则") << int(Qt::Key_C) << "copied";
        QTest::newRow("Alt+O 导出...") << int(Qt::Key_O) << "exported";
        QTest::newRow("Alt+R 重命名") << int(Qt::Key_R) << "editing";
        QTest::newRow("Alt+Del 删除") << int(Qt::Key_Delete) << "asked";
    }
    void shortcutsActAfterTheMenuShowedOtherStates()
    {
        QFETCH(int, key);
        QFETCH(QString, effect);
        auto w = open(10);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The menu opened on empty space and closed again.
        QTimer::singleShot(0, w->Menu_tree, &QMenu::close);
        const QPoint empty(2, w->T_post->viewport()->height() - 2);
        QVERIFY(!w->T_post->itemAt(empty));
        emit w->T_post->customContextMenuRequested(empty);
        QTRY_VERIFY(!w->Menu_tree->isVisible());
        w->T_post->setCurrentItem(node(w.get(), "r1"));
        w->T_post->setFocus();
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        bool exported = false;
        QTimer::singleShot(0, [&] {
            if (auto *io = qobject_cast<Tfrm_IO *>(QApplication::activeModalWidget())) {
                exported = true;
                io->close();
            }
        });
        const int rules = value("select count(*) from rule_post").toInt();
        const QString out =
            testsupport::stderr_of([&] { QTest::keyClick(w->T_post, Qt::Key(key), Qt::AltModifier); });
        QCoreApplication::processEvents();
        if (effect == "copied")
            QCOMPARE(value("select count(*) from rule_post").toInt(), rules + 1);
        else if (effect == "exported")
            QVERIFY(exported);
        else if (effect == "editing")
            QVERIFY(w->T_post->viewport()->findChild<QLineEdit *>() &&
                    w->T_post->viewport()->findChild<QLineEdit *>()->isVisible());
        else
            QVERIFY2(out.contains("是否要删除？"), qPrintable(out));
    }

    void helpPanels_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("ok");
        QTest::newRow("check url") << "Help_URLchk" << "基本设置" << "帮助：发布配置-检查网址" << "[yes]" << true;
        QTest::newRow("publish url") << "Help_URLpost" << "基本设置" << "帮助：发布设置-发布网址"
                                     << "[reply]文章主题ID参数名=文章ID" << false;
        QTest::newRow("reply") << "Help_reply" << "基本设置" << "帮助：发布设置-回复" << "模拟发布时不能回复" << true;
        QTest::newRow("items") << "Help_items" << "发布项" << "帮助：发布设置-发布项" << "“文章网址”" << false;
        QTest::newRow("parameters") << "Help_paralist" << "发布项" << "帮助：发布配置-参数取值"
                                    << "<%r=1-99,a-z,A-Z,中国%>" << true;
        QTest::newRow("accounts") << "Help_userlist" << "帐号密码" << "帮助：发布配置-帐号密码队列" << "用户名=密码"
                                  << false;
        QTest::newRow("translation") << "Help_transmod" << "语言翻译" << "帮助：发布配置-翻译对象参数表"
                                     << "建议使用数据项翻译" << true;
        QTest::newRow("files") << "Help_URLfile" << "文件" << "帮助：发布配置-文件设置" << "以“/”开头" << false;
        QTest::newRow("simulated") << "Help_isloginpost" << "模拟发布" << "帮助：发布配置-模拟发布" << "7.受网站发帖限制"
                                   << true;
        QTest::newRow("referer") << "Help_postreferer" << "模拟发布" << "帮助：发布配置-来源网址" << "为空时使用发布网址"
                                 << false;
        QTest::newRow("success code") << "Help_postokcode" << "模拟发布" << "帮助：发布配置-发布成功特征码"
                                      << "为空表示不使用特征代码" << true;
    }
    // Each help button shows its topic beside the editor; the help window closes with the editor,
    // by OK as by Cancel.
    void helpPanels()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(QString, says);
        QFETCH(bool, ok);
        auto w = open(10);
        for (int i = 0; i < w->Pages->count(); ++i)
            if (w->Pages->tabText(i) == page)
                w->Pages->setCurrentIndex(i);
        auto *b = w->findChild<QToolButton *>(button);
        QVERIFY(b);
        QVERIFY(b->isVisible());
        b->click();
        QPointer<TFrm_help> h = helpwindow();
        QVERIFY(h && h->isVisible());
        QCOMPARE(h->Headp->text(), title);
        const QString text = h->info->toPlainText();
        QVERIFY2(text.contains(says), qPrintable(text));
        QVERIFY(text.startsWith(QString::fromUtf16(u"\u3000\u3000")));
        (ok ? w->Btn_ok : w->Btn_cancel)->click();
        QVERIFY(w->isHidden());
        QVERIFY(!h || !h->isVisible());
    }

    void moveRuleBetweenGroups()
    {
        auto w = open(10);
        // Dropped on another rule: into that rule's group.
        QVERIFY(w->movenode(node(w.get(), "r1"), node(w.get(), "r2")));
        QCOMPARE(column(10, "g_id"), QString("2"));
        QCOMPARE(node(w.get(), "r1")->parent()->text(0), QString("乙"));
        // Groups do not move.
        QVERIFY(!w->movenode(node(w.get(), "甲"), node(w.get(), "乙")));
    }

    // A rule dragged into another group is still the rule shown, with what was typed into it
    // and not yet saved: the move takes nothing from it, and the next save writes it.
    void moveKeepsTheShownEdits_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("onto a rule of the group") << "r2";
        QTest::newRow("onto the group") << "乙";
    }
    void moveKeepsTheShownEdits()
    {
        QFETCH(QString, target);
        auto w = open(10);
        w->URLpost->setText("http://edited/ 中文 ");
        w->userlist->setPlainText("x=1\ny=2");
        auto *tree = static_cast<TRuleTree *>(w->T_post);
        tree->ondrop(node(w.get(), "r1"), node(w.get(), target));
        QCOMPARE(column(10, "g_id"), QString("2"));
        QCOMPARE(w->T_post->currentItem(), node(w.get(), "r1"));
        QCOMPARE(w->Lname->text(), QString("r1"));
        QCOMPARE(w->URLpost->text(), QString("http://edited/ 中文 "));
        w->Btn_apply->setEnabled(true);
        w->Btn_apply->click();
        QCOMPARE(column(10, "URLpost"), QString("http://edited/ 中文 "));
        QCOMPARE(column(10, "userlist"), QString("x=1\r\ny=2"));
        QCOMPARE(column(11, "URLpost"), QString());
    }
};

QTEST_MAIN(TstPzPost)
#include "tst_pz_post.moc"
