// A translation or script conversion that fails fails the article at the step that asked for it,
// with the translator's own line, also where no check of the emptied value would: nothing
// untranslated or unconverted is stored or published.
// The conversion is broken by pointing it at a configuration that does not exist.
#include "core/logsink.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/translate.h"
#include "engine/work/items.h"
#include "engine/work/publish.h"
#include "httpfixture.h"
#include <QTemporaryDir>
#include <QtTest>

namespace {

class LogRecorder : public LogSink {
public:
    struct Line {
        LogView view;
        QString text;
        TColor colour;
    };
    QList<Line> lines;
    void append(LogView view, const QString &text, TColor colour) override { lines.append({view, text, colour}); }
    void blankline(LogView) override {}
    void clearviews() override {}
    bool has(const QString &text, TColor colour) const
    {
        for (const Line &l : lines)
            if (l.view == LogView::Info && l.text == text && l.colour == colour)
                return true;
        return false;
    }
};

const QString kCannotConvert = QStringLiteral("错误：简繁转换失败，无法载入OpenCC转换词典");

} // namespace

class TstTranslatedRoad : public QObject {
    Q_OBJECT
    peers::HttpFixture site;
    LogRecorder log;
    QTemporaryDir tmp;

    // An article in simplified script whose publishing rule converts it to traditional script.
    TRDataFile article()
    {
        TRDataFile f;
        f.title = QStringLiteral("汉字标题");
        f.userparas = {TRParaItem{}, TRParaItem{}};
        f.userparas[0].title = QStringLiteral("标题");
        f.userparas[1].title = QStringLiteral("正文");
        f.userparas[1].value = QStringLiteral("简体汉字正文");
        f.postparas = {{"title", "<[标题]>", {}}, {"content", "<[正文]>", {}}};
        TRDataPost &p = f.datapost;
        p.URLpost = site.url("/post");
        p.URLreply = site.url("/reply");
        p.ptitle = "title";
        p.pcontent = "content";
        p.prlyno = "replyno";
        // No length rule refuses an empty value: the failure itself must fail the article.
        p.Len_t_s = 0;
        p.Len_t_l = 100;
        p.Len_c_s = 0;
        p.Len_c_l = 1000;
        p.iscrlf = true;
        p.transmod = 3;
        p.TransLang_s = "zh-CN";
        p.TransLang_d = "zh-TW";
        return f;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(site.start());
        net_init();
        set_logsink(&log);
        peers::CannedPage ok;
        ok.body = "[ok]";
        site.setPage("/post", ok);
    }
    void cleanupTestCase() { set_logsink(nullptr); }
    void init()
    {
        site.clearRequests();
        log.lines.clear();
        stopflag = false;
        workflag = true;
        trycount = 1;
        nettimeout = 10;
        const QString missing = tmp.filePath("missing.json");
        trans_setscriptconfigs(missing, missing);
    }
    void cleanup() { trans_setscriptconfigs("s2t.json", "t2s.json"); }

    // The publishing fields: the post is never sent.
    void postIsNotSent_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::newRow("post") << false;
        QTest::newRow("post with replies") << true;
    }
    void postIsNotSent()
    {
        QFETCH(bool, reply);
        TRDataFile f = article();
        f.datapost.TransParas = ",content,";
        f.datapost.isreply = reply;
        f.datapost.replyfield = "content";
        f.userparas[0].value = f.title;
        makepostparas(f);
        QVERIFY(!(reply ? postreply(f) : postfile(f)));
        QCOMPARE(site.requestsTo("/post").size(), 0);
        QVERIFY(log.has(kCannotConvert, logcolor::red));
        QVERIFY(!log.has("状态：文章发布完成", logcolor::black));
    }

    // The data items and the title for the duplicate check: the article fails there.
    void itemsFail_data()
    {
        QTest::addColumn<int>("step"); // 0 the title item, 1 the content item, 2 the title for the check
        QTest::newRow("title item") << 0;
        QTest::newRow("content item") << 1;
        QTest::newRow("title for the duplicate check") << 2;
    }
    void itemsFail()
    {
        QFETCH(int, step);
        TRDataFile f = article();
        switch (step) {
        case 0:
            f.datapost.TransItems = ",标题,";
            QCOMPARE(worktitle(f), 1);
            QCOMPARE(f.title, QStringLiteral("汉字标题")); // nothing stored as processed
            break;
        case 1:
            f.datapost.TransItems = ",正文,";
            QCOMPARE(workparas(f), 1);
            QVERIFY(f.userparas[1].value != QStringLiteral("简体汉字正文"));
            break;
        default:
            f.datapost.TransParas = ",title,";
            f.datapost.URLchk = site.url("/check");
            QVERIFY(!chkrepeat(f));
            QCOMPARE(f.errflag, 3);
            QCOMPARE(site.requestsTo("/check").size(), 0);
            break;
        }
        QVERIFY(log.has(kCannotConvert, logcolor::red));
    }
};

QTEST_MAIN(TstTranslatedRoad)
#include "tst_translatedroad.moc"
