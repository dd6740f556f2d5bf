// Publishing an article to a recording target site on loopback: the fields filled from their
// templates, the answers that count as success, length rules, code pages, accounts and replies.
#include "core/logsink.h"
#include "core/net/netstate.h"
#include "core/random.h"
#include "core/runstate.h"
#include "core/url.h"
#include "engine/work/publish.h"
#include "httpfixture.h"
#include <QtTest>

namespace {

// One call to append, kept whole. The view is recorded too, though has() compares only text and
// colour.
struct LogLine {
    LogView view;
    QString text;
    TColor colour;
};

// Log sink that keeps what the posting code writes, so a test can look for an expected line
// afterwards. Blank lines and view clears are dropped, so clearviews() cannot erase lines a test
// still has to check; the tests empty the list themselves.
class LogRecorder : public LogSink {
public:
    QList<LogLine> lines;
    void append(LogView view, const QString &text, TColor colour) override { lines.append({view, text, colour}); }
    void blankline(LogView) override {}
    void clearviews() override {}
    // Matches the entire text and the colour of a line, in whichever view it was written. A
    // substring is not enough, so an expected text must carry its prefix and any trailing line
    // break.
    bool has(const QString &text, TColor colour) const
    {
        for (const LogLine &l : lines)
            if (l.text == text && l.colour == colour)
                return true;
        return false;
    }
};

// A random source that always draws the same value.
class FixedDraw : public WhRandom {
public:
    quint64 value = 0;
    // The modulo keeps the draw within 0 to n-1 whatever value a test sets, and n must not be 0.
    // With value 0 the first choice comes out, which is how the account tests know who is drawn.
    quint64 draw(quint64 n) override { return value % n; }
};

// The form fields of a recorded body, still encoded, in order.
QList<QPair<QByteArray, QByteArray>> fields(const QByteArray &body)
{
    // Repeated names stay as separate entries, so the size of the list shows whether a value broke
    // out into an extra field. An empty body still gives one entry with an empty name, because
    // split() returns one empty part.
    QList<QPair<QByteArray, QByteArray>> out;
    for (const QByteArray &part : body.split('&')) {
        // Splitting at the first "=" leaves later ones in the value; a part without "=" becomes a
        // name with an empty value.
        const qsizetype eq = part.indexOf('=');
        out.append(eq < 0 ? qMakePair(part, QByteArray()) : qMakePair(part.left(eq), part.mid(eq + 1)));
    }
    return out;
}

// Value of the first field with this name. "<missing>" tells an absent field from an empty one,
// and it cannot be mistaken for a sent value, since "<" travels as %3c.
QByteArray field(const QByteArray &body, const QByteArray &name)
{
    for (const auto &f : fields(body))
        if (f.first == name)
            return f.second;
    return "<missing>";
}

} // namespace

