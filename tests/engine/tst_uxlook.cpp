// What the user reads and presses in the main window and its dialogs: the toolkit's own texts in
// Chinese, yes-or-no cells as marks, the harmless default of the backup window, and a word where
// a menu item cannot do what it names.
#include "core/dm.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "engine/articlelistmodel.h"
#include "engine/articlelists.h"
#include "engine/manadb.h"
#include "engine/msgbox_widgets.h"
#include "engine/work.h"
#include "support/testsupport.h"
#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>
#include <memory>

class TstUxLook : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    TDM *dm = nullptr;

    // The visible texts of a window's labels and buttons.
    static QStringList texts(QWidget *w)
    {
        QStringList out;
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                out << l->text();
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->isVisible() && !b->text().isEmpty())
                out << b->text();
        return out;
    }
    // Pixels of a cell's picture that differ from its background: something drawn in it.
    static int marked(const QImage &img)
    {
        if (img.width() < 6 || img.height() < 6)
            return -1;
        const QColor bg = img.pixelColor(2, 2);
        int n = 0;
        for (int y = 2; y < img.height() - 2; ++y)
            for (int x = 2; x < img.width() - 2; ++x) {
                const QColor c = img.pixelColor(x, y);
                n += qAbs(c.red() - bg.red()) + qAbs(c.green() - bg.green()) + qAbs(c.blue() - bg.blue()) > 90;
            }
        return n;
    }

private slots:
    void initTestCase()
    {
        install_translations();
        dm = new TDM(this);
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
        set_msg_attended(false);
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }
    void cleanupTestCase()
    {
        delete tmp;
        tmp = nullptr;
    }

    // Enter in 备份与恢复 makes a backup (a save dialog), never a restore that overwrites the
    // configuration; the dialog speaks Chinese like the rest of the program.
    void enterInBackupWindowBacksUpInChinese()
    {
        set_msg_attended(true);
        Tfrm_manadb w;
        w.init("backup");
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        int mode = -1;
        QStringList shown;
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            answerer.stop();
            mode = d->acceptMode();
            shown = texts(d);
            d->reject();
        });
        answerer.start();
        QWidget *f = QApplication::focusWidget();
        QTest::keyClick(f ? f : &w, Qt::Key_Return);
        QTRY_VERIFY(mode != -1);
        QCOMPARE(mode, int(QFileDialog::AcceptSave));
        QVERIFY2(shown.contains("取消"), qPrintable(shown.join('|')));
        for (const char *english : {"Cancel", "&Save", "Save", "Look in:", "File &name:", "Files of type:"})
            QVERIFY2(!shown.contains(english), qPrintable(shown.join('|')));
    }

    // Without a product site the menu items that open its pages say why nothing opens.
    void sitePagesWithoutSiteSaySo_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("帮助中心") << "帮助中心";
        QTest::newRow("使用手册") << "使用手册";
        QTest::newRow("更新日志") << "更新日志";
        QTest::newRow("QX网站") << "QX网站";
    }
    void sitePagesWithoutSiteSaySo()
    {
        QFETCH(QString, item);
        std::unique_ptr<TFrm_work> w(new TFrm_work(nullptr, {"wordharvest"}));
        w->Timer_timeout->stop();
        QAction *a = nullptr;
        for (QAction *m : w->menuBar()->actions())
            if (m->menu() && m->text() == "帮助")
                for (QAction *sub : m->menu()->actions())
                    if (sub->text() == item)
                        a = sub;
        QVERIFY(a);
        const QString out = testsupport::stderr_of([&] { a->trigger(); });
        QCOMPARE(out.trimmed(), "未设置产品网站（设置文件[product] site），无法打开“" + item + "”。");
    }

    // Yes-or-no columns show a mark for yes and nothing for no, never the toolkit's English
    // words; the unpublished list's 敏感 column likewise.
    void yesNoCellsShowMarks()
    {
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(planid,title,actionflag,postflag,chkflag) values "
                                           "(3,'否',0,0,0),(3,'是',0,1,1),(3,'敏',0,0,1)"));
        std::unique_ptr<TFrm_work> w(new TFrm_work(nullptr, {"wordharvest"}));
        w->Timer_timeout->stop();
        w->resize(900, 600);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->openworkquery("3");
        QTest::qWait(400);
        auto cell = [&w](const QString &title, const char *field) {
            int row = -1;
            for (int r = 0; r < DM->FQwork->rowCount(); ++r)
                if (DM->FQwork->record(r).value("title").toString() == title)
                    row = r;
            const QModelIndex i = DM->FQwork->index(row, DM->FQwork->record().indexOf(field));
            const QRect r = w->D_list->visualRect(i);
            return r.isEmpty() ? QImage() : w->D_list->viewport()->grab(r).toImage();
        };
        w->D_list->clearSelection();
        w->D_list->setCurrentIndex(QModelIndex());
        QTest::qWait(400);
        // The grid lists unprocessed articles: 处理 is always no there.
        for (const char *field : {"postflag", "chkflag", "actionflag"})
            QVERIFY2(marked(cell("否", field)) == 0, field);
        for (const char *field : {"postflag", "chkflag"})
            QVERIFY2(marked(cell("是", field)) > 0, field);

        TFrm_list list;
        list.show();
        QTRY_VERIFY(list.model()->rowCount() == 2);
        const int col = [&] {
            for (int c = 0; c < list.model()->columnCount(); ++c)
                if (list.model()->headerData(c, Qt::Horizontal).toString() == "敏感")
                    return c;
            return -1;
        }();
        QVERIFY(col >= 0);
        QStringList marks;
        for (int r = 0; r < 2; ++r)
            marks << list.model()->index(r, col).data().toString();
        QCOMPARE(marks, QStringList({QString(QChar(0x2714)), QString()})); // newest first
        QCOMPARE(flag_mark(true), QString(QChar(0x2714)));
        QVERIFY(flag_mark(false).isEmpty());
    }
};

QTEST_MAIN(TstUxLook)
#include "tst_uxlook.moc"
