// Translation against the loopback fixture server standing in for the two services, and the
// local script conversion.
#include "core/appdir.h"
#include "core/inifile.h"
#include "core/logsink.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/translate.h"
#include "httpfixture.h"
#include "support/eventgaps.h"
#include "support/testsupport.h"
#include "httpproxy.h"
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>

namespace {

struct Line {
    LogView view;
    QString text;
    TColor colour;
};

class Recorder : public LogSink {
public:
    QList<Line> lines;
    void append(LogView view, const QString &text, TColor colour) override { lines.append({view, text, colour}); }
    void blankline(LogView) override {}
    void clearviews() override {}
    int count(const QString &text, TColor colour) const
    {
        int n = 0;
        for (const Line &l : lines)
            n += l.view == LogView::Info && l.text == text && l.colour == colour;
        return n;
    }
};

const QString kFailed = QStringLiteral("状态：翻译失败");
const QString kRetry = QStringLiteral("状态：访问翻译系统失败，尝试重新访问");

} // namespace

class TstTranslate : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    peers::HttpFixture web;
    peers::HttpProxy proxy;
    Recorder log;
    std::atomic<int> hits{0};

private slots:
    void initTestCase()
    {
        QVERIFY(web.start());
        QVERIFY(proxy.start());
        net_init();
        set_logsink(&log);
        rdataconfig.inipathname = tmp.path() + "/Wordharvest.ini";
        IniFile ini(rdataconfig.inipathname);
        QVERIFY(ini.writeString("translate", "serviceA", web.url("/a")));
        QVERIFY(ini.writeString("translate", "serviceB", web.url("/b")));
    }
    void cleanupTestCase() { set_logsink(nullptr); }
    void init()
    {
        rdatabase = TRDATABASE();
        rdatabase.isproxy = 9;
        rdatabase.transruleyd = kTransRuleYdDefault;
        trycount = 2;
        nettimeout = 5;
        stopflag = timeoutflag = false;
        hits = 0;
        web.clearRequests();
        log.lines.clear();
    }

    void endpointsFromSettings()
    {
        QCOMPARE(trans_endpoint_a(), web.url("/a"));
        QCOMPARE(trans_endpoint_b(), web.url("/b"));
    }

    // Nothing to translate, or a local conversion: no request at all.
    void withoutRequest_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ok");
        QTest::newRow("no source") << 0 << "" << "en" << "汉字" << "汉字" << true;
        QTest::newRow("no target") << 1 << "zh-CN" << "" << "汉字" << "汉字" << true;
        QTest::newRow("to traditional") << 3 << "zh-CN" << "zh-TW" << "汉字" << "漢字" << true;
        QTest::newRow("to simplified") << 3 << "zh-TW" << "zh-CN" << "漢字與語言" << "汉字与语言" << true;
        QTest::newRow("same language") << 3 << "zh-CN" << "zh-CN" << "汉字" << "汉字" << true;
        QTest::newRow("pair not local") << 3 << "zh-CN" << "en" << "汉字" << "汉字" << false;
        // No service of that number: the value stays as it is, as with no languages.
        QTest::newRow("mode of no service") << 2 << "zh-CN" << "en" << "汉字" << "汉字" << true;
        // A character whose other form has another length stays as it is, and costs the rest
        // of the text nothing: its phrases are still converted as phrases.
        QTest::newRow("rare character, phrases kept") << 3 << "zh-CN" << "zh-TW" << "头发很长，䑽。头发" << "頭髮很長，䑽。頭髮"
                                                      << true;
        QTest::newRow("phrase of another length, phrases kept") << 3 << "zh-TW" << "zh-CN" << "乾隆年間，二噁英。頭髮"
                                                                << "乾隆年间，二恶英。头发" << true;
        QTest::newRow("rare character next to a phrase") << 3 << "zh-CN" << "zh-TW" << "䑽头发" << "䑽頭髮" << true;
        QTest::newRow("pairs beyond the BMP") << 3 << "zh-CN" << "zh-TW" << "😀头发𠮷" << "😀頭髮𠮷" << true;
        QTest::newRow("NUL and lone surrogates stay")
            << 3 << "zh-CN" << "zh-TW"
            << QString("头发") + QChar(0) + "头发" + QChar(0xD800) + "发展" + QChar(0xDC00)
            << QString("頭髮") + QChar(0) + "頭髮" + QChar(0xD800) + "發展" + QChar(0xDC00) << true;
        QTest::newRow("long text with a rare character")
            << 3 << "zh-CN" << "zh-TW" << QString("我们的头发很长。发展经济！").repeated(5000) + "䑽"
            << QString("我們的頭髮很長。發展經濟！").repeated(5000) + "䑽" << true;
    }
    void withoutRequest()
    {
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, ok);
        QString result;
        QCOMPARE(trans_text(mode, source, target, result, text, 0, 0), ok);
        QCOMPARE(result, expected);
        QCOMPARE(result.size(), text.size());
        QCOMPARE(log.count(kFailed, logcolor::green), ok ? 0 : 1);
        QVERIFY(web.requests().isEmpty());
    }

    // A long text keeps the converter busy for a while: the window handles its events all along
    // (a timer of 10 ms keeps firing), and the text comes back converted, of the same length.
    void longConversionKeepsTheWindowAnswering()
    {
        const QString text = QString("我们的头发很长发展经济").repeated(40000) + "䑽";
        QString warm;
        QVERIFY(totraditional("头发", warm)); // dictionaries loaded
        testsupport::EventGaps gaps;
        QString result;
        QVERIFY(totraditional(text, result));
        gaps.stop();
        QCOMPARE(result.size(), text.size());
        QVERIFY(result.startsWith("我們的頭髮"));
        QVERIFY(result.endsWith("經濟䑽"));
        QVERIFY2(gaps.answering(), qPrintable(gaps.report()));
    }

    // Service B: the form fields as posted, and the translation cut out by the template.
    void serviceB()
    {
        web.setPage("/b", {200, "text/plain; charset=utf-8",
                           "errorCode=0\r\nresult=< b >Hello&amp;&#39;bye&#39;< / b > &lt; i &gt;x &quot;#-0-#y", {}, 0});
        QString result;
        QVERIFY(trans_text(1, "zh-CN", "en", result, "你好 世界", 0, 0));
        QCOMPARE(result, QString("<b>Hello&'bye'</b> <i>x \"y"));
        const auto reqs = web.requestsTo("/b");
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs[0].method, QByteArray("POST"));
        QCOMPARE(reqs[0].body, QByteArray("type=ZH_CN2EN&doctype=text&keyfrom=724mq&xmlVersion=1.1"
                                          "&i=%e4%bd%a0%e5%a5%bd+%e4%b8%96%e7%95%8c"));
        QCOMPARE(reqs[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!reqs[0].hasHeader("Cookie") || reqs[0].header("Cookie").isEmpty());
        QVERIFY(!reqs[0].hasHeader("Referer"));
        // The answer is shown in the source view between its heading and the separator.
        QStringList shown;
        for (const Line &l : log.lines)
            if (l.view == LogView::codeview)
                shown << l.text;
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0], QString("\r\n>>翻译系统反馈信息:"));
        QVERIFY(shown[1].startsWith("errorCode=0"));
        QCOMPARE(shown[2], log_separator());
    }

    // Service A: fields in order, the text encoded in the rule's code page.
    void serviceA()
    {
        web.setPage("/a", {200, "text/plain; charset=utf-8", "[[\"Hello\",\"你好\",,,1]]", {}, 0});
        QString result;
        QVERIFY(trans_text(0, "zh-CN", "en", result, "你好", 0, 936));
        QCOMPARE(result, QString("Hello"));
        const auto reqs = web.requestsTo("/a");
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs[0].body, QByteArray("client=t&langpair=zh-CN|en&tl=en&sl=zh-CN&q=%c4%e3%ba%c3&hl=zh-CN"
                                          "&ie=UTF-8&oe=UTF-8"));
    }

    // A text the code page cannot hold is not sent with "?" in it: the text stays and the
    // failure is logged.
    void unencodableTextKeepsValue()
    {
        QString result;
        QVERIFY(!trans_text(0, "zh-CN", "en", result, "你好👍", 0, 936));
        QCOMPARE(result, QString("你好👍"));
        QCOMPARE(log.count(kFailed, logcolor::green), 1);
        QVERIFY(web.requests().isEmpty());
    }

    // A conversion that cannot run (OpenCC's configuration or dictionaries missing or broken) is
    // no success: the text stays, the step answers false and says so in red.
    void scriptConversionCannotRun_data()
    {
        QTest::addColumn<QString>("config"); // what the s2t and t2s configuration names point at
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("configuration missing, to traditional") << "missing" << "zh-CN" << "zh-TW" << "汉字";
        QTest::newRow("configuration missing, to simplified") << "missing" << "zh-TW" << "zh-CN" << "漢字";
        QTest::newRow("dictionary missing") << "nodict" << "zh-CN" << "zh-TW" << "汉字";
        QTest::newRow("configuration no JSON") << "garbage" << "zh-TW" << "zh-CN" << "漢字";
    }
    void scriptConversionCannotRun()
    {
        QFETCH(QString, config);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, text);
        QString path = tmp.filePath(config + ".json");
        if (config == "nodict")
            QVERIFY(testsupport::write_file(path, R"({"name":"x","segmentation":{"type":"mmseg","dict":{"type":"ocd2",)"
                                                  R"("file":"/nonexistent/STPhrases.ocd2"}},"conversion_chain":[]})"));
        else if (config == "garbage")
            QVERIFY(testsupport::write_file(path, "not a configuration"));
        trans_setscriptconfigs(path, path);
        QString result = "stale";
        const bool ok = trans_text(3, source, target, result, text, 0, 0);
        trans_setscriptconfigs("s2t.json", "t2s.json");
        QVERIFY(!ok);
        QCOMPARE(result, text);
        QCOMPARE(log.count("错误：简繁转换失败，无法载入OpenCC转换词典", logcolor::red), 1);
        QCOMPARE(web.requests().size(), 0);
        // The working installation converts again.
        QVERIFY(trans_text(3, "zh-CN", "zh-TW", result, "汉字", 0, 0));
        QCOMPARE(result, QString("漢字"));
    }

    // The services take the proxy choice every other caller takes: "仅用于采集" ticked keeps
    // the proxy to collecting, so translation goes direct; unticked it goes through the proxy.
    void proxyChoice_data()
    {
        QTest::addColumn<bool>("proxyget");
        QTest::newRow("proxy for collecting only: direct") << true;
        QTest::newRow("proxy for everything: through the proxy") << false;
    }
    void proxyChoice()
    {
        QFETCH(bool, proxyget);
        rdatabase.proxyget = proxyget;
        rdatabase.isproxy = 1;
        rdatabase.proxyURL = "127.0.0.1";
        rdatabase.proxyport = proxy.port();
        proxy.clearRequests();
        web.setPage("/b", {200, "text/plain", "errorCode=0 result=Hi", {}, 0});
        QString result;
        QVERIFY(trans_text(1, "zh-CN", "en", result, "你好", 0, 0));
        QCOMPARE(result, QString("Hi"));
        QCOMPARE(int(proxy.requests().size()), proxyget ? 0 : 1);
        QCOMPARE(web.requestsTo("/b").size(), 1);
    }

    void cutA_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one segment") << "[[\"Hello\",\"你好\",,,1]]" << "Hello";
        QTest::newRow("segments joined") << "[[\"One. \",\"一。\"],[\"Two\",\"二\"]]" << "One. Two";
        QTest::newRow("escaped line break") << "[[\"line\\nnext\",\"x\"]]" << "line\nnext";
        QTest::newRow("escaped backslash before n") << "[[\"a\\\\nb\",\"x\"]]" << "a\\nb";
        QTest::newRow("quote, tab, unicode") << "[[\"say \\\"hi\\\"\\t\\u4f60\",\"x\"]]" << "say \"hi\"\t你";
        QTest::newRow("page separator removed") << "[[\"p1#-0-#p2\",\"x\"]]" << "p1p2";
        QTest::newRow("no segment") << "error" << "";
    }
    void cutA()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QCOMPARE(trans_cut_a(answer), expected);
    }

    void cutB_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tags closed up") << "errorCode=0\nresult=< b >text< / b >" << kTransRuleYdDefault << "<b>text</b>";
        QTest::newRow("ideographic spaces") << "errorCode=0 result=<　a href　=　'x'　>" << kTransRuleYdDefault
                                            << "<a href='x'>";
        QTest::newRow("doubled brackets") << "errorCode=0 result=>>a<<" << kTransRuleYdDefault << ">a<";
        QTest::newRow("own template") << "<p>x</p><t>one</t><p>y</p><t>two</t>" << "<t><%content%></t>" << "onetwo";
        QTest::newRow("no match") << "nothing here" << kTransRuleYdDefault << "";
    }
    void cutB()
    {
        QFETCH(QString, answer);
        QFETCH(QString, templ);
        QFETCH(QString, expected);
        QCOMPARE(trans_cut_b(answer, templ), expected);
    }

    // A failed attempt is announced and repeated; the second one succeeds.
    void retry()
    {
        web.setHandler("/b", [this](const peers::RecordedRequest &) {
            peers::CannedPage p{200, "text/plain", "errorCode=0\nresult=Hello", {}, 0};
            p.drop = ++hits == 1;
            return p;
        });
        QString result;
        QVERIFY(trans_text(1, "zh-CN", "en", result, "你好", 0, 0));
        QCOMPARE(result, QString("Hello"));
        QCOMPARE(int(hits), 2);
        QCOMPARE(log.count(kRetry, logcolor::green), 1);
        QCOMPARE(log.count(kFailed, logcolor::green), 0);
        web.setHandler("/b", {});
    }

    // An error status is a service that failed, whatever its page holds: a busy or broken service
    // (or a gateway in front of it) answers with a page whose script arrays or text look like a
    // translation to the cutting rules.  Such an attempt is repeated, and the last one's page is
    // shown but never published as the translation.
    void errorStatusIsNoTranslation_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("A, too many requests") << 0 << 429
                                              << QByteArray("<html><script>var m=[\"Too many requests\",\"retry\"];"
                                                            "</script></html>");
        QTest::newRow("A, server error") << 0 << 500 << QByteArray("[[\"Internal error\",\"x\"]]");
        QTest::newRow("B, unavailable") << 1 << 503 << QByteArray("errorCode=0\nresult=Service Unavailable");
        QTest::newRow("B, not found") << 1 << 404 << QByteArray("errorCode=0 result=Not Found");
    }
    void errorStatusIsNoTranslation()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        trycount = 3;
        const QByteArray path = mode == 0 ? "/a" : "/b";
        web.setPage(path, {status, "text/html; charset=utf-8", body, {}, 0});
        QString result = "unchanged";
        QVERIFY(!trans_text(mode, "zh-CN", "en", result, "你好", 0, 0));
        QCOMPARE(result, QString());
        QCOMPARE(web.requestsTo(path).size(), 3);
        QCOMPARE(log.count(kRetry, logcolor::green), 2);
        QCOMPARE(log.count(kFailed, logcolor::green), 1);
        // The service's own words are there to read in the source view.
        bool shown = false;
        for (const Line &l : log.lines)
            shown = shown || (l.view == LogView::codeview && l.text == QString::fromUtf8(body));
        QVERIFY(shown);
        // The same service answering again gives its translation.
        web.setPage(path, {200, "text/plain; charset=utf-8",
                           mode == 0 ? QByteArray("[[\"Hello\",\"你好\"]]") : QByteArray("errorCode=0\nresult=Hello"),
                           {}, 0});
        QVERIFY(trans_text(mode, "zh-CN", "en", result, "你好", 0, 0));
        QCOMPARE(result, QString("Hello"));
    }

    // Answers that are no translation: the service's address sends the request on to a local
    // file or another scheme, or answers with values of the wrong kind.  Nothing of such an
    // answer becomes the value.
    void hostileAnswers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("A sent on to a local file") << 0 << 302 << QByteArray("file:///etc/hostname") << QByteArray();
        QTest::newRow("B sent on to a local file") << 1 << 301 << QByteArray("file:///etc/hostname") << QByteArray();
        QTest::newRow("A sent on to FTP") << 0 << 302 << QByteArray("ftp://127.0.0.1:1/x") << QByteArray();
        QTest::newRow("A numbers instead of texts") << 0 << 200 << QByteArray() << QByteArray("[[1,2,null],[true]]");
        QTest::newRow("A cut short") << 0 << 200 << QByteArray() << QByteArray("[[\"Hel");
        QTest::newRow("B without its result") << 1 << 200 << QByteArray() << QByteArray("{\"errorCode\":0}");
    }
    void hostileAnswers()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, body);
        trycount = 1;
        const QByteArray path = mode == 0 ? "/a" : "/b";
        peers::CannedPage page{status, "text/plain; charset=utf-8", body, {}, 0};
        if (!location.isEmpty())
            page.headers.append({"Location", location});
        web.setPage(path, page);
        QString result = "unchanged";
        QVERIFY(!trans_text(mode, "zh-CN", "en", result, "你好", 0, 0));
        QCOMPARE(result, QString());
        QCOMPARE(log.count(kFailed, logcolor::green), 1);
        web.setPage(path, {200, "text/plain; charset=utf-8",
                           mode == 0 ? QByteArray("[[\"Hello\",\"你好\"]]") : QByteArray("errorCode=0\nresult=Hello"), {},
                           0});
    }

    // Every attempt failing, an answer without a translation, or Stop during the access delay:
    // the result is empty and the failure logged.
    void failureEmptiesValue_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("retries");
        QTest::newRow("service down") << 0 << 3 << 2;
        QTest::newRow("blank answer") << 1 << 1 << 0;
        QTest::newRow("nothing to cut") << 2 << 1 << 0;
        QTest::newRow("stopped in the delay") << 3 << 0 << 0;
    }
    void failureEmptiesValue()
    {
        QFETCH(int, kind);
        QFETCH(int, requests);
        QFETCH(int, retries);
        trycount = 3;
        web.setHandler("/b", [this, kind](const peers::RecordedRequest &) {
            ++hits;
            peers::CannedPage p{200, "text/plain", kind == 1 ? " \r\n " : "errorCode=50", {}, 0};
            p.drop = kind == 0;
            return p;
        });
        int delay = 0;
        if (kind == 3) {
            delay = 5;
            QTimer::singleShot(50, [] { stopflag = true; });
        }
        QElapsedTimer t;
        t.start();
        QString result = "unchanged";
        QVERIFY(!trans_text(1, "zh-CN", "en", result, "你好", delay, 0));
        QVERIFY(t.elapsed() < 2000);
        // Nothing translated is nothing to publish.
        QCOMPARE(result, QString());
        QCOMPARE(int(hits), requests);
        QCOMPARE(log.count(kRetry, logcolor::green), retries);
        QCOMPARE(log.count(kFailed, logcolor::green), 1);
        web.setHandler("/b", {});
    }
};

QTEST_GUILESS_MAIN(TstTranslate)
#include "tst_translate.moc"