// Each test builds a rule and an article with article(), sets the site's reply with answer(),
// fills the fields with makepostparas() and then calls postfile() or postreply(). It judges the
// result by the return value, the requests the site recorded and the log lines. Site, log, clock
// and random source are shared by all tests, so init() resets what a test may have changed.
class TstPublish : public QObject {
    Q_OBJECT
    peers::HttpFixture site;
    LogRecorder log;
    FixedDraw draw;
    // Fixed time, 2026-03-04 05:06:07, so that a time tag in a template has a known result.
    WhFixedClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};

    // An article with a title and a content item and the fields title, content.
    TRDataFile article(const QString &content = QStringLiteral("正文内容"))
    {
        TRDataFile f;
        // Both items must exist before they are filled by index below.
        f.userparas = {TRParaItem{}, TRParaItem{}};
        f.userparas[0].title = QStringLiteral("标题");
        f.userparas[0].value = QStringLiteral("标题");
        f.userparas[1].title = QStringLiteral("正文");
        f.userparas[1].value = content;
        // Each template names an item by its title, so the item titles above and the tags here
        // must agree.
        f.postparas = {{"title", "<[标题]>", {}}, {"content", "<[正文]>", {}}};
        TRDataPost &p = f.datapost;
        // The addresses come from the running site, so article() may be called only after
        // initTestCase() has started it.
        p.URLpost = site.url("/post");
        p.URLreply = site.url("/reply");
        p.ptitle = "title";
        p.pcontent = "content";
        p.prlyno = "replyno";
        // The limits are wide enough that ordinary test texts pass; lengths() narrows those of the
        // content. The code page keeps its default, which sends UTF-8, as the expected title bytes
        // in hostileValuesStayOneField() show.
        p.Len_t_s = 1;
        p.Len_t_l = 100;
        p.Len_c_s = 1;
        p.Len_c_l = 1000;
        p.iscrlf = true;
        return f;
    }
    void answer(const QByteArray &path, const QByteArray &body)
    {
        // Starting from a new page gives the status and headers their defaults, so only the body
        // differs between callers. Tests that need another status or a cookie build the page
        // themselves.
        peers::CannedPage page;
        page.body = body;
        site.setPage(path, page);
    }
    QList<peers::RecordedRequest> sent(const QByteArray &path) const { return site.requestsTo(path); }

