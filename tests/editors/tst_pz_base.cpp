// The base settings window: the row of table base, three keys of the settings file, the
// start at login and the display font.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/inifile.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/qxcontrols.h"
#include "editors/editors.h"
#include "editors/pz_base.h"
#include "engine/work.h"
#include "platform/autorun.h"
#include "support/testsupport.h"
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

class TstPzBase : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;

    QVariant column(const QString &name)
    {
        QSqlQuery q(DM->FConnbase());
        if (!sql::exec(q, "select * from base limit 1") || !q.next())
            return QVariant();
        return q.record().value(name);
    }
    void exec(const QString &statement)
    {
        QString e;
        QVERIFY2(sql::exec(DM->FConnbase(), statement, {}, &e), qPrintable(e));
    }
    QString program() const { return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()); }

private slots:
    void initTestCase() { new TDM(this); }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"qx.sdb", "data.sdb", "qxmain.sql"}));
        set_app_dir(tmp->path());
        rdataconfig.inipathname = tmp->filePath("Wordharvest.ini");
        qputenv("XDG_CONFIG_HOME", tmp->filePath("config").toUtf8());
        QVERIFY(db_openbase());
        rdatabase = TRDATABASE();
        datafont = "宋体";
        accerr = reboot = 0;
    }
    void cleanup() { sql::close(TDM::base_connection()); }

    void openedFromMainMenu()
    {
        editors_init();
        QVERIFY(TFrm_work::haswindow("N12"));
    }

    // What the table holds shows in the controls, multi-line texts with LF; the proxy fields
    // are usable only with a proxy chosen.
    void loadsRow_data()
    {
        QTest::addColumn<int>("isproxy");
        QTest::newRow("no proxy") << 0;
        QTest::newRow("http proxy") << 1;
        QTest::newRow("socks5 proxy") << 2;
    }
    void loadsRow()
    {
        QFETCH(int, isproxy);
        QVERIFY(sql::exec(DM->FConnbase(),
                          "update base set isproxy=:p,proxyURL='10.0.0.1',proxyport=3128,proxyuser='u',proxypwd='pw',"
                          "proxyget=1,delaytime=12,readtimeout=34,trymax=5,isauto=1,isloginrun=0,ismini=1,"
                          "autoupdate=0,istrimrule=1,Trojancode=:t,userAgent='UA',acceptlan='zh-CN'",
                          {{":p", isproxy}, {":t", "劫持一\r\n劫持二"}}));
        IniFile(rdataconfig.inipathname).writeInteger("base", "accerr", 7);
        IniFile(rdataconfig.inipathname).writeInteger("base", "reboot", 24);
        Tfrm_base w;
        QCOMPARE(w.isproxy->currentIndex(), isproxy);
        QCOMPARE(w.proxyurl->text(), QString("10.0.0.1"));
        QCOMPARE(w.proxyport->text(), QString("3128"));
        QCOMPARE(w.delaytime->text(), QString("12"));
        QCOMPARE(w.readtimeout->text(), QString("34"));
        QCOMPARE(w.trymax->text(), QString("5"));
        QCOMPARE(w.accerr->text(), QString("7"));
        QCOMPARE(w.reboot->text(), QString("24"));
        QVERIFY(w.proxyget->isChecked() && w.isauto->isChecked() && w.ismini->isChecked() && w.istrimrule->isChecked());
        QVERIFY(!w.isloginrun->isChecked() && !w.autoupdate->isChecked());
        QCOMPARE(w.Trojancode->toPlainText(), QString("劫持一\n劫持二"));
        for (QWidget *f : {(QWidget *)w.proxyurl, (QWidget *)w.proxyport, (QWidget *)w.proxyuser, (QWidget *)w.proxypwd})
            QCOMPARE(f->isEnabled(), isproxy > 0);
        // Choosing another kind switches them at once.
        w.isproxy->setCurrentIndex(isproxy > 0 ? 0 : 2);
        QCOMPARE(w.proxyurl->isEnabled(), isproxy == 0);
    }

    // Every field reaches its column (Booleans as 1/0, CR LF line ends) or its key, and the
    // settings in memory follow.
    void okStoresEveryField()
    {
        Tfrm_base w;
        w.isproxy->setCurrentIndex(2);
        w.proxyurl->setText("proxy.local");
        w.proxyport->setText("1080");
        w.proxyuser->setText("user");
        w.proxypwd->setText("secret");
        w.proxyget->setChecked(true);
        w.delaytime->setText("45");
        w.readtimeout->setText("90");
        w.trymax->setText("3");
        w.accerr->setText("50");
        w.reboot->setText("12");
        w.isauto->setChecked(true);
        w.ismini->setChecked(true);
        w.autoupdate->setChecked(true);
        w.istrimrule->setChecked(true);
        w.Trojancode->setPlainText("a\nb");
        w.userAgent->setPlainText("Agent/1.0");
        w.acceptlan->setPlainText("zh-CN,zh;q=0.9");
        w.btn_ok->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));

        const QList<QPair<QString, QVariant>> expected = {
            {"isproxy", 2}, {"proxyURL", "proxy.local"}, {"proxyport", 1080}, {"proxyuser", "user"},
            {"proxypwd", "secret"}, {"proxyget", 1}, {"delaytime", 45}, {"readtimeout", 90}, {"trymax", 3},
            {"isauto", 1}, {"isloginrun", 0}, {"ismini", 1}, {"autoupdate", 1}, {"istrimrule", 1},
            {"Trojancode", "a\r\nb"}, {"userAgent", "Agent/1.0"}, {"acceptlan", "zh-CN,zh;q=0.9"}};
        for (const auto &[name, value] : expected)
            QCOMPARE(column(name).toString(), value.toString());
        IniFile ini(rdataconfig.inipathname);
        QCOMPARE(ini.readInteger("base", "accerr", -1), 50);
        QCOMPARE(ini.readInteger("base", "reboot", -1), 12);
        QCOMPARE(accerr, 50);
        QCOMPARE(reboot, 12);
        QVERIFY(rdatabase.have);
        QCOMPARE(rdatabase.isproxy, 2);
        QCOMPARE(rdatabase.trymax, 4);
        QCOMPARE(trycount, 4);
        QCOMPARE(nettimeout, 90);
    }

    // A stored text comes back exactly when the window is left with "确定" untouched: the
    // hijack signatures are matched against pages byte for byte, and pages hold no-break
    // spaces and line separators.
    void memosKeepTheirCharacters_data()
    {
        QTest::addColumn<QString>("col");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no-break space in a signature") << "Trojancode" << QString::fromUtf8("<p>\u00a0劫持</p>\r\n二");
        QTest::newRow("line separator in a signature") << "Trojancode" << QString::fromUtf8("a\u2028b");
        QTest::newRow("no-break space in the agent") << "userAgent" << QString::fromUtf8("Agent\u00a0/1.0");
        QTest::newRow("tabs and trailing blanks") << "acceptlan" << QString("zh-CN,\tzh \r\nen  ");
    }
    void memosKeepTheirCharacters()
    {
        QFETCH(QString, col);
        QFETCH(QString, stored);
        QVERIFY(sql::exec(DM->FConnbase(), "update base set " + col + "=:t", {{":t", stored}}));
        Tfrm_base w;
        w.btn_ok->click();
        QCOMPARE(column(col).toString(), stored);
    }

    // Blank number fields store their defaults; numbers keep to their ranges.
    void numberFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("retries blank") << "trymax" << "" << 1;
        QTest::newRow("retries 0") << "trymax" << "0" << 0;
        QTest::newRow("retries 99") << "trymax" << "99" << 99;
        QTest::newRow("retries 100 refused") << "trymax" << "100" << 10;
        QTest::newRow("port blank") << "proxyport" << "" << 80;
        QTest::newRow("port 0 refused") << "proxyport" << "0" << 80;
        QTest::newRow("interval blank") << "delaytime" << "" << 1;
        QTest::newRow("interval 0") << "delaytime" << "0" << 0;
        QTest::newRow("timeout blank") << "readtimeout" << "" << 1;
        QTest::newRow("timeout 99999") << "readtimeout" << "99999" << 99999;
    }
    void numberFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        Tfrm_base w;
        auto *edit = w.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, typed); // typed as a user types: the field refuses what cannot fit
        w.btn_ok->click();
        const QString col = field == "proxyurl" ? "proxyURL" : field;
        QCOMPARE(column(col).toInt(), stored);
    }

    // The proxy's address and account are one line each: a pasted text loses its line breaks,
    // and what the box shows is what is stored.
    void pastedLineBreaksDropped_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("col");
        QTest::newRow("代理服务器地址") << "proxyurl" << "proxyURL";
        QTest::newRow("代理用户") << "proxyuser" << "proxyuser";
        QTest::newRow("代理密码") << "proxypwd" << "proxypwd";
    }
    void pastedLineBreaksDropped()
    {
        QFETCH(QString, box);
        QFETCH(QString, col);
        exec("update base set isproxy=1");
        Tfrm_base w;
        auto *edit = w.findChild<QLineEdit *>(box);
        QVERIFY(edit);
        edit->clear();
        edit->setFocus();
        QApplication::clipboard()->setText("proxy.\r\nlocal\n");
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString("proxy.local"));
        w.btn_ok->click();
        QCOMPARE(column(col).toString(), QString("proxy.local"));
    }

    // A preset stores the row at once, with whatever was edited before it; "取消" then keeps it.
    void presetStoresAtOnce()
    {
        exec("update base set userAgent='old',delaytime=30,readtimeout=60");
        Tfrm_base w;
        w.delaytime->setText("7");
        w.findChild<QPushButton *>("btn_firefox")->click();
        w.readtimeout->setText("8"); // after the preset: dropped with 取消
        w.btn_cancel->click();
        QCOMPARE(column("userAgent").toString(),
                 QString("Mozilla/5.0 (Windows NT 5.1; rv:5.0) Gecko/20100101 Firefox/5.0"));
        QCOMPARE(column("delaytime").toInt(), 7);
        QCOMPARE(column("readtimeout").toInt(), 60);
        QCOMPARE(rdatabase.delaytime, 7); // closing reloads the settings
        // The iPad text keeps its closing blank.
        Tfrm_base w2;
        w2.findChild<QPushButton *>("btn_ipad")->click();
        QVERIFY(column("userAgent").toString().endsWith("Mobile/8J2 "));
    }

    // "本机IE": the embedded browser's own user agent replaces the field and is stored.
    void systemBrowserAgent()
    {
        exec("update base set userAgent='old'");
        Tfrm_base w;
        QSignalSpy read(&w, &Tfrm_base::useragentRead);
        w.btn_useragent->click();
        QVERIFY(read.wait(30000));
        const QString ua = column("userAgent").toString();
        QVERIFY2(ua.startsWith("Mozilla/5.0") && ua != "old", qPrintable(ua));
        QCOMPARE(w.userAgent->toPlainText(), ua);
    }

    // "确定" writes or removes the login entry named after the program; a refusal is reported and
    // the settings are stored all the same.
    void autorunEntry_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("existedBefore");
        QTest::addColumn<bool>("blocked"); // the autostart folder cannot be made
        QTest::newRow("on writes the entry") << true << false << false;
        QTest::newRow("off removes it") << false << true << false;
        QTest::newRow("off without entry is quiet") << false << false << false;
        QTest::newRow("on refused") << true << false << true;
    }
    void autorunEntry()
    {
        QFETCH(bool, on);
        QFETCH(bool, existedBefore);
        QFETCH(bool, blocked);
        const QString entry = autorun_entry(program());
        QVERIFY(entry.startsWith(tmp->filePath("config/autostart/")));
        if (existedBefore)
            QVERIFY(autorun_set(program(), program(), true));
        if (blocked)
            QVERIFY(QDir().mkpath(tmp->filePath("config")) && testsupport::write_file(tmp->filePath("config/autostart"), "not a folder"));
        Tfrm_base w;
        w.isloginrun->setChecked(on);
        w.delaytime->setText("9");
        const QString err = testsupport::stderr_of([&] { w.btn_ok->click(); });
        QCOMPARE(err.contains("当前设置需要管理员权限才能应用，请以管理员身份重新运行本程序"), blocked);
        QCOMPARE(column("isloginrun").toInt(), on ? 1 : 0);
        QCOMPARE(column("delaytime").toInt(), 9);
        QCOMPARE(QFileInfo::exists(entry), on && !blocked);
        if (on && !blocked) {
            const QString text = QString::fromUtf8(testsupport::read_file(entry));
            QVERIFY2(text.contains("[Desktop Entry]") && text.contains("\nExec=" + program() + "\n"), qPrintable(text));
        }
    }

    // An Exec line survives paths with blanks and quotes (the launcher unquotes them again).
    void autorunQuoting()
    {
        const QString odd = tmp->filePath("my apps/wh \"3\"/wordharvest");
        QVERIFY(autorun_set(odd, odd, true));
        const QString text = QString::fromUtf8(testsupport::read_file(autorun_entry(odd)));
        QVERIFY2(text.contains("Exec=\"" + tmp->filePath("my apps/wh \\\\\"3\\\\\"/wordharvest") + "\""),
                 qPrintable(text));
        QVERIFY(autorun_set(odd, odd, false));
        QVERIFY(!QFileInfo::exists(autorun_entry(odd)));
    }

    // The chosen font becomes the display font: settings file, hint font, sample.
    void displayFont()
    {
        Tfrm_base w;
        QVERIFY(w.fontlist->count() > 0);
        const int row = w.fontlist->count() - 1;
        const QString family = w.fontlist->item(row)->text();
        w.fontlist->setCurrentRow(row);
        QCOMPARE(w.fontsample->font().families().value(0), family);
        w.btn_ok->click();
        QCOMPARE(datafont, family);
        QCOMPARE(IniFile(rdataconfig.inipathname).readString("base", "datafont"), family);
        QCOMPARE(hintfont().families().value(0), family);
        // The next window opens in it, with the list on it.
        Tfrm_base again;
        QCOMPARE(again.fontlist->currentItem() ? again.fontlist->currentItem()->text() : QString(), family);
        QCOMPARE(again.font().families().value(0), family);
    }

    // A table without a row gets one on "确定".
    void emptyTableGetsRow()
    {
        exec("delete from base");
        Tfrm_base w;
        w.acceptlan->setPlainText("en");
        w.btn_ok->click();
        QCOMPARE(sql::scalar(DM->FConnbase(), "select count(*) from base").toInt(), 1);
        QCOMPARE(column("acceptlan").toString(), QString("en"));
        QCOMPARE(rdatabase.acceptlan, QString("en"));
    }
};

QTEST_MAIN(TstPzBase)
#include "tst_pz_base.moc"
