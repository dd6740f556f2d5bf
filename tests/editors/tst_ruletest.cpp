// The step tests of the collection rule editor against a loopback web site: the list steps
// with their log lines and colours, a multi-level list page, the data item, paging and cleanup
// tests through the test input window, stopping a test, and the regex test tool.
#include "core/logsink.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "editors/cj_editor.h"
#include "editors/ruletest.h"
#include "editors/win_info.h"
#include "editors/win_regextool.h"
#include "editors/win_testin.h"
#include "peers/httpfixture.h"
#include "support/testsupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>

namespace {

// The editor as the tests see it: one rule row in a hash, the record read from it on reload,
// and a window holding the unbound controls the tests read.
class FakeEditor : public TCjEditor {
public:
    QHash<QString, QVariant> row;
    TRDataCj rec;
    QString mlist;
    QWidget win;
    int posts = 0;
    int changes = 0;

    bool current() const override { return true; }
    QVariant value(const QString &column) const override { return row.value(column); }
    void setValue(const QString &column, const QVariant &v) override { row.insert(column, v); }
    bool post() override
    {
        ++posts;
        return true;
    }
    TRDataCj &record() override { return rec; }
    void reload() override
    {
        post();
        rec = TRDataCj();
        rec.have = true;
        rec.id = 1;
        rec.Urllist = row.value("Urllist").toString();
        rec.RLlist = row.value("RLlist").toString();
        rec.RLlisttitle = row.value("RLlisttitle").toString();
        rec.Urlfile = row.value("Urlfile").toString();
        rec.testurl = row.value("testurl").toString();
        rec.lgcookies = row.value("lgcookies").toString();
        rec.syncookies = row.value("syncookies").toBool();
    }
    QString mlistpages() const override { return mlist; }
    QWidget *window() override { return &win; }
    void changed() override { ++changes; }

    template <class W> W *add(const QString &name)
    {
        auto *w = new W(&win);
        w->setObjectName(name);
        return w;
    }
};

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
    FakeEditor *ed = nullptr;