private slots:
    void initTestCase()
    {
        // The site comes first because the rules of all tests take their addresses from it.
        QVERIFY(site.start());
        net_init();
        // The sink, clock and random source are handed over as pointers to members of this object,
        // so they must be taken back in cleanupTestCase().
        set_logsink(&log);
        clock_set(&clock);
        random_set(&draw);
    }
    void cleanupTestCase()
    {
        // Without these resets the global pointers would outlive the members they point to.
        set_logsink(nullptr);
        clock_set(nullptr);
        random_set(nullptr);
    }
    // Qt Test runs this before each test function and before each data row, so no row sees the
    // requests or log lines of the one before.
    void init()
    {
        site.clearRequests();
        log.lines.clear();
        // These are globals that the posting code shares with the tests; a value left behind by
        // one test would change the next.
        stopflag = false;
        workflag = true;
        // One try only, as several tests expect exactly one request even when the post fails.
        trycount = 1;
        nettimeout = 10;
        draw.value = 0;
    }

    void verdicts_data()
    {
        QTest::addColumn<bool>("loginpost");
        QTest::addColumn<QString>("okcode");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error"); // the red line of a failure

        // loginpost false is an interface post, which without a code accepts "1" or a bracketed
        // reply code. Blanks and line breaks around the "1" do not matter.
        QTest::newRow("1 with blanks") << false << "" << QByteArray(" 1 \r\n") << true << "";
        QTest::newRow("[OK] in capitals") << false << "" << QByteArray("done [OK]") << true << "";
        QTest::newRow("[reply] counts for a post") << false << "" << QByteArray("[reply]x=1[/reply]") << true << "";
        // The code only has to occur somewhere in the answer: "succ" is found in "success". The
        // next row sends the same answer without a code and fails.
        QTest::newRow("success with succ") << false << "succ" << QByteArray("success") << true << "";
        QTest::newRow("success without a code")
            << false << "" << QByteArray("success") << false << "错误：未返回标准成功代码，发布失败";
        QTest::newRow("code missing") << false << "succ" << QByteArray("failed") << false
                                      << "错误：返回代码未包含成功特征码，发布失败";
        QTest::newRow("simulated, empty answer") << true << "" << QByteArray() << true << "";
        // A simulated post without a code succeeds only on an empty answer, so the "1" that
        // satisfies an interface post is a failure here.
        QTest::newRow("simulated, 1 is not empty") << true << "" << QByteArray("1") << false
                                                   << "错误：返回代码非空值，与成功特征码不符，发布失败";
        QTest::newRow("simulated with code") << true << "发表成功" << QByteArray("<p>发表成功</p>") << true << "";
        // Once a code is set it alone decides for a simulated post; "[ok]" does not replace it.
        QTest::newRow("simulated, code missing") << true << "发表成功" << QByteArray("[ok]") << false
                                                 << "错误：返回代码未包含成功特征码，发布失败";
    }
    void verdicts()
    {
        QFETCH(bool, loginpost);
        QFETCH(QString, okcode);
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        answer("/post", reply);
        TRDataFile f = article();
        f.datapost.isloginpost = loginpost;
        f.datapost.postokcode = okcode;
        // Has to run before the post, because it turns the templates into the field values that
        // are sent.
        makepostparas(f);
        QCOMPARE(postfile(f), ok);
        // Success and failure rows both expect one request, since the verdict is taken from the
        // answer and not before sending.
        QCOMPARE(sent("/post").size(), 1);
        if (ok)
            QVERIFY(log.has("状态：文章发布完成", logcolor::black));
        else
            QVERIFY2(log.has(error, logcolor::red), qPrintable(error));
    }

    void lengths_data()
    {
        QTest::addColumn<bool>("iscut");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("posted");
        QTest::addColumn<QString>("error");
        const QString c25 = "abcdefghijklmnopqrstuvwxy";
        // The limits are the 3 and 10 set in lengths(): of 25 letters the first ten, a to j, are
        // sent.
        QTest::newRow("cut to 10") << true << c25 << true << QByteArray("abcdefghij") << "";
        QTest::newRow("too long without cut") << false << c25 << false << QByteArray()
                                              << "错误：content的字数大于或小于发布设置";
        // Cutting only shortens, so 2 characters under a minimum of 3 still fail.
        QTest::newRow("too short with cut") << true << "ab" << false << QByteArray() << "错误：content的字数小于发布设置";
        // Two spaces count as no content and get that message rather than the one for a short
        // text.
        QTest::newRow("blank") << true << "  " << false << QByteArray() << "错误：content无内容";
        // Characters, not UTF-16 code units: an emoji counts once and is never cut in half.
        const QString smile = QString::fromUtf8("😀");
        const QByteArray smileSent = "%f0%9f%98%80";
        // Nine letters and the emoji make 10 characters but 11 UTF-16 units, so a cut at 10 units
        // would split the surrogate pair. The correct cut drops only "jk".
        QTest::newRow("cut keeps the whole emoji") << true << "abcdefghi" + smile + "jk" << true
                                                   << QByteArray("abcdefghi") + smileSent << "";
        // Six emojis are 12 UTF-16 units but 6 characters, so they fit the maximum of 10 without a
        // cut.
        QTest::newRow("emojis within the maximum") << false << QString(smile).repeated(6) << true
                                                   << smileSent.repeated(6) << "";
        // Two emojis are 4 units, which would pass the minimum of 3, but only 2 characters, which
        // does not.
        QTest::newRow("emojis under the minimum") << true << smile + smile << false << QByteArray()
                                                  << "错误：content的字数小于发布设置";
    }
    void lengths()
    {
        QFETCH(bool, iscut);
        QFETCH(QString, content);
        QFETCH(bool, ok);
        QFETCH(QByteArray, posted);
        QFETCH(QString, error);
        answer("/post", "1");
        TRDataFile f = article(content);
        f.datapost.iscut = iscut;
        f.datapost.codepage = 65001;
        f.datapost.Len_c_s = 3;
        f.datapost.Len_c_l = 10;
        makepostparas(f);
        QCOMPARE(postfile(f), ok);
        if (ok) {
            QCOMPARE(field(sent("/post").value(0).body, "content"), posted);
        } else {
            // A length error is found before sending, so the site must not see a request at all.
            QVERIFY(sent("/post").isEmpty());
            QVERIFY2(log.has(error, logcolor::red), qPrintable(error));
        }
    }

    // Code page 936 sends GBK bytes; UTF-8 otherwise.  Without iscrlf line breaks go.
    void encodingAndLineBreaks_data()
    {
        QTest::addColumn<int>("codepage");
        QTest::addColumn<bool>("iscrlf");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("content");
        // In GBK each of the two characters takes two bytes, d5 fd and ce c4, with the line break
        // 0d 0a between them.
        QTest::newRow("gbk") << 936 << true << QByteArray("%b1%ea%cc%e2") << QByteArray("%d5%fd%0d%0a%ce%c4");
        QTest::newRow("utf-8") << 65001 << true << QByteArray("%e6%a0%87%e9%a2%98")
                               << QByteArray("%e6%ad%a3%0d%0a%e6%96%87");
        // Only the 0d 0a disappears; the characters on both sides join without a blank.
        QTest::newRow("no line breaks") << 936 << false << QByteArray("%b1%ea%cc%e2") << QByteArray("%d5%fd%ce%c4");
    }
    void encodingAndLineBreaks()
    {
        QFETCH(int, codepage);
        QFETCH(bool, iscrlf);
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, content);
        answer("/post", "1");
        TRDataFile f = article("正\r\n文");
        f.datapost.codepage = codepage;
        f.datapost.iscrlf = iscrlf;
        makepostparas(f);
        QVERIFY(postfile(f));
        const QByteArray body = sent("/post").value(0).body;
        QCOMPARE(field(body, "title"), title);
        QCOMPARE(field(body, "content"), content);
    }

    // Collected text holding the form's own separators, escapes, a NUL or tag text stays the
    // value of its one field: the site gets exactly the fields of the rule.
    void hostileValuesStayOneField_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QByteArray>("sent");
        // Sent raw, this text would split into "a&b=c&title=x" and bring a second title field.
        // Encoded, "&" is %26 and "=" is %3d, so the body still splits into two fields.
        QTest::newRow("form separators") << "a&b=c&title=x" << QByteArray("a%26b%3dc%26title%3dx");
        // A blank becomes "+", so a real plus must go as %2b. The percent sign is encoded as well,
        // so "%41" goes out as "%2541" and does not arrive as "A".
        QTest::newRow("escapes and plus") << "100% + %41" << QByteArray("100%25+%2b+%2541");
        // The NUL is added as a QChar because a plain string literal would end there.
        QTest::newRow("NUL") << QString("x") + QChar(0) + "y" << QByteArray("x%00y");
        QTest::newRow("tag text") << "<%title%><[标题]>" << QByteArray("%3c%25title%25%3e%3c%5b%e6%a0%87%e9%a2%98%5d%3e");
    }
    void hostileValuesStayOneField()
    {
        QFETCH(QString, content);
        QFETCH(QByteArray, sent);
        answer("/post", "1");
        TRDataFile f = article(content);
        makepostparas(f);
        QVERIFY(postfile(f));
        // The fetched column named sent hides the method of that name, hence this->.
        const QByteArray body = this->sent("/post").value(0).body;
        // Checking the count as well as the values catches an additional field that field() would
        // not report.
        QCOMPARE(fields(body).size(), 2);
        QCOMPARE(field(body, "title"), QByteArray("%e6%a0%87%e9%a2%98"));
        QCOMPARE(field(body, "content"), sent);
    }

    // A character the rule's code page cannot hold fails the post (or the replies) instead of
    // reaching the site as "?".
    void unencodableCharacters_data()
    {
        QTest::addColumn<int>("codepage");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("userlist");
        QTest::addColumn<bool>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("replies");
        const QString emoji = "留下了👍和😀的表情。";
        // This failure is logged in black, unlike the red lines of the length and verdict errors.
        QTest::newRow("gbk post") << 936 << emoji << "" << false << false << "状态：发布参数编码转换失败" << 0 << 0;
        // The content is plain ASCII here; it is the Chinese title that Latin-1 cannot hold, so a
        // single unencodable field stops the post.
        QTest::newRow("latin-1 post") << 28591 << "abc" << "" << false << false << "状态：发布参数编码转换失败" << 0 << 0;
        // GB18030 covers all of Unicode, so the emoji that GBK refuses goes through.
        QTest::newRow("gb18030 holds it") << 54936 << emoji << "" << false << true << "状态：文章发布完成" << 1 << 0;
        QTest::newRow("utf-8 holds it") << 65001 << emoji << "" << false << true << "状态：文章发布完成" << 1 << 0;
        // Page one can be encoded and is posted; the emoji is on page two, so the failure comes
        // only when the reply is built. That gives one post and no reply.
        QTest::newRow("gbk reply page") << 936 << "页一#-0-#" + emoji << "" << true << false << "回复参数编码转换失败" << 1
                                        << 0;
        // The post draws ann, which leaves the emoji name for the reply, and the reply fails
        // before it is sent.
        QTest::newRow("gbk reply account") << 936 << "页一#-0-#页二" << "ann=1\r\n😀=2" << true << false
                                           << "发布参数编码转换失败" << 1 << 0;
    }
    void unencodableCharacters()
    {
        QFETCH(int, codepage);
        QFETCH(QString, content);
        QFETCH(QString, userlist);
        QFETCH(bool, reply);
        QFETCH(bool, ok);
        QFETCH(QString, line);
        QFETCH(int, posts);
        QFETCH(int, replies);
        // postreply() goes on to the replies only when the answer brings reply parameters, so a
        // plain "1" would not do for those rows.
        answer("/post", reply ? "[reply]a=1[/reply]" : "1");
        answer("/reply", "1");
        TRDataFile f = article(content);
        TRDataPost &p = f.datapost;
        p.codepage = codepage;
        p.isreply = reply;
        p.replyfield = "content";
        // Rows without a list leave the parameter names unset, so no account takes part in them.
        if (!userlist.isEmpty()) {
            p.puser = "user";
            p.ppsw = "pwd";
            p.userlist = userlist;
            draw.value = 0; // the post draws ann
        }
        makepostparas(f);
        QCOMPARE(reply ? postreply(f) : postfile(f), ok);
        QVERIFY2(log.has(line, logcolor::black), qPrintable(line));
        QCOMPARE(sent("/post").size(), posts);
        QCOMPARE(sent("/reply").size(), replies);
    }

    // The template's own time and random tags are filled; collected text that looks like a tag
    // is sent as it stands, and leftover template tags are removed.
    void templateTagsNotFromText()
    {
        TRDataFile f = article();
        // The title's own value is full of tag text; a second pass over the filled field would
        // wrongly expand it.
        f.userparas[0].value = "<[time=yyyy]><%r=1,2%><[正文]>";
        // The four parts are the item, the date, a random tag whose only choice is 7, and two tags
        // that match nothing and vanish. The second field has an empty template, so its preset
        // value "kept" must survive.
        f.postparas = {{"title", "<[标题]>|<[time=yyyy-mm-dd]>|<%r=7%>|<[无此项]><%x%>", {}}, {"empty", "", "kept"}};
        makepostparas(f);
        QCOMPARE(f.postparas[0].value, QString("<[time=yyyy]><%r=1,2%><[正文]>|2026-03-04|7|"));
        QCOMPARE(f.postparas[1].value, QString("kept"));
    }

    // Several file addresses of a URL item reach the field joined by its split code.
    void urlItemSplitCode()
    {
        answer("/post", "1");
        TRDataFile f = article();
        TRParaItem pics;
        pics.title = "图片";
        pics.isurl = true;
        pics.splitcode = ",";
        // "#-0-#" separates the addresses within the item, the same mark that separates content
        // pages in the reply tests.
        pics.value = "http://a/1.jpg#-0-#http://a/2.jpg";
        f.userparas << pics;
        f.postparas << TRpostpara{"pics", "<[图片]>", {}};
        makepostparas(f);
        QVERIFY(postfile(f));
        QCOMPARE(field(sent("/post").value(0).body, "pics"), form_encode("http://a/1.jpg,http://a/2.jpg", 0).toLatin1());
    }

    // An account queue under a rule that lacks a parameter name is never sent: the post's log
    // says so, and which name is missing, where the site only answers that the login failed.
    void accountThatIsNeverSentIsLogged_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("missing");
        QTest::newRow("no user parameter") << "" << "pwd" << "“用户发布参数名”";
        QTest::newRow("no password parameter") << "user" << "" << "“密码发布参数名”";
    }
    void accountThatIsNeverSentIsLogged()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, missing);
        answer("/post", "1");
        TRDataFile f = article();
        f.datapost.puser = user;
        f.datapost.ppsw = password;
        f.datapost.userlist = "admin=secret";
        makepostparas(f);
        // The warning is red but does not fail the post; the article goes out without the account.
        QVERIFY(postfile(f));
        const QString line = "警告：已填写帐号密码队列，但" + missing + "未填写，帐号和密码都不会发送，请修改发布规则！";
        QVERIFY2(log.has(line, logcolor::red), qPrintable(line));
        const QByteArray body = sent("/post").value(0).body;
        // Searching the whole body finds the name or password under any field, including one with
        // an empty name.
        QVERIFY(!body.contains("secret") && !body.contains("admin"));
    }

    // The account is split at its first "=", so a password may hold "="; files and order.
    void accountAndFiles()
    {
        answer("/post", "1");
        TRDataFile f = article();
        f.datapost.puser = "user";
        f.datapost.ppsw = "pwd";
        f.datapost.pfiles = "files";
        // The empty lines before and after the account must not count as accounts, or a draw of 0
        // would pick a blank one.
        f.datapost.userlist = "\r\nbob=pa=ss\r\n";
        f.upfiles = "http://f/1.jpg,http://f/2.jpg";
        makepostparas(f);
        QVERIFY(postfile(f));
        const auto got = fields(sent("/post").value(0).body);
        // The five fields are user, pwd, files, title and content: account and files come before
        // the fields of the rule.
        QCOMPARE(got.size(), 5);
        QCOMPARE(got[0], qMakePair(QByteArray("user"), QByteArray("bob")));
        QCOMPARE(got[1], qMakePair(QByteArray("pwd"), QByteArray("pa%3dss")));
        QCOMPARE(got[2].first, QByteArray("files"));
        QCOMPARE(got[3].first, QByteArray("title"));
    }

    // Interface posts start without cookies; simulated posts send the rule's and, with syncookies,
    // keep what the site sets.
    void cookies()
    {
        peers::CannedPage page;
        page.body = "1";
        page.headers = {{"Set-Cookie", "sid=42; Path=/"}};
        site.setPage("/post", page);
        TRDataFile f = article();
        f.datapost.postcookies = "old=1";
        f.datapost.postreferer = site.url("/form");
        makepostparas(f);
        QVERIFY(postfile(f));
        // The rule's cookies are set, yet an interface post must leave them out; the referer is
        // sent all the same.
        QVERIFY(!sent("/post").value(0).header("Cookie").contains("old=1"));
        QCOMPARE(sent("/post").value(0).header("Referer"), site.url("/form").toLatin1());

        // The second round reuses the same article, whose fields are already filled, so
        // makepostparas() is not called again.
        site.clearRequests();
        // A simulated post without a code needs an empty answer, so the "1" of the first round
        // would now be a failure.
        page.body = "";
        site.setPage("/post", page);
        f.datapost.isloginpost = true;
        f.datapost.syncookies = true;
        // Set again so that this round does not depend on what the first one left in the rule.
        f.datapost.postcookies = "old=1";
        QVERIFY(postfile(f));
        QVERIFY(sent("/post").value(0).header("Cookie").contains("old=1"));
        // The cookie from the answer's Set-Cookie header is written back into the rule.
        QVERIFY(f.datapost.postcookies.contains("sid=42"));
    }

    // Three content pages: the post carries page 1, two replies pages 2 and 3 with the site's
    // parameters and reply numbers 1 and 2, written by another account.
    void replies()
    {
        // The parameters between the tags are separated by ";" and each becomes a field of every
        // reply: a=1 and b=2.
        answer("/post", "[reply]a=1;b=2[/reply]");
        answer("/reply", "1");
        TRDataFile f = article("页一#-0-#页二#-0-#页三");
        f.datapost.isreply = true;
        f.datapost.replyfield = "content";
        f.datapost.puser = "user";
        f.datapost.ppsw = "pwd";
        f.datapost.userlist = "ann=1\r\nbob=2";
        draw.value = 0; // the post draws ann
        makepostparas(f);
        QVERIFY(postreply(f));
        const auto posts = sent("/post");
        QCOMPARE(posts.size(), 1);
        // Only the first page belongs to the post; the other pages must not be appended to it.
        QCOMPARE(field(posts[0].body, "content"), form_encode("页一", 0).toLatin1());
        QCOMPARE(field(posts[0].body, "user"), QByteArray("ann"));
        const auto replies = sent("/reply");
        QCOMPARE(replies.size(), 2);
        for (int k = 0; k < 2; ++k) {
            const QByteArray body = replies[k].body;
            QCOMPARE(field(body, "a"), QByteArray("1"));
            QCOMPARE(field(body, "b"), QByteArray("2"));
            QCOMPARE(field(body, "replyno"), QByteArray::number(k + 1));
            QCOMPARE(field(body, "content"), form_encode(k == 0 ? "页二" : "页三", 0).toLatin1());
            // The post's account is taken off the list, so a draw of 0 now gives bob, for both
            // replies.
            QCOMPARE(field(body, "user"), QByteArray("bob"));
            // A reply repeats the other fields of the rule; only the field named by replyfield
            // changes from page to page.
            QCOMPARE(field(body, "title"), QByteArray("%e6%a0%87%e9%a2%98"));
        }
        // ann is gone after the post, while bob stays on the list although both replies used him.
        QCOMPARE(f.datapost.userlist, QString("bob=2"));
        QVERIFY(log.has("状态：文章发布完成", logcolor::black));
    }

    void replyAnswers_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("line");
        QTest::addColumn<TColor>("colour");
        QTest::addColumn<int>("replies");
        // "1" is enough for postfile(), but postreply() needs a bracketed code to know whether
        // replies may follow.
        QTest::newRow("1 is no reply code") << QByteArray("1") << "页一#-0-#页二" << false
                                            << "错误：未返回标准回复代码，不能回复" << logcolor::red << 0;
        // "[ok]" means finished: the second page is not sent, and the result is still a success.
        QTest::newRow("[ok] ends") << QByteArray("[ok]") << "页一#-0-#页二" << true << "状态：文章发布完成"
                                   << logcolor::black << 0;
        // With a single page there is nothing to reply with, so the parameters go unused and the
        // post counts as done.
        QTest::newRow("no reply pages") << QByteArray("[reply]a=1[/reply]") << "页一" << true << "状态：本文无回复项"
                                        << logcolor::black << 0;
        // A lone ";" holds no name and value, so the two pages have no instructions to go with;
        // this fails with a green hint instead of a red error.
        QTest::newRow("no reply parameters") << QByteArray("[reply];[/reply]") << "页一#-0-#页二" << false
                                             << "提示：返回信息无回复指令，不执行回复" << logcolor::green << 0;
    }
    void replyAnswers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, content);
        QFETCH(bool, ok);
        QFETCH(QString, line);
        QFETCH(TColor, colour);
        QFETCH(int, replies);
        answer("/post", reply);
        // The reply address would accept a request, so a count of 0 shows that none was sent, not
        // that one was refused.
        answer("/reply", "1");
        TRDataFile f = article(content);
        f.datapost.isreply = true;
        f.datapost.replyfield = "content";
        makepostparas(f);
        QCOMPARE(postreply(f), ok);
        QVERIFY2(log.has(line, colour), qPrintable(line));
        QCOMPARE(sent("/reply").size(), replies);
    }

    // An error page is no answer of the target's program, whatever its body says: a simulated post
    // whose success is an empty answer, or an interface page that says "1", fails with the
    // network hints when the server answers with an error status; the page is shown as the answer.
    void errorPagesFailThePost_data()
    {
        QTest::addColumn<bool>("loginpost");
        QTest::addColumn<QString>("okcode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // With a normal status, this empty body is exactly what verdicts() accepts for a simulated
        // post; the status alone makes it fail.
        QTest::newRow("simulated, empty 500") << true << "" << 500 << QByteArray();
        QTest::newRow("simulated, empty 404") << true << "" << 404 << QByteArray();
        QTest::newRow("simulated, 403 page holding the code") << true << "发表成功" << 403
                                                              << QByteArray("<p>发表成功 is not allowed</p>");
        QTest::newRow("interface, 502 saying 1") << false << "" << 502 << QByteArray("1");
        QTest::newRow("interface, 500 saying [ok]") << false << "" << 500 << QByteArray("[ok]");
    }
    void errorPagesFailThePost()
    {
        QFETCH(bool, loginpost);
        QFETCH(QString, okcode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        peers::CannedPage page;
        page.status = status;
        // The charset is stated because one body holds Chinese text, which the log line has to
        // show unchanged.
        page.contentType = "text/plain; charset=utf-8";
        page.body = body;
        site.setPage("/post", page);
        // Every row runs through both entry points, since postfile() and postreply() must each
        // refuse an error page.
        for (const bool reply : {false, true}) {
            // init() runs once per row, not per pass, so the second pass would otherwise find the
            // first one's lines and requests.
            log.lines.clear();
            site.clearRequests();
            TRDataFile f = article();
            f.datapost.isloginpost = loginpost;
            f.datapost.postokcode = okcode;
            f.datapost.isreply = reply;
            f.datapost.replyfield = "content";
            makepostparas(f);
            QVERIFY(!(reply ? postreply(f) : postfile(f)));
            QCOMPARE(sent("/post").size(), 1);
            QVERIFY(sent("/reply").isEmpty());
            QVERIFY(!log.has("状态：文章发布完成", logcolor::black));
            // The two entry points word the error differently, but both add the same hints.
            QVERIFY(log.has(reply ? "错误：发布过程出现异常，请检查网络连接" : "错误：未接收到有效返回信息，请检查网络连接",
                            logcolor::red));
            QVERIFY(log.has("提示：3.请确认发布规则-基本设置中的发布网址填写正确，能正常访问", logcolor::green));
            // The log adds a line break after the page text, and has() compares whole lines. An
            // empty page is not looked for.
            if (!body.isEmpty())
                QVERIFY(log.has(QString::fromUtf8(body) + "\r\n", logcolor::black));
            // A failed post must not raise the shared stop flag, which would reach beyond this one
            // article.
            QVERIFY(!stopflag);
        }
    }

    // A target that does not answer fails the post with its hints.
    void noAnswer()
    {
        TRDataFile f = article();
        // Port 1 on loopback normally has no listener, so the connection is refused and no answer
        // of any kind arrives.
        f.datapost.URLpost = "http://127.0.0.1:1/post";
        makepostparas(f);
        QVERIFY(!postfile(f));
        QVERIFY(log.has("错误：未接收到有效返回信息，请检查网络连接", logcolor::red));
        QVERIFY(!stopflag);
    }
};

// Supplies main() with a Qt application object, which the loopback site and the network code need
// for their event handling.
QTEST_MAIN(TstPublish)
#include "tst_publish.moc"
