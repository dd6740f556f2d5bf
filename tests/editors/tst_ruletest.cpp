// The step tests of the collection rule editor against a loopback web site, pressed in the
// real editor window on a stored rule: the list steps with their log lines and colours, a
// multi-level list page, the data item, paging and cleanup tests through the test input window,
// stopping a test, and the regex test tool.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/logsink.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "editors/cj_zhengli.h"
#include "editors/pz_cj.h"
#include "editors/ruletest.h"
#include "editors/win_info.h"
#include "editors/win_regextool.h"
#include "editors/win_testin.h"
#include "engine/work/cleanup.h"
#include "peers/httpfixture.h"
#include "support/testsupport.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QPointer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>

namespace {

QString colourname(const QColor &c)
{
    static const QList<QPair<QString, QColor>> names = {
        {"black", QColor(0, 0, 0)},     {"maroon", QColor(128, 0, 0)}, {"green", QColor(0, 128, 0)},
        {"teal", QColor(0, 128, 128)},  {"blue", QColor(0, 0, 255)},   {"purple", QColor(128, 0, 128)},
        {"red", QColor(255, 0, 0)}};
    for (const auto &n : names)
        if (n.second == c)
            return n.first;
    return c.name();
}

// The log as "colour:text", one entry per non-empty line.
QStringList loglines()
{
    QStringList out;
    if (!Frm_info)
        return out;
    for (QTextBlock b = Frm_info->minfo->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty())
            continue;
        out << colourname(b.begin().fragment().charFormat().foreground().color()) + ":" + b.text();
    }
    return out;
}

// Whether want occurs in have in this order (other lines may lie between).
bool inorder(const QStringList &have, const QStringList &want, QString &missing)
{
    qsizetype at = 0;
    for (const QString &w : want) {
        const qsizetype i = have.indexOf(w, at);
        if (i < 0) {
            missing = w;
            return false;
        }
        at = i + 1;
    }
    return true;
}

peers::CannedPage page(const QByteArray &body)
{
    peers::CannedPage p;
    p.body = body;
    return p;
}

// Acts on the test input window as soon as a test shows it.
void oninput(const std::function<void(Tfrm_TestIn *)> &act)
{
    auto *t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        if (Frm_TestIn && Frm_TestIn->isVisible()) {
            t->stop();
            t->deleteLater();
            act(Frm_TestIn);
        }
    });
    t->start();
}

void paste(const QString &content)
{
    oninput([content](Tfrm_TestIn *w) {
        w->Mcontent->setPlainText(content);
        w->btn_Indo->click();
    });
}

const QString kSep = QString(71, '=');

} // namespace

class TstRuleTest : public QObject {
    Q_OBJECT
    peers::HttpFixture web;
    QTemporaryDir *tmp = nullptr;
    std::unique_ptr<TFrm_pz_cj> win;

    QSqlDatabase db() { return DM->FConnbase(); }
    // Columns of the stored rule, before the window opens on it (names from the tests' own texts).
    void rule(const QVariantHash &columns)
    {
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            QVERIFY(testsupport::exec_or_say(TDM::base_connection(),
                                             QStringLiteral("update rule_c set %1=:v where id=10").arg(it.key()),
                                             {{":v", it.value()}}));
    }
    void open()
    {
        rdatabase.reccj = 10;
        win = std::make_unique<TFrm_pz_cj>();
        win->setAttribute(Qt::WA_DeleteOnClose, false);
        win->show();
        QVERIFY(win->current());
    }
    template <class W> W *control(const QString &name)
    {
        W *w = win->findChild<W *>(name);
        if (w)
            front(w);
        return w;
    }
    // Brings the tab (and inner tab) holding w to the front, as the user clicks them.
    void front(QWidget *w)
    {
        for (QWidget *p = w; p && p != win.get(); p = p->parentWidget())
            if (QWidget *stack = p->parentWidget())
                if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                    tabs->setCurrentWidget(p);
    }
    // A click on the entry of a list.
    void pick(const QString &list, const QString &entry)
    {
        auto *l = control<QListWidget>(list);
        QVERIFY(l);
        const QList<QListWidgetItem *> found = l->findItems(entry, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(entry));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(found.first()).center());
        QCOMPARE(l->currentItem(), found.first());
    }
    void typeline(const QString &name, const QString &text)
    {
        auto *e = control<QLineEdit>(name);
        QVERIFY(e);
        e->selectAll();
        // Typed through the input method, as Chinese text is.
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(e, &typed);
        QCOMPARE(e->text(), text);
    }
    void typememo(const QString &name, const QString &text)
    {
        auto *m = control<QPlainTextEdit>(name);
        QVERIFY(m);
        m->selectAll();
        m->insertPlainText(text);
    }
    // Presses a test button of the window; the test runs to its end inside the click.
    void run(const QString &button)
    {
        auto *b = control<QAbstractButton>(button);
        QVERIFY2(b && b->isEnabled(), qPrintable(button));
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(!workflag);
    }
    QString shown(const QString &name)
    {
        if (auto *m = win->findChild<QPlainTextEdit *>(name))
            return m->toPlainText();
        if (auto *e = win->findChild<QLineEdit *>(name))
            return e->text();
        return QString();
    }

