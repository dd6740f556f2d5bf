// Completeness checks of plans and rules.
#include "core/checks.h"
#include <QtTest>

namespace {

// A complete collection rule; the rows of the tests take parts away.
TRDataCj goodRule()
{
    TRDataCj r;
    r.have = true;
    r.name = "新闻";
    r.Urllist = "http://a.cn/list_<%s=1,5,1%>.html";
    r.RLlisttitle = "<a href=\"<%fileid%>\"><%title%></a>";
    r.pagesname = "正文页";
    r.pagesitem = "<@正文页@>正文\r\n作者<@/正文页@>";
    return r;
}

// A rule from level lines: "name|items|link rule|url" per level.
TRDataCj levels(const QStringList &form)
{
    TRDataCj r = goodRule();
    QStringList names;
    r.pagesitem.clear();
    for (const QString &level : form) {
        const QStringList p = level.split('|');
        names << p[0];
        r.pagesitem += "<@" + p[0] + "@>" + p.value(1) + "<@/" + p[0] + "@>\r\n";
        r.pagesrule += "<@" + p[0] + "@>" + p.value(2) + "<@/" + p[0] + "@>\r\n";
        r.pagesurl += "<@" + p[0] + "@>" + p.value(3) + "<@/" + p[0] + "@>\r\n";
    }
    r.pagesname = names.join("\r\n");
    return r;
}

} // namespace

class TstChecks : public QObject {
    Q_OBJECT

private slots:
    void planCheck()
    {
        TRDataPlan p;
        p.name = "甲";
        p.errmsg = "未找到该方案";
        QCOMPARE(plan_check(p), 1);
        QCOMPARE(p.errmsg, QString("未找到选中的方案（甲）！"));
        p.have = true;
        p.errmsg = "x";
        QCOMPARE(plan_check(p), 0);
        QCOMPARE(p.errmsg, QString("x"));
    }

    void pageLevel_data()
    {
        QTest::addColumn<QStringList>("form");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errmsg");
        const QString link = "<a href=\"<%fileid%>\">";
        QTest::newRow("single level with items") << QStringList{"p|正文||"} << 1 << 1 << "unchanged";
        QTest::newRow("items and link") << QStringList{"p|正文|" + link + "|", "q|作者||"} << 1 << 0 << "unchanged";
        QTest::newRow("first of two without link") << QStringList{"p|正文|<a>|", "q|作者||"} << 1 << 4
                                                   << "第1层采集页无下级页面规则";
        QTest::newRow("tag in capitals counts") << QStringList{"p|正文|<A HREF=<%FILEID%>>|", "q|作者||"} << 1 << 0 << "unchanged";
        QTest::newRow("URL without the tag") << QStringList{"p|正文|" + link + "|http://x/", "q|作者||"} << 1 << 4
                                             << "第1层采集页无下级页面规则";
        QTest::newRow("URL with the tag") << QStringList{"p|正文|" + link + "|http://x/<%fileid%>", "q|作者||"} << 1 << 0
                                          << "unchanged";
        QTest::newRow("blank URL ignored") << QStringList{"p|正文|" + link + "|  ", "q|作者||"} << 1 << 0 << "unchanged";
        QTest::newRow("link only above deepest") << QStringList{"p||" + link + "|", "q|作者||"} << 1 << 2 << "unchanged";
        QTest::newRow("link only at deepest") << QStringList{"p|正文|" + link + "|", "q||" + link + "|"} << 2 << 5
                                              << "第2层采集页无下属数据项";
        QTest::newRow("neither") << QStringList{"p|正文|" + link + "|", "q| \r\n |<a>|"} << 2 << 3
                                 << "第2层采集页无下属数据项无下级页面规则";
        QTest::newRow("level 0") << QStringList{"p|正文||"} << 0 << 6 << "检查采集页设置过程出现异常";
        QTest::newRow("level beyond") << QStringList{"p|正文||"} << 2 << 6 << "检查采集页设置过程出现异常";
        QTest::newRow("blank level name") << QStringList{"p|正文||", " |正文||"} << 2 << 6 << "检查采集页设置过程出现异常";
    }
    void pageLevel()
    {
        QFETCH(QStringList, form);
        QFETCH(int, level);
        QFETCH(int, code);
        QFETCH(QString, errmsg);
        TRDataCj r = levels(form);
        r.errmsg = "unchanged";
        QCOMPARE(cjpage_check(r, level), code);
        QCOMPARE(r.errmsg, errmsg);
    }