    void run(const QString &button)
    {
        cj_runtest(ed, button);
        QVERIFY(!workflag);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(web.start());
        web.setPage("/news/list.html",
                    page("<html><div>head</div><ul id=\"l\">"
                         "<li><a href=\"a1.html\">第一篇</a></li><li><a href=\"/b/a2.html\">第二篇</a></li>"
                         "</ul></html>"));
    }
    void init()
    {
        testinfo_close();
        ed = new FakeEditor;
        trycount = 1;
        rdatabase.Trojancode.clear();
        rdatabase.istrimrule = false;
        workflag = false;
        stopflag = false;
        web.clearRequests();
    }
    void cleanup()
    {
        testinfo_close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete ed;
        ed = nullptr;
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
        QTest::newRow("empty first list URL fetches nothing")
            << "TB4_1" << "\r\n{url}/news/list.html" << "" << ""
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
        ed->row = {{"Urllist", QString(urllist).replace("{url}", base)},
                   {"RLlist", area},
                   {"RLlisttitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
                   {"Urlfile", urlfile}};
        run(button);
        const QStringList log = loglines();
        QString missing;
        QVERIFY2(inorder(log, want.replaceInStrings("{url}", base), missing), qPrintable(missing + "\n" + log.join('\n')));
        for (const QString &a : absent)
            QVERIFY2(!log.contains(a), qPrintable(a));
        if (urllist.startsWith("\r\n"))
            QCOMPARE(web.requests().size(), 0);
        // The first composed address is the rule's new test URL.
        if (button == "TB4_1" && urlfile.isEmpty() && !urllist.startsWith("\r\n"))
            QCOMPARE(ed->rec.testurl, base + "/news/a1.html");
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
        ed->row = {{"Urllist", web.url("/fetch/list.html")}, {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"}};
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
        ed->row = {{"Urllist", web.url("/c/list.html")},
                   {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"},
                   {"syncookies", true},
                   {"lgcookies", "old=1"}};
        run("TB2_1");
        QVERIFY2(ed->row.value("lgcookies").toString().contains("sid=abc123"),
                 qPrintable(ed->row.value("lgcookies").toString()));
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
        ed->row = {{"Urllist", web.url("/m/list.html")}, {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"}};
        web.setPage("/m/list.html", page("<a href=\"c.html\">总</a>"));
        ed->mlist = "[{\"name\":\"栏目\",\"sort\":0,\"num\":2,\"range\":\"<ul><%content%></ul>\","
                    "\"fx\":\"<a href=\\\"<%fileid%>\\\"><%title%></a>\",\"url\":\"\"},"
                    "{\"name\":\"子页\",\"sort\":1,\"num\":0,\"range\":\"\",\"fx\":\"<a href=\\\"<%fileid%>\\\">"
                    "<%title%></a>\",\"url\":\"\"}]";
        auto *list = ed->add<QListWidget>("Llistpages");
        list->addItems({"栏目", "子页"});
        list->setCurrentRow(selected);
        run(button);
        QCOMPARE(ed->changes, 1);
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

    // The data item test on a pasted source, with the options as they stand on screen.
    void dataItem_data()
    {
        QTest::addColumn<bool>("global");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<int>("group"); // pre-cleanup entry, -1 none
        QTest::addColumn<int>("cut");
        QTest::addColumn<QStringList>("want");
        QTest::newRow("first match") << false << false << -1 << 0
                                     << QStringList{"blue:>>“正文”数据项分析结果：", "black:  甲 "};
        QTest::newRow("all, trimmed") << true << true << -1 << 0
                                      << QStringList{"blue:>>“正文”数据项分析结果：", "black:甲#-0-#乙"};
        QTest::newRow("cleanup group and cut")
            << true << true << 1 << 3
            << QStringList{"black:甲#-0-#乙", "blue:>>“正文”数据项前置整理结果：", "black:丙#-0-#乙",
                           "blue:>>“正文”数据项截取值：", "black:丙#-"};
    }
    void dataItem()
    {
        QFETCH(bool, global);
        QFETCH(bool, trim);
        QFETCH(int, group);
        QFETCH(int, cut);
        QFETCH(QStringList, want);
        ed->row = {{"zhengliitem", "<@清理@><%~%>甲<%=%>丙<%~%><@/清理@>"}};
        ed->add<QLineEdit>("itemname")->setText(" 正文 ");
        ed->add<QPlainTextEdit>("itemrule")->setPlainText("<p><%content%></p>");
        ed->add<QCheckBox>("itemglobal")->setChecked(global);
        ed->add<QCheckBox>("itemtrim")->setChecked(trim);
        ed->add<QSpinBox>("itemlen")->setValue(cut);
        auto *glz = ed->add<QComboBox>("itemglz");
        glz->addItems({" ", "清理"});
        glz->setCurrentIndex(group);
        paste("<p>  甲 </p><p>\r\n乙 \t</p>");
        run("TB5_1");
        QString missing;
        const QStringList log = loglines();
        QVERIFY2(inorder(log, want, missing), qPrintable(missing + "\n" + log.join('\n')));
    }

    // The input window fetches with the rule's settings when Enter is pressed in its URL bar;
    // the fetched address becomes the rule's test URL and reaches the row at the next opening.
    void inputFetch()
    {
        web.setPage("/item.html", page("<p>远端</p>"));
        ed->row = {{"testurl", web.url("/old.html")}};
        ed->rec.testurl = web.url("/old.html");
        ed->add<QLineEdit>("itemname")->setText("正文");
        ed->add<QPlainTextEdit>("itemrule")->setPlainText("<p><%content%></p>");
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
        QCOMPARE(ed->rec.testurl, web.url("/item.html"));
        // Cancelled: nothing logged, the job over, the new test URL stored in the row.
        oninput([](Tfrm_TestIn *w) { w->btn_incancel->click(); });
        run("TB5_1");
        QCOMPARE(ed->row.value("testurl").toString(), web.url("/item.html"));
        QVERIFY(stopflag);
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
        ed->row = {{"spfrompage", "正文页"},
                   {"RLpage", "<div id=\"pages\"><%content%></div>"},
                   {"RLpageurl", "href=\"<%fileid%>\""},
                   {"URLpage", "http://h/<%fileid%>"},
                   {"subpageRL2", "http://x/list_<%fileid%>.html"},
                   {"subpageurl2", " http://x/list_<%fileid%>_<%step%>.html "},
                   {"subpagestart", start},
                   {"subpageend", "3"},
                   {"subpagestep", "1"}};
        ed->add<QLineEdit>("pagesname")->setText("正文页 ");
        ed->add<QPlainTextEdit>("pagesrule")->setPlainText("<a class=\"next\" href=\"<%fileid%>\">");
        ed->add<QLineEdit>("pagesurl")->setText("/doc/<%FILEID%>?x=<%fileid%>");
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

    // Closing the log window in the middle of a list test stops it: no further fetch, no new window.
    void stopByClosingLog()
    {
        web.setHandler("/slow/list.html", [](const peers::RecordedRequest &) {
            QThread::msleep(150);
            return page("<a href=\"x.html\">x</a> SIGN");
        });
        rdatabase.Trojancode = "sign";
        ed->row = {{"Urllist", web.url("/slow/list.html")}, {"RLlisttitle", "<a href=\"<%fileid%>\"><%title%></a>"}};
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
        ed->add<QLineEdit>("zlname")->setText("组一");
        auto *grid = ed->add<QTableWidget>("zlitems");
        grid->setColumnCount(3);
        grid->setHorizontalHeaderLabels({"NO", "规则", "替换值"});
        grid->setRowCount(int(finds.size()));
        for (int r = 0; r < finds.size(); ++r) {
            grid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
            grid->setItem(r, 1, new QTableWidgetItem(finds.at(r)));
            grid->setItem(r, 2, new QTableWidgetItem(r == 0 ? "" : "新"));
        }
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
        cj_runtest(ed, "btn_testtool");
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