private slots:
    void initTestCase()
    {
        new TDM(this);
        QVERIFY(web.start());
        web.setPage("/news/list.html",
                    page("<html><div>head</div><ul id=\"l\">"
                         "<li><a href=\"a1.html\">第一篇</a></li><li><a href=\"/b/a2.html\">第二篇</a></li>"
                         "</ul></html>"));
    }
    void init()
    {
        testinfo_close();
        trycount = 1;
        rdatabase = TRDATABASE();
        rdatabase.Trojancode.clear();
        rdatabase.istrimrule = false;
        workflag = false;
        stopflag = false;
        web.clearRequests();
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path()));
        QVERIFY(testsupport::exec_or_say(TDM::base_connection(),
                                         "insert into glist(g_id,g_name,g_type) values (1,'新闻','cj')", {}));
        QVERIFY(testsupport::exec_or_say(
            TDM::base_connection(),
            "insert into rule_c(id,name,g_id,urlattr,userparaname) values (10,'甲',1,'href',:items)",
            {{":items", "标题\r\n正文\r\n缩略图\r\n文章网址\r\n作者"}}));
        // Every item but the address belongs to the one collection page.
        rule({{"pagesname", "正文页"}, {"pagesitem", "<@正文页@>标题\r\n正文\r\n缩略图\r\n作者<@/正文页@>"}});
    }
    void cleanup()
    {
        testinfo_close();
        if (Frm_test)
            delete Frm_test;
        win.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    // The main list up to steps 2, 3 and 4: what each logs, in which colour, and where it stops.
    void listSteps_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("urllist");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("urlfile");
        QTest::addColumn<QStringList>("want");
        QTest::addColumn<QStringList>("absent");
        const QString fx = "<li><a href=\"<%fileid%>\"><%title%></a></li>";
        QTest::newRow("step 2: list URL, source, area")
            << "TB2_1" << "{url}/news/list.html" << "<ul id=\"l\"><%content%></ul>" << ""
            << QStringList{"blue:>>列表网址：", "black:{url}/news/list.html", "green:" + kSep, "maroon:列表网页源文件：",
                           "teal:>>列表区域规则分析完成。", "green:" + QString(71, '-'),
                           "blue:>>列表区域（<%content%>）：",
                           "black:<li><a href=\"a1.html\">第一篇</a></li><li><a href=\"/b/a2.html\">第二篇</a></li>",
                           "green:" + kSep}
            << QStringList{"blue:>>列表分析结果："};
        QTest::newRow("step 3: no area rule, items from 0")
            << "TB3_1" << "{url}/news/list.html" << "" << ""
            << QStringList{"purple:>>警告：未设置列表区域规则！", "blue:>>列表分析结果：", "blue:0.",
                           "teal:文章地址（<%fileid%>）：", "black:a1.html", "teal:文章标题（<%title%>）：",
                           "black:第一篇", "blue:1.", "black:/b/a2.html", "green:" + kSep}
            << QStringList{"blue:>>文章网址合成：", "blue:2."};
        QTest::newRow("step 4: blank composition composes the addresses")
            << "TB4_1" << "{url}/news/list.html" << "" << ""
            << QStringList{"blue:>>文章网址合成：", "black:{url}/news/a1.html", "black:{url}/b/a2.html"}
            << QStringList{"purple:>>警告：无有效文章网址合成规则"};
        QTest::newRow("step 4: tag in capitals composes nothing")
            << "TB4_1" << "{url}/news/list.html" << "" << "<%FILEID%>"
            << QStringList{"blue:>>列表分析结果：", "purple:>>警告：无有效文章网址合成规则"}
            << QStringList{"blue:>>文章网址合成："};
        // The box keeps no blank line before the first address: a box of blanks is no address.
        QTest::newRow("blank list URL box fetches nothing")
            << "TB4_1" << " \r\n " << "" << ""
            << QStringList{"red:>>错误：未取得有效的列表网址，请检查规则设置！"} << QStringList{"blue:>>列表网址："};
        Q_UNUSED(fx);
    }
    void listSteps()
    {
        QFETCH(QString, button);
        QFETCH(QString, urllist);
        QFETCH(QString, area);
        QFETCH(QString, urlfile);
        QFETCH(QStringList, want);
        QFETCH(QStringList, absent);
        const QString base = web.url();
        rule({{"RLlist", area}, {"RLlisttitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"}, {"Urlfile", urlfile}});
        open();
        typememo("DBMUrllist", QString(urllist).replace("{url}", base).replace("\r\n", "\n"));
        run(button);
        const QStringList log = loglines();
        QString missing;
        QVERIFY2(inorder(log, want.replaceInStrings("{url}", base), missing), qPrintable(missing + "\n" + log.join('\n')));
        for (const QString &a : absent)
            QVERIFY2(!log.contains(a), qPrintable(a));
        if (urllist.trimmed().isEmpty())
            QCOMPARE(web.requests().size(), 0);
        // The first composed address is the rule's new test URL.
        if (button == "TB4_1" && urlfile.isEmpty() && !urllist.trimmed().isEmpty())
            QCOMPARE(win->record().testurl, base + "/news/a1.html");
    }

    // Failed fetches are retried trycount times with notices in the work log; a page holding
    // the hijack signature is fetched six times in all and then used as it came.
    void listFetch_data()
    {
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("failfirst"); // requests answered 503 before the page
        QTest::addColumn<QString>("trojan");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("notices");
        QTest::addColumn<QStringList>("want");
        QTest::newRow("unreachable, three tries")
            << 3 << 100 << "" << 3 << 2
            << QStringList{"red:>>错误：访问列表网址失败！", "red:>>错误：未采集到列表网页！"};
        QTest::newRow("second try succeeds") << 3 << 1 << "" << 2 << 1 << QStringList{"maroon:列表网页源文件："};
        QTest::newRow("hijacked page") << 1 << 0 << "EVIL-sign" << 6 << 0
                                       << QStringList{"maroon:列表网页源文件：", "teal:>>列表区域规则分析完成。"};
    }
    void listFetch()
    {
        QFETCH(int, tries);
        QFETCH(int, failfirst);
        QFETCH(QString, trojan);
        QFETCH(int, requests);
        QFETCH(int, notices);
        QFETCH(QStringList, want);
        auto served = std::make_shared<std::atomic<int>>(0);
        web.setHandler("/fetch/list.html", [served, failfirst](const peers::RecordedRequest &) {
            peers::CannedPage p = page("<ul><li><a href=\"x.html\">x</a></li></ul><!-- evil-SIGN -->");
            if ((*served)++ < failfirst)
                p.drop = true;
            return p;
        });
        trycount = tries;
        rdatabase.Trojancode = trojan;
        loginfo.clear();
        rule({{"Urllist", web.url("/fetch/list.html")}, {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"}});
        open();
        run("TB2_1");
        QCOMPARE(web.requestsTo("/fetch/list.html").size(), requests);
        QCOMPARE(loginfo.count("状态：访问网页失败，尝试重新访问"), notices);
        QString missing;
        QVERIFY2(inorder(loglines(), want, missing), qPrintable(missing));
    }

    // A rule that keeps its cookies in step gets the page's new cookies back into its row.
    void cookieWriteBack()
    {
        peers::CannedPage p = page("<a href=\"x.html\">x</a>");
        p.headers = {{"Set-Cookie", "sid=abc123; Path=/"}};
        web.setPage("/c/list.html", p);
        rule({{"Urllist", web.url("/c/list.html")},
              {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"},
              {"configs", "{\"syncookies\":true}"},
              {"lgcookies", "old=1"}});
        open();
        run("TB2_1");
        // The cookie box on the access tab shows them.
        QVERIFY2(shown("lgcookies").contains("sid=abc123"), qPrintable(shown("lgcookies")));
    }

    // A multi-level list page: sort 0 with num 2 shows the last two of five matches, the fifth
    // first, numbered from 1; the test ends at the step of the chosen level, else follows the
    // last match walked down to the next level.
    void multiLevel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("want");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("area of level 0")
            << "btn_TestMrange" << 0 << QStringList{"blue:>>开始测试列表页面[栏目]", "blue:>>列表区域（<%content%>）："}
            << QStringList{"blue:1."};
        QTest::newRow("analysis of level 0")
            << "btn_TestMlistfx" << 0
            << QStringList{"blue:>>列表分析结果：", "blue:1.", "black:c5.html", "blue:2.", "black:c4.html"}
            << QStringList{"blue:3.", "blue:>>下级网址合成："};
        QTest::newRow("down to level 1")
            << "btn_TestMlisturl" << 1
            << QStringList{"blue:>>下级网址合成：", "black:{url}/m/c5.html", "black:{url}/m/c4.html",
                           "blue:>>开始测试列表页面[子页]", "black:{url}/m/c4.html", "blue:1.", "black:{url}/m/c4-1.html"}
            << QStringList{"blue:>>开始测试列表页面[栏目]x"};
    }
    void multiLevel()
    {
        QFETCH(QString, button);
        QFETCH(int, selected);
        QFETCH(QStringList, want);
        QFETCH(QStringList, absent);
        QByteArray l0 = "<ul>";
        for (int i = 1; i <= 5; ++i)
            l0 += QStringLiteral("<a href=\"c%1.html\">栏%1</a>").arg(i).toUtf8();
        web.setPage("/m/c.html", page(l0 + "</ul>"));
        web.setPage("/m/c4.html", page("<a href=\"c4-1.html\">文一</a>"));
        web.setPage("/m/list.html", page("<a href=\"c.html\">总</a>"));
        const QString mlist = "[{\"name\":\"栏目\",\"sort\":0,\"num\":2,\"range\":\"<ul><%content%></ul>\","
                    "\"fx\":\"<a href=\\\"<%fileid%>\\\"><%title%></a>\",\"url\":\"\"},"
                    "{\"name\":\"子页\",\"sort\":1,\"num\":0,\"range\":\"\",\"fx\":\"<a href=\\\"<%fileid%>\\\">"
                    "<%title%></a>\",\"url\":\"\"}]";
        rule({{"Urllist", web.url("/m/list.html")},
              {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"},
              {"configs", QString::fromUtf8(QJsonDocument(QJsonObject{{"mlistpages", mlist}}).toJson(QJsonDocument::Compact))}});
        open();
        pick("Llistpages", selected ? "子页" : "栏目");
        auto *list = control<QListWidget>("Llistpages");
        QCOMPARE(list->count(), 2);
        win->Btn_do->setEnabled(false);
        run(button);
        QVERIFY(win->Btn_do->isEnabled());
        const QStringList log = loglines();
        QString missing;
        QVERIFY2(inorder(log, want.replaceInStrings("{url}", web.url()), missing),
                 qPrintable(missing + "\n" + log.join('\n')));
        for (const QString &a : absent)
            QVERIFY(!log.contains(a));
        // Without a chosen list page the button does nothing.
        testinfo_close();
        list->setCurrentRow(-1);
        web.clearRequests();
        run(button);
        QCOMPARE(web.requests().size(), 0);
    }

    // A pasted rule may hold hundreds or thousands of list levels: the test of the last one
    // follows the chain down through all of them, on a small stack, to its page.
    void thousandsOfLevels()
    {
        const int levels = 600;
        web.setPage("/deep/list.html", page("<a href=\"p.html\">x</a>"));
        web.setPage("/deep/p.html", page("<a href=\"p.html\">x</a>"));
        const QString level = "{\"name\":\"%1\",\"fx\":\"<a href=\\\"<%fileid%>\\\"><%title%></a>\"}";
        QStringList array(levels - 1, level.arg("层"));
        array << level.arg("底");
        rule({{"Urllist", web.url("/deep/list.html")},
              {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"},
              {"configs", QString::fromUtf8(QJsonDocument(QJsonObject{{"mlistpages", "[" + array.join(',') + "]"}})
                                                .toJson(QJsonDocument::Compact))}});
        open();
        control<QListWidget>("Llistpages")->scrollToBottom();
        pick("Llistpages", "底");
        {
            testsupport::StackLimit small(512 * 1024);
            run("btn_TestMlisturl");
        }
        QCOMPARE(web.requestsTo("/deep/p.html").size(), levels);
        QVERIFY(loglines().contains("blue:>>开始测试列表页面[底]"));
    }

    // A page from the web never makes a test read a file of this machine: a drive path found in
    // its links is taken relative to the page, as the engine takes it, in the main list's
    // composition as in a multi-level list page's.
    void webPageNeverOpensALocalFile_data()
    {
        QTest::addColumn<QString>("found"); // the page that carries the drive path
        QTest::newRow("main list") << "list";
        QTest::newRow("multi-level list page") << "level";
    }
    void webPageNeverOpensALocalFile()
    {
        QFETCH(QString, found);
        // A file of this machine under the drive path (where drive paths are no drives, one
        // below the working folder).
        QTemporaryDir here;
        QVERIFY(QDir(here.path()).mkpath("C:"));
        QVERIFY(testsupport::write_file(here.filePath("C:/secret.html"), "<a href=\"leak.html\">SECRET</a>"));
        const QString wasdir = QDir::currentPath();
        QDir::setCurrent(here.path());
        const auto back = qScopeGuard([wasdir] { QDir::setCurrent(wasdir); });
        const QByteArray drive = "<a href=\"C:/secret.html\">s</a>";
        web.setPage("/loc/list.html", page(found == "list" ? drive : QByteArray("<a href=\"c.html\">c</a>")));
        web.setPage("/loc/c.html", page(drive));
        const QString level = "{\"name\":\"%1\",\"sort\":1,\"num\":0,\"range\":\"\",\"fx\":\"<a href=\\\"<%fileid%>\\\">"
                              "<%title%></a>\",\"url\":\"\"}";
        const QString mlist = "[" + level.arg("一") + "," + level.arg("二") + "]";
        rule({{"Urllist", web.url("/loc/list.html")},
              {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"},
              {"configs", QString::fromUtf8(QJsonDocument(QJsonObject{{"mlistpages", mlist}}).toJson(QJsonDocument::Compact))}});
        open();
        pick("Llistpages", "二");
        run("btn_TestMlisturl");
        const QString log = loglines().join('\n');
        QVERIFY2(!log.contains("SECRET") && !log.contains("leak.html"), qPrintable(log));
        // The path was asked of the web site instead.
        bool asked = false;
        for (const auto &r : web.requests())
            asked = asked || r.path().endsWith("/C:/secret.html");
        QVERIFY2(asked, qPrintable(log));
    }

    // The data item test on a pasted source, with the options as they stand on screen.
    void dataItem_data()
    {
        QTest::addColumn<bool>("global");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<int>("group"); // pre-cleanup entry, -1 none
        QTest::addColumn<int>("cut");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("want");
        const QString two = "<p>  甲 </p><p>\r\n乙 \t</p>";
        QTest::newRow("first match") << false << false << -1 << 0 << two
                                     << QStringList{"blue:>>“作者”数据项分析结果：", "black:  甲 "};
        QTest::newRow("all, trimmed") << true << true << -1 << 0 << two
                                      << QStringList{"blue:>>“作者”数据项分析结果：", "black:甲#-0-#乙"};
        QTest::newRow("cleanup group and cut")
            << true << true << 1 << 3 << two
            << QStringList{"black:甲#-0-#乙", "blue:>>“作者”数据项前置整理结果：", "black:丙#-0-#乙",
                           "blue:>>“作者”数据项截取值：", "black:丙#-"};
        // The cut counts characters as the engine does: one beyond the BMP is never halved.
        QTest::newRow("cut keeps whole characters")
            << false << false << -1 << 3 << "<p>\U0001F600\U00020BB7字尾</p>"
            << QStringList{"blue:>>“作者”数据项截取值：", "black:\U0001F600\U00020BB7字"};
    }
    void dataItem()
    {
        QFETCH(bool, global);
        QFETCH(bool, trim);
        QFETCH(int, group);
        QFETCH(int, cut);
        QFETCH(QString, source);
        QFETCH(QStringList, want);
        rule({{"zhengliname", "清理"}, {"zhengliitem", "<@清理@><%~%>甲<%=%>丙<%~%><@/清理@>"}});
        open();
        pick("userparalist", "作者");
        typeline("itemname", " 作者 ");
        typememo("itemrule", "<p><%content%></p>");
        for (const auto &[name, on] : {std::pair{"itemglobal", global}, std::pair{"itemtrim", trim}}) {
            auto *box = control<QCheckBox>(name);
            QVERIFY(box && box->isEnabled());
            if (box->isChecked() != on)
                QTest::mouseClick(box, Qt::LeftButton);
            QCOMPARE(box->isChecked(), on);
        }
        auto *len = control<QSpinBox>("itemlen");
        len->selectAll();
        QTest::keyClicks(len, QString::number(cut));
        QCOMPARE(len->value(), cut);
        auto *glz = control<QComboBox>("itemglz");
        glz->setCurrentIndex(group < 0 ? -1 : glz->findText("清理"));
        QVERIFY(group < 0 || glz->currentText() == "清理");
        paste(source);
        run("TB5_1");
        QString missing;
        const QStringList log = loglines();
        QVERIFY2(inorder(log, want, missing), qPrintable(missing + "\n" + log.join('\n')));
    }

    // Relative addresses in a data item are completed against the page's address with the
    // attribute names on screen, as the published article will have them: a picture's src added
    // to the names is completed too.  Without a page address nothing is completed.
    void dataItemCompletesAddresses_data()
    {
        QTest::addColumn<QString>("testurl");
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("want");
        QTest::newRow("href and src") << "http://h/a/b/page.html" << "href\nsrc"
                                      << "<img src=\"http://h/a/img/x.jpg\"><a href=\"http://h/y.html\">y</a>";
        QTest::newRow("href only") << "http://h/a/b/page.html" << "href"
                                   << "<img src=\"../img/x.jpg\"><a href=\"http://h/y.html\">y</a>";
        QTest::newRow("no page address") << "" << "href\nsrc" << "";
    }
    void dataItemCompletesAddresses()
    {
        QFETCH(QString, testurl);
        QFETCH(QString, attributes);
        QFETCH(QString, want);
        rule({{"testurl", testurl}, {"urlattr", "href"}});
        open();
        typememo("urlattr", attributes);
        pick("userparalist", "作者");
        typememo("itemrule", "<div><%content%></div>");
        paste("<div><img src=\"../img/x.jpg\"><a href=\"/y.html\">y</a></div>");
        run("TB5_1");
        const QStringList log = loglines();
        const qsizetype at = log.indexOf("blue:>>“作者”数据项修正结果：");
        if (want.isEmpty()) {
            QVERIFY2(at < 0, qPrintable(log.join('\n')));
            return;
        }
        QVERIFY2(at >= 0 && at + 1 < log.size(), qPrintable(log.join('\n')));
        QCOMPARE(log[at + 1], "black:" + want);
    }

    // The input window fetches with the rule's settings when Enter is pressed in its URL bar;
    // the fetched address becomes the rule's test URL and reaches the row at the next opening.
    void inputFetch()
    {
        web.setPage("/item.html", page("<p>远端</p>"));
        rule({{"testurl", web.url("/old.html")}});
        open();
        pick("userparalist", "作者");
        typememo("itemrule", "<p><%content%></p>");
        QString prefilled;
        oninput([&](Tfrm_TestIn *w) {
            prefilled = w->mlink->text();
            w->mlink->setText(web.url("/item.html"));
            QTest::keyClick(w->mlink, Qt::Key_Return);
            w->btn_Indo->click();
        });
        run("TB5_1");
        QCOMPARE(prefilled, web.url("/old.html"));
        QVERIFY(loglines().contains("black:远端"));
        QCOMPARE(win->record().testurl, web.url("/item.html"));
        // Cancelled: nothing logged, the job over, the new test URL stored in the row.
        oninput([](Tfrm_TestIn *w) { w->btn_incancel->click(); });
        run("TB5_1");
        QCOMPARE(win->value("testurl").toString(), web.url("/item.html"));
        QVERIFY(stopflag);
    }

    // The input window's fetch sends the rule's cookies to a page of the rule's list site only:
    // a test address on another host gets none of them.
    void inputFetchCookiesStayWithTheListSite_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("cookie");
        QTest::newRow("the list host") << "127.0.0.1" << QByteArray("sid=1");
        QTest::newRow("another host") << "localhost" << QByteArray();
    }
    void inputFetchCookiesStayWithTheListSite()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, cookie);
        web.setPage("/ck/item.html", page("<p>远端</p>"));
        web.clearRequests();
        rule({{"lgcookies", "sid=1;"}, {"Urllist", web.url("/ck/list.html")}});
        open();
        pick("userparalist", "作者");
        typememo("itemrule", "<p><%content%></p>");
        const QString address = "http://" + host + ":" + QString::number(web.port()) + "/ck/item.html";
        oninput([&](Tfrm_TestIn *w) {
            w->mlink->setText(address);
            QTest::keyClick(w->mlink, Qt::Key_Return);
            w->btn_Indo->click();
        });
        run("TB5_1");
        QVERIFY(loglines().contains("black:远端"));
        const auto seen = web.requestsTo("/ck/item.html");
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().header("Cookie"), cookie);
    }

    // The test of a lower list level fetches its page with the rule's cookies only when the page
    // lies on the rule's list site; the list page itself always gets them.
    void lowerListCookiesStayWithTheListSite_data() { inputFetchCookiesStayWithTheListSite_data(); }
    void lowerListCookiesStayWithTheListSite()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, cookie);
        const QString sub = "http://" + host + ":" + QString::number(web.port()) + "/ck/sub.html";
        web.setPage("/ck/list.html", page("<a href=\"" + sub.toUtf8() + "\">总</a>"));
        web.setPage("/ck/sub.html", page("<ul><a href=\"s1.html\">文一</a></ul>"));
        web.clearRequests();
        const QString mlist = "[{\"name\":\"栏目\",\"sort\":0,\"num\":0,\"range\":\"<ul><%content%></ul>\","
                              "\"fx\":\"<a href=\\\"<%fileid%>\\\"><%title%></a>\",\"url\":\"\"}]";
        rule({{"lgcookies", "sid=1;"},
              {"Urllist", web.url("/ck/list.html")},
              {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"},
              {"configs", QString::fromUtf8(QJsonDocument(QJsonObject{{"mlistpages", mlist}}).toJson(QJsonDocument::Compact))}});
        open();
        pick("Llistpages", "栏目");
        run("btn_TestMrange");
        QVERIFY2(loglines().contains("blue:>>开始测试列表页面[栏目]"), qPrintable(loglines().join('\n')));
        const auto lists = web.requestsTo("/ck/list.html"), subs = web.requestsTo("/ck/sub.html");
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first().header("Cookie"), QByteArray("sid=1"));
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs.first().header("Cookie"), cookie);
    }

    // Paging tests: collection mode from area to composed addresses, logic mode's preview, and
    // the refusals of the counter fields.
    void paging_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("want");
        QTest::addColumn<QString>("message");
        const QString src = "<div id=\"pages\"><a href=\"p2.html\">2</a><a href=\"p3.html\">3</a></div>";
        QTest::newRow("collection mode")
            << "TB10_1" << "1" << src
            << QStringList{"blue:>>分页区域（<%content%>）：", "blue:>>分页地址（<%fileid%>）：", "black:p2.html",
                           "black:p3.html", "blue:>>分页网址合成结果：", "black:http://h/p2.html",
                           "black:http://h/p3.html"}
            << "";
        QTest::newRow("logic mode preview")
            << "TB7_1" << "1" << "http://x/list_42.html"
            << QStringList{"blue:>>网址分解分页地址（<%fileid%>）：", "black:42", "blue:>>分页网址合成结果部分预览：",
                           "black:http://x/list_42_1.html", "black:http://x/list_42_2.html",
                           "black:http://x/list_42_3.html"}
            << "";
        QTest::newRow("start not a number") << "TB7_1" << "a" << "http://x/list_42.html" << QStringList{}
                                            << "分页增量起始编号必须为数字";
        QTest::newRow("next page composed")
            << "TB12_1" << "1" << "<a class=\"next\" href=\"p2.html\">下一页</a>"
            << QStringList{"blue:>>“正文页”的下级页面网址分析结果", "teal:fileid：", "black:p2.html",
                           "blue:>>“正文页”的下级页面网址合成结果：", "black:/doc/p2.html?x=p2.html"}
            << "";
        QTest::newRow("next page, no match")
            << "TB12_1" << "1" << "<a href=\"p2.html\">2</a>"
            << QStringList{"blue:>>“正文页”的下级页面网址分析结果", "black:无数据", "green:" + kSep} << "";
    }
    void paging()
    {
        QFETCH(QString, button);
        QFETCH(QString, start);
        QFETCH(QString, input);
        QFETCH(QStringList, want);
        QFETCH(QString, message);
        rule({{"spfrompage", "正文页"},
              {"RLpage", "<div id=\"pages\"><%content%></div>"},
                   {"RLpageurl", "href=\"<%fileid%>\""},
                   {"URLpage", "http://h/<%fileid%>"},
                   {"subpageRL2", "http://x/list_<%fileid%>.html"},
                   {"subpageurl2", " http://x/list_<%fileid%>_<%step%>.html "},
                   {"subpagestart", start},
                   {"subpageend", "3"},
              {"subpagestep", "1"}});
        open();
        pick("Lpages", "正文页");
        typeline("pagesname", "正文页 ");
        typememo("pagesrule", "<a class=\"next\" href=\"<%fileid%>\">");
        typeline("pagesurl", "/doc/<%FILEID%>?x=<%fileid%>");
        paste(input);
        const QString err = testsupport::stderr_of([&] { run(button); });
        QVERIFY(!workflag);
        QString missing;
        const QStringList log = loglines();
        QVERIFY2(inorder(log, want, missing), qPrintable(missing + "\n" + log.join('\n')));
        if (!message.isEmpty())
            QVERIFY2(err.contains(message), qPrintable(err));
        if (button == "TB7_1" && message.isEmpty())
            QVERIFY(!log.join('\n').contains("list_42_4"));
        if (want.contains("black:无数据"))
            QVERIFY(!log.join('\n').contains("合成结果"));
    }


    // A list page of hundreds of thousands of lines: the log window answers while the source is
    // written into it (it is seen there in part), the source and the area are written whole when
    // the window is left open, and closing it while the source is written stops the test at once.
    void hugePageKeepsTheLogAnswering_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("close");
        QTest::newRow("left open: source and area whole") << 400000 << false;
        QTest::newRow("closed while the source is written") << 100000 << true;
    }
    void hugePageKeepsTheLogAnswering()
    {
        QFETCH(int, lines);
        QFETCH(bool, close);
        QByteArray body;
        for (int i = 1; i <= lines; ++i)
            body += "<i>" + QByteArray::number(i) + "</i>\n";
        web.setPage("/huge/list.html", page(body));
        rule({{"Urllist", web.url("/huge/list.html")}, {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"}});
        open();
        bool partly = false;
        QTimer t;
        t.setInterval(0);
        connect(&t, &QTimer::timeout, [&] {
            const int blocks = Frm_info ? Frm_info->minfo->document()->blockCount() : 0;
            if (blocks > 10 && blocks < lines) {
                partly = true;
                if (close) {
                    t.stop();
                    Frm_info->close();
                }
            }
        });
        t.start();
        run("TB2_1");
        t.stop();
        QVERIFY(partly);
        if (close) {
            // No further line, no new window.
            QVERIFY(!Frm_info);
            QVERIFY(stopflag);
            return;
        }
        const QByteArray last = "<i>" + QByteArray::number(lines) + "</i>";
        int seen = 0;
        bool area = false;
        for (QTextBlock b = Frm_info->minfo->document()->begin(); b.isValid(); b = b.next()) {
            seen += b.text() == QLatin1String(last);
            area = area || b.text() == ">>列表区域（<%content%>）：";
        }
        QVERIFY(area);
        QCOMPARE(seen, 2);
    }


    // Escape ends the log window as 确定 and the close box do: it is freed, not kept hidden, and
    // the next test makes a new one.
    void escapeFreesTheLog()
    {
        rule({{"Urllist", ""}});
        open();
        run("TB2_1");
        QPointer<TFrm_info> w = Frm_info;
        QVERIFY(w && w->isVisible());
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!Frm_info);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        run("TB2_1");
        QVERIFY(Frm_info && Frm_info->isVisible());
    }

    // Closing the log window in the middle of a list test stops it: no further fetch, no new window.
    void stopByClosingLog()
    {
        web.setHandler("/slow/list.html", [](const peers::RecordedRequest &) {
            QThread::msleep(150);
            return page("<a href=\"x.html\">x</a> SIGN");
        });
        rdatabase.Trojancode = "sign";
        rule({{"Urllist", web.url("/slow/list.html")}, {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"}});
        open();
        bool closed = false;
        QTimer t;
        t.setInterval(5);
        connect(&t, &QTimer::timeout, [&] {
            // Closed once the first page has come in and the rounds go on.
            if (Frm_info && Frm_info->isVisible() && !web.requestsTo("/slow/list.html").isEmpty()) {
                closed = true;
                t.stop();
                Frm_info->btn_do->click();
            }
        });
        t.start();
        run("TB2_1");
        QVERIFY(closed);
        QVERIFY(!Frm_info);
        QVERIFY(stopflag);
        QVERIFY(web.requestsTo("/slow/list.html").size() < 6);
        // Outside a test no window is made; the next test makes a new one.
        addtestinfo("x", logcolor::black);
        QVERIFY(!Frm_info);
        rdatabase.Trojancode.clear();
        run("TB2_1");
        QVERIFY(Frm_info && Frm_info->isVisible());
        QVERIFY(loglines().contains("blue:>>列表网址："));
    }

    // The cleanup group test applies the grid as it stands; an empty find refuses.
    void cleanupGroup_data()
    {
        QTest::addColumn<QStringList>("finds");
        QTest::addColumn<QString>("want");
        QTest::addColumn<QString>("message");
        QTest::newRow("two rows") << QStringList{"<%blank%>", "旧"} << "black:新文字" << "";
        QTest::newRow("empty find") << QStringList{"旧", ""} << "" << "规则不能为空，请修改第2条替换规则";
    }
    void cleanupGroup()
    {
        QFETCH(QStringList, finds);
        QFETCH(QString, want);
        QFETCH(QString, message);
        QString body = "<%~%>";
        for (int r = 0; r < finds.size(); ++r)
            body += finds.at(r) + "<%=%>" + (r == 0 ? "" : "新") + "<%~%>";
        rule({{"zhengliname", "组一"}, {"zhengliitem", "<@组一@>" + body + "<@/组一@>"}});
        open();
        pick("Lzlnames", "组一");
        auto *grid = control<QTableWidget>("zlitems");
        QCOMPARE(grid->rowCount(), finds.size());
        if (message.isEmpty())
            paste("旧 \u3000文字");
        const QString err = testsupport::stderr_of([&] { run("TB13_1"); });
        if (!message.isEmpty()) {
            QVERIFY2(err.contains(message), qPrintable(err));
            QCOMPARE(grid->currentRow(), 1);
            QVERIFY(!Frm_TestIn);
            return;
        }
        QString missing;
        QVERIFY2(inorder(loglines(), {"blue:>>“组一”整理结果：", want}, missing), qPrintable(loglines().join('\n')));
    }


    // The group test gives what the engine gives with the group the grid stores: a row that
    // repeats an earlier one (case of A-Z aside) is stored once, so it is applied once.
    void cleanupGroupAsStored()
    {
        rule({{"zhengliname", "组二"},
              {"zhengliitem", "<@组二@><%~%>ab<%=%>abc<%~%>AB<%=%>abc<%~%>x<%=%>y<%~%><@/组二@>"}});
        open();
        pick("Lzlnames", "组二");
        auto *grid = control<QTableWidget>("zlitems");
        QCOMPARE(grid->rowCount(), 3);
        paste("ab x");
        run("TB13_1");
        const QStringList log = loglines();
        const qsizetype at = log.indexOf("blue:>>“组二”整理结果：");
        QVERIFY2(at >= 0 && at + 1 < log.size(), qPrintable(log.join('\n')));
        auto *save = control<QPushButton>("btn_zlsave");
        save->setEnabled(true);
        save->click();
        QString engine;
        applyzl2(win->value("zhengliitem").toString(), "ab x", "组二", engine);
        QCOMPARE(engine, "abc y");
        QCOMPARE(log.at(at + 1), "black:" + engine);
    }

    // Closing the test input window while its 采集源代码 fetch is under way (by 取消, 测试 or
    // the close box) ends the fetch and the test: the window goes, the flags are cleared, and
    // only 测试 hands back what the content pane held when it was pressed.
    void inputClosedMidFetch_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("logged");
        QTest::newRow("取消") << "cancel" << false;
        QTest::newRow("测试") << "ok" << true;
        QTest::newRow("close box") << "close" << false;
    }
    void inputClosedMidFetch()
    {
        QFETCH(QString, how);
        QFETCH(bool, logged);
        web.setHandler("/slowitem.html", [](const peers::RecordedRequest &) {
            QThread::msleep(1500);
            return page("<p>远端</p>");
        });
        open();
        pick("userparalist", "作者");
        typememo("itemrule", "<p><%content%></p>");
        QPointer<Tfrm_TestIn> shown;
        oninput([&](Tfrm_TestIn *w) {
            shown = w;
            w->Mcontent->setPlainText("<p>贴入</p>");
            w->mlink->setText(web.url("/slowitem.html"));
            auto *t = new QTimer(w);
            t->setInterval(5);
            connect(t, &QTimer::timeout, w, [this, w, t, how] {
                if (web.requestsTo("/slowitem.html").isEmpty())
                    return;
                t->stop();
                if (how == "cancel")
                    w->btn_incancel->click();
                else if (how == "ok")
                    w->btn_Indo->click();
                else
                    w->close();
            });
            t->start();
            w->btn_get->click();
        });
        run("TB5_1");
        QVERIFY(!workflag);
        QVERIFY(stopflag);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shown);
        QVERIFY(!Frm_TestIn);
        const QStringList log = loglines();
        QCOMPARE(log.contains("black:贴入"), logged);
        QVERIFY(!log.contains("black:远端"));
    }

    // A second 测试 pressed while the tool is still matching or listing (it pumps messages)
    // does not mix a new listing into the one under way: the lists are those of one run.
    void regexToolPressedTwice()
    {
        open();
        run("btn_testtool");
        TFrm_test *w = Frm_test;
        QVERIFY(w);
        QString src;
        for (int i = 0; i < 20000; ++i)
            src += QStringLiteral("<a href=\"%1.html\">%1</a>").arg(i);
        w->memo3->setPlainText(src);
        w->memo2->setPlainText("<a href=\"<%fileid%>\"><%title%></a>");
        w->btn_test->click();
        const QString once1 = w->memo1->toPlainText(), once4 = w->memo4->toPlainText();
        QVERIFY(once1.contains("-----以下是第20000项匹配结果-----"));
        int presses = 0;
        QTimer again;
        again.setInterval(0);
        connect(&again, &QTimer::timeout, [&] {
            if (presses++ < 3)
                w->btn_test->click();
        });
        again.start();
        w->btn_test->click();
        again.stop();
        QVERIFY(presses > 0);
        QCOMPARE(w->memo1->toPlainText(), once1);
        QCOMPARE(w->memo4->toPlainText(), once4);
    }

    // Closing the rule editor while a list test waits for the network closes its log, which
    // stops the test: no further request, the flags cleared, and the window is freed only once
    // the test has left it (it was freed under the running test before).
    void editorClosedMidTest_data()
    {
        QTest::addColumn<int>("accessdelay"); // seconds waited before the fetch
        QTest::addColumn<int>("requests");
        QTest::newRow("while the page comes in") << 0 << 1;
        QTest::newRow("while waiting to fetch") << 3 << 0;
    }
    void editorClosedMidTest()
    {
        QFETCH(int, accessdelay);
        QFETCH(int, requests);
        web.setHandler("/slow2/list.html", [](const peers::RecordedRequest &) {
            QThread::msleep(700);
            return page("<a href=\"x.html\">x</a>");
        });
        trycount = 3;
        rule({{"Urllist", web.url("/slow2/list.html")},
              {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"},
              {"accessdelay", accessdelay}});
        rdatabase.reccj = 10;
        QPointer<TFrm_pz_cj> w = new TFrm_pz_cj();
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        w->show();
        bool inclick = false, freedinclick = false;
        connect(w, &QObject::destroyed, this, [&] { freedinclick = inclick; });
        // Closed once the test runs: while the page is on its way, or during the wait.
        QTimer t;
        t.setInterval(5);
        connect(&t, &QTimer::timeout, [&] {
            if (Frm_info && Frm_info->isVisible() && (accessdelay > 0 || !web.requestsTo("/slow2/list.html").isEmpty())) {
                t.stop();
                w->close();
            }
        });
        t.start();
        auto *b = w->findChild<QAbstractButton *>("TB3_1");
        QVERIFY(b);
        front(b);
        inclick = true;
        QTest::mouseClick(b, Qt::LeftButton);
        inclick = false;
        QVERIFY(!workflag);
        QVERIFY(stopflag);
        QVERIFY(!Frm_info);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        QVERIFY(!freedinclick);
        QCOMPARE(web.requestsTo("/slow2/list.html").size(), requests);
    }



    // A huge pasted source with a match on every few characters: the tool answers while it lists
    // the matches (they are seen in part), and closing it stops the listing; Escape closes it too.
    void regexToolHugeSource_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("close");
        QTest::newRow("no groups, left open") << "<b>x</b>" << false;
        QTest::newRow("no groups, closed") << "<b>x</b>" << true;
        QTest::newRow("groups, closed") << "<b><%title%></b>" << true;
    }
    void regexToolHugeSource()
    {
        QFETCH(QString, rule);
        QFETCH(bool, close);
        const int matches = 200000;
        open();
        run("btn_testtool");
        QPointer<TFrm_test> w = Frm_test;
        QVERIFY(w);
        w->memo3->setPlainText(QStringLiteral("<b>x</b>\n").repeated(matches));
        w->memo2->setPlainText(rule);
        // Each match takes four lines of its pane.
        bool partly = false;
        QTimer t;
        t.setInterval(0);
        connect(&t, &QTimer::timeout, [&] {
            const int blocks = w ? w->memo1->document()->blockCount() : 0;
            if (blocks > 10 && blocks < 4 * matches) {
                partly = true;
                if (close) {
                    t.stop();
                    QTest::keyClick(w, Qt::Key_Escape);
                }
            }
        });
        t.start();
        w->btn_test->click();
        t.stop();
        QVERIFY(partly);
        if (close) {
            QVERIFY(!Frm_test);
            QVERIFY(w->memo1->document()->blockCount() < 4 * matches);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!w);
            return;
        }
        QVERIFY(w->memo1->toPlainText().endsWith(QStringLiteral("-----以下是第%1项匹配结果-----\n\n<b>x</b>").arg(matches)));
        QVERIFY(w->results->isVisible());
    }

    // The regex test tool: groups numbered from 2, tags in capitals literal, blank input refused.
    void regexTool_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("memo1");
        QTest::addColumn<QString>("memo4");
        QTest::addColumn<QString>("message");
        const QString src = "<a href=\"1.html\">一</a><a href=\"2.html\">二</a>";
        QTest::newRow("all matches")
            << src << "<a href=\"<%fileid%>\"><%title%></a>" << true
            << "\n-----以下是第1项匹配结果-----\n\n<a href=\"1.html\">一</a>\n\n-----以下是第2项匹配结果-----\n\n"
               "<a href=\"2.html\">二</a>"
            << "\n-----以下是第1项匹配结果的第2项子匹配-----\n\n1.html\n\n-----以下是第1项匹配结果的第3项子匹配-----\n\n一"
               "\n\n-----以下是第2项匹配结果的第2项子匹配-----\n\n2.html\n\n-----以下是第2项匹配结果的第3项子匹配-----\n\n二"
            << "";
        QTest::newRow("first only, var")
            << src << "href=\"<%var%>\"><%title%><" << false
            << "\n-----以下是第1项匹配结果-----\n\nhref=\"1.html\">一<"
            << "\n-----以下是第1项匹配结果的第2项子匹配-----\n\n一" << "";
        QTest::newRow("capitals are literal") << src << "<a href=\"<%FILEID%>\">" << true << "" << "" << "";
        QTest::newRow("blank source") << " \n " << "<%title%>" << true << "" << "" << "源码或规则不能为空";
    }
    void regexTool()
    {
        QFETCH(QString, source);
        QFETCH(QString, rule);
        QFETCH(bool, all);
        QFETCH(QString, memo1);
        QFETCH(QString, memo4);
        QFETCH(QString, message);
        open();
        run("btn_testtool");
        TFrm_test *w = Frm_test;
        QVERIFY(w && w->isVisible() && w->chkg->isChecked());
        QVERIFY(!w->results->isVisible());
        w->memo3->setPlainText(source);
        w->memo2->setPlainText(rule);
        w->chkg->setChecked(all);
        const QString err = testsupport::stderr_of([&] { w->btn_test->click(); });
        QCOMPARE(w->memo1->toPlainText(), memo1);
        QCOMPARE(w->memo4->toPlainText(), memo4);
        QCOMPARE(w->results->isVisible(), !memo1.isEmpty());
        if (!message.isEmpty())
            QVERIFY(err.contains(message));
        w->Btn_ok->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Frm_test);
    }
};

QTEST_MAIN(TstRuleTest)
#include "tst_ruletest.moc"