    void collectionRule_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errmsg");
        QTest::newRow("complete") << "" << 0 << "";
        QTest::newRow("not found") << "have" << 1 << "未找到方案 甲 所选择的采集规则！";
        QTest::newRow("no list URLs") << "Urllist" << 2 << "采集规则（新闻）的“列表网址”未填，请修改！";
        QTest::newRow("no list analysis") << "RLlisttitle" << 3 << "采集规则（新闻）的“列表分析规则”未填，请修改！";
        QTest::newRow("no pages") << "pagesname" << 4 << "采集规则（新闻）的采集页面未设置，请修改！";
        QTest::newRow("faulty level") << "level" << 5 << "第1层采集页无下级页面规则";
        QTest::newRow("faulty level outweighs list URLs") << "Urllist level" << 5 << "第1层采集页无下级页面规则";
    }
    void collectionRule()
    {
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(QString, errmsg);
        TRDataCj r = goodRule();
        if (fault.contains("have"))
            r = TRDataCj();
        if (fault.contains("Urllist"))
            r.Urllist.clear();
        if (fault.contains("RLlisttitle"))
            r.RLlisttitle.clear();
        if (fault.contains("pagesname"))
            r.pagesname.clear();
        if (fault.contains("level")) {
            r.pagesname = "p\r\nq";
            r.pagesitem = "<@p@>正文<@/p@><@q@>作者<@/q@>";
        }
        QCOMPARE(cjrule_check(r, "甲"), code);
        QCOMPARE(r.errmsg, errmsg);
    }

    void middleRule()
    {
        TRDataKey k;
        QVERIFY(keyrule_check(k, "甲"));
        QCOMPARE(k.errmsg, QString("未找到方案 甲 所选择的中间规则！"));
        k.have = true;
        k.errmsg.clear();
        QVERIFY(!keyrule_check(k, "甲"));
        QCOMPARE(k.errmsg, QString());
    }

    void publishingRule_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errmsg");
        QTest::newRow("complete") << "" << 0 << "";
        QTest::newRow("not found") << "have" << 1 << "未找到方案 甲 所选择的发布规则！";
        QTest::newRow("no publish URL") << "URLpost" << 2 << "发布规则（站点）的“发布网址”未设置，请修改！";
        QTest::newRow("no title parameter") << "ptitle" << 3 << "发布规则（站点）的“标题参数名”未设置，请修改！";
        QTest::newRow("replies without URL") << "reply" << 4 << "发布规则（站点）的“回复网址”未设置，请修改！";
        QTest::newRow("no reply URL, replies off") << "URLreply" << 0 << "";
    }
    void publishingRule()
    {
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(QString, errmsg);
        TRDataPost p;
        p.have = fault != "have";
        p.name = "站点";
        p.URLpost = fault == "URLpost" ? "" : "http://s/post.php";
        p.ptitle = fault == "ptitle" ? "" : "title";
        p.isreply = fault == "reply";
        p.URLreply = fault == "reply" || fault == "URLreply" ? "" : "http://s/reply.php";
        QCOMPARE(postrule_check(p, "甲"), code);
        QCOMPARE(p.errmsg, errmsg);
    }

    void allLevels()
    {
        const QString link = "<%fileid%>";
        TRDataCj r = levels({"a|x|" + link + "|", "b||" + link + "|", "c|y||"});
        QVERIFY(cjpages_check(r));
        r = levels({"a|x|" + link + "|", "b|x||", "c|y||"});
        QVERIFY(!cjpages_check(r));
        QCOMPARE(r.errmsg, QString("第2层采集页无下级页面规则"));
        TRDataCj none;
        QVERIFY(cjpages_check(none));
    }
};

QTEST_GUILESS_MAIN(TstChecks)
#include "tst_checks.moc"
