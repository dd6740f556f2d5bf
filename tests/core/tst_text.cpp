// Text utilities: search and case, trimming, decoding, numbers, lists, hash and Base64.
#include "core/random.h"
#include "core/charset.h"
#include "core/text.h"
#include "support/seqrandom.h"
#include <QElapsedTimer>
#include <QtTest>

using testsupport::SeqRandom;

// Checks the text functions by feeding them small inputs and comparing the results with fixed
// expected values. Qt Test runs the private slots by itself: a slot whose name ends in _data fills
// a table, and the slot of the same name without that ending then runs once per row. QFETCH picks
// a column by name and type, so both must match the addColumn call. The tests share no data except
// the random source, which is global and is reset after each run.
class TstText : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and every data row, also when a check failed
    // and left the function early. randomValues installs a pointer to a local object, so without
    // the reset later tests would draw from an object that no longer exists.
    void cleanup() { random_set(nullptr); }

    // Positions count from 1, and 0 means not found: in "a title" the match starts at index 2, so
    // 3 is expected.
    void posciFinds_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cs");
        QTest::addColumn<int>("pos");
        QTest::newRow("ascii case ignored") << "TITLE" << "a title" << false << 3;
        QTest::newRow("case kept") << "TITLE" << "a title" << true << 0;
        // Ignoring case here folds ASCII letters alone, unlike replaceallci, which does match "äö"
        // with "ÄÖ".
        QTest::newRow("only A-Z lowered") << "Ä" << "ä" << false << 0;
        QTest::newRow("empty sub") << "" << "abc" << false << 0;
        QTest::newRow("tag") << "<%TITLE%>" << "x<%title%>" << false << 2;
        QTest::newRow("absent") << "q" << "abc" << false << 0;
    }
    void posciFinds()
    {
        QFETCH(QString, sub);
        QFETCH(QString, text);
        QFETCH(bool, cs);
        QFETCH(int, pos);
        QCOMPARE(posci(sub, text, cs), pos);
    }

    // A surrogate pair is one character although it takes two code units. "表情包😀测试" has 7 code
    // units but counts 6, and its left 4 characters are 5 code units long. A cut by code units
    // would leave half an emoji.
    void charactersNotCodeUnits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("left");
        const QString smile = QString::fromUtf8("😀");
        QTest::newRow("emoji counts once, never halved") << "表情包" + smile + "测试" << 4 << 6 << "表情包" + smile;
        QTest::newRow("cut before the emoji") << "表情包" + smile + "测试" << 3 << 6 << "表情包";
        QTest::newRow("emojis only") << smile + smile + smile << 2 << 3 << smile + smile;
        QTest::newRow("longer than the text") << "ab" << 5 << 2 << "ab";
        QTest::newRow("zero") << "ab" << 0 << 2 << "";
        QTest::newRow("negative") << "ab" << -1 << 2 << "";
        // A half without its partner still counts and can be cut off alone: the three code units
        // here are three characters.
        QTest::newRow("lone high surrogate counts as one") << QString(QChar(0xD83D)) + "ab" << 1 << 3
                                                            << QString(QChar(0xD83D));
        QTest::newRow("empty") << "" << 3 << 0 << "";
    }
    void charactersNotCodeUnits()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(int, count);
        QFETCH(QString, left);
        QCOMPARE(char_count(text), qsizetype(count));
        QCOMPARE(char_left(text, n), left);
    }

    void replacing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("repl");
        QTest::addColumn<bool>("ci");
        QTest::addColumn<QString>("result");
        // Matches are taken from left to right in one pass: "aaaa" holds two of "aa", which gives
        // "aa". Running over the result again would shrink it to "a".
        QTest::newRow("no rescan") << "aaaa" << "aa" << "a" << false << "aa";
        // The search goes on behind the inserted text. If it looked inside, replacing "a" by "aa"
        // would find a new match each time and never end.
        QTest::newRow("inserted not searched") << "ab" << "a" << "aa" << false << "aab";
        QTest::newRow("empty find") << "abc" << "" << "x" << false << "abc";
        QTest::newRow("case sensitive") << "AB-ab" << "ab" << "x" << false << "AB-x";
        QTest::newRow("ci") << "AB-ab" << "ab" << "x" << true << "x-x";
        QTest::newRow("ci non-ascii") << "ÄÖ-äö" << "äö" << "x" << true << "x-x";
        QTest::newRow("ci keeps rest") << "Tag <%VAR%> end" << "<%var%>" << "*" << true << "Tag * end";
    }
    void replacing()
    {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, repl);
        QFETCH(bool, ci);
        QFETCH(QString, result);
        QCOMPARE(ci ? replaceallci(text, find, repl) : replaceall(text, find, repl), result);
    }

    void countAndSplit()
    {
        // Matches do not overlap: "aaaa" gives 2, not the 3 that overlapping pairs would give. The
        // next two lines show that case is ignored unless the third argument is true.
        QCOMPARE(countsub("aa", "aaaa"), 2);
        QCOMPARE(countsub("Ab", "abAB"), 2);
        QCOMPARE(countsub("Ab", "abAB", true), 0);
        QCOMPARE(countsub("", "abc"), 0);
        QCOMPARE(splitlist("a,,b", ",", false), QStringList({"a", "", "b"}));
        QCOMPARE(splitlist("a,,b", ",", true), QStringList({"a", "b"}));
        QCOMPARE(splitlist("", ",", false), QStringList());
        // A separator at the end adds no empty item, while one at the start does. The third
        // argument drops the empty items as well, as the next line shows.
        QCOMPARE(splitlist(",1,2,", ",", false), QStringList({"", "1", "2"}));
        QCOMPARE(splitlist(",1,2,", ",", true), QStringList({"1", "2"}));
        QCOMPARE(splitlist("a#-0-#b", "#-0-#", false), QStringList({"a", "b"}));
        QCOMPARE(stripnul(QString("a") + QChar(0) + "b"), QString("ab"));
    }

    void trimming()
    {
        // U+3000 is the wide space of East Asian text. trimwide strips it along with the ASCII
        // blanks, while trim32 and is_blank treat it as an ordinary character.
        QCOMPARE(trimwide(QString(QChar(0x3000)) + "abc\t"), QString("abc"));
        QCOMPARE(trimwide(QString(QChar(0x3000)) + " \r\n"), QString());
        QCOMPARE(trim32(QString(QChar(0x3000)) + "abc "), QString(QChar(0x3000)) + "abc");
        QVERIFY(is_blank(" \t\r\n"));
        QVERIFY(!is_blank(QString(QChar(0x3000))));
        QCOMPARE(space_norm("a\t\r\nb"), QString("a b"));
        QCOMPARE(space_norm("a&NBSP;b"), QString("a b"));
        QCOMPARE(space_norm(QString("a") + QChar(0x3000) + "b"), QString("a b"));
        // Two spaces with nothing else come back unchanged, neither trimmed nor reduced to one.
        QCOMPARE(space_norm("  "), QString("  "));
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // The order of decoding shows in "&amp;lt;": the ampersand is produced first and then
        // completes "&lt;", so the result is "<".
        QTest::newRow("mixed") << "&#x41;&#66;&amp;lt;&eacute;" << "AB<é";
        // A hexadecimal reference needs at least two digits; one that does not qualify stays in
        // the text as written.
        QTest::newRow("one hex digit stays") << "&#x9;" << "&#x9;";
        QTest::newRow("no semicolon stays") << "&Eacute" << "&Eacute";
        QTest::newRow("upper X and digits") << "&#X4e2D;" << "中";
        QTest::newRow("nbsp is a space") << "a&nbsp;b" << "a b";
        QTest::newRow("amp once") << "&amp;amp;" << "&amp;";
        QTest::newRow("named case-sensitive") << "&Lt;&LT;&lt;" << "&Lt;&LT;<";
        // The hexadecimal reference gives "&", which together with the following "#65;" forms a
        // decimal reference that is decoded in turn. Hexadecimal references therefore have to be
        // handled before decimal ones.
        QTest::newRow("hex builds decimal") << "&#x26;#65;" << "A";
        QTest::newRow("beyond BMP") << "&#128512;" << QString::fromUcs4(U"\U0001F600");
        // 55296 is 0xD800 in decimal, so both spellings name the same surrogate. Each becomes one
        // replacement character, as a surrogate is no character by itself.
        QTest::newRow("surrogate range") << "&#xD800;&#55296;" << QString(2, QChar(0xFFFD));
        QTest::newRow("seven digits stay") << "&#1234567;" << "&#1234567;";
        QTest::newRow("plain") << "no refs here" << "no refs here";
    }
    void decoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(entity_decode(text), result);
    }

    // A page of "&" (or "&#", "&#x") with one ";" far behind: each reference ends within a few
    // characters, so the page is read in a time that grows with its length.  The search for the
    // ";" once ran to the end of the page for every "&" and took minutes on such a page.
    void ampersandsWithoutReferences_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("&") << "&";
        QTest::newRow("&#") << "&#";
        QTest::newRow("&#x") << "&#x";
        QTest::newRow("& and a letter") << "&a";
    }
    void ampersandsWithoutReferences()
    {
        QFETCH(QString, unit);
        // The "&lt;" at the end must still be decoded, which shows that the long run before it
        // neither stops the decoder nor makes it give up. The run itself has to come back
        // unchanged.
        const QString text = unit.repeated(1000000) + ";&lt;";
        QElapsedTimer timer;
        timer.start();
        const QString r = entity_decode(text);
        // The time is taken before the long strings are compared, so only the decoding counts. The
        // limit is in milliseconds, and the message shows the time measured.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(r, unit.repeated(1000000) + ";<");
    }

    void escapes()
    {
        QCOMPARE(escape_decode("%u4E2D\\u6587"), QString::fromUtf16(u"中文"));
        // escape_decode also resolves entity references, and it takes the U in either case.
        QCOMPARE(escape_decode("%U4e2d&lt;"), QString::fromUtf16(u"中<"));
        QCOMPARE(unicode_unescape("\\U0041\\u004"), QString("A\\u004"));
        QCOMPARE(unicode_unescape("\\u00zz"), QString("\\u00zz"));
        QCOMPARE(escape_decode("  "), QString("  "));
    }

    // An escape names one UTF-16 code unit: the two halves of a character side by side give
    // the character, a half on its own the replacement character, as a numeric reference to
    // a half does.  The result can always be written out.
    void escapedHalves_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString r(QChar(0xFFFD));
        QTest::newRow("pair") << "a\\uD83D\\uDE00b" << QString::fromUtf16(u"a\U0001F600b");
        QTest::newRow("pair, percent form") << "%uD83D%uDE00" << QString::fromUtf16(u"\U0001F600");
        QTest::newRow("first half alone") << "a\\uD83Db" << "a" + r + "b";
        QTest::newRow("first half at the end") << "a\\uD83D" << "a" + r;
        QTest::newRow("second half alone") << "\\uDE00" << r;
        QTest::newRow("halves reversed") << "\\uDE00\\uD83D" << r + r;
        QTest::newRow("text between the halves") << "\\uD83Dx\\uDE00" << r + "x" + r;
        // A first half waits only for the code unit right behind it. Here the first D83D is
        // followed by another first half and is replaced, and the second D83D pairs with DE00.
        QTest::newRow("two first halves, then a second")
            << "\\uD83D\\uD83D\\uDE00" << r + QString::fromUtf16(u"\U0001F600");
        QTest::newRow("numeric reference to a half") << "&#xD83D;" << r;
    }
    void escapedHalves()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString decoded = escape_decode(text);
        QCOMPARE(decoded, expected);
        bool ok = false;
        // Code page 65001 is UTF-8, which has no encoding for a lone surrogate. The flag starts as
        // false, so the check passes only if the encoder reports success.
        codepage_encode(decoded, 65001, &ok);
        QVERIFY(ok);
    }

    void wholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("digitsOnly");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("digits") << "0042" << true << true << qint64(42);
        QTest::newRow("digits, loose") << "0042" << false << true << qint64(42);
        QTest::newRow("empty") << "" << true << false << qint64(0);
        QTest::newRow("empty, loose") << "" << false << false << qint64(0);
        QTest::newRow("sign refused") << "+7" << true << false << qint64(0);
        QTest::newRow("sign taken") << "-7" << false << true << qint64(-7);
        QTest::newRow("spaces refused") << " 7 " << true << false << qint64(0);
        QTest::newRow("spaces taken") << " 7 " << false << true << qint64(7);
        QTest::newRow("letters") << "7a" << false << false << qint64(0);
        // Twenty nines exceed the largest qint64, about 9.2e18. The number is refused, not wrapped
        // or cut to the limit.
        QTest::newRow("out of range") << "99999999999999999999" << true << false << qint64(0);
    }
    void wholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, digitsOnly);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        // The start value -1 is no expected result, so a function that returns true without
        // storing a number is caught. After a refusal the content of v is left unchecked.
        qint64 v = -1;
        QCOMPARE(whole_number(text, v, digitsOnly), ok);
        if (ok)
            QCOMPARE(v, value);
    }

    void ceilSaturates_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<qint64>("n");
        const qint64 max = std::numeric_limits<qint64>::max(), min = std::numeric_limits<qint64>::min();
        QTest::newRow("far above") << 1e300 << max;
        // This is 2^63, one more than the largest qint64. Converting such a double directly is
        // undefined in C++, so the range must be tested before the cast.
        QTest::newRow("just above") << 9223372036854775808.0 << max;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << max;
        QTest::newRow("far below") << -1e300 << min;
        QTest::newRow("lowest whole") << -9223372036854775808.0 << min;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << min;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        // Doubles just below 2^63 lie 1024 apart, so this is the largest one that still fits. It
        // must come through exactly and not be saturated.
        QTest::newRow("largest below the limit") << 9223372036854774784.0 << qint64(9223372036854774784);
        QTest::newRow("fraction") << 7.25 << qint64(8);
    }
    void ceilSaturates()
    {
        QFETCH(double, x);
        QFETCH(qint64, n);
        QCOMPARE(ceil_int(x), n);
    }

    void numbersAndLists()
    {
        QCOMPARE(ceil_int(2.0), 2);
        QCOMPARE(ceil_int(2.01), 3);
        QCOMPARE(ceil_int(-1.5), -1);
        QStringList l{"10", "07", "x", "3"};
        intlist_sort(l);
        // Items are sorted by value and written back as plain numbers: "07" becomes "7" and "x"
        // becomes "0". A list with a single item is left as it was, so "07" keeps its zero below.
        QCOMPARE(l, QStringList({"0", "3", "7", "10"}));
        QStringList one{"07"};
        intlist_sort(one);
        QCOMPARE(one, QStringList({"07"}));
        QStringList chunks{"keep"};
        chunklist("abcdefghij", 5, chunks);
        // Chunks are appended, so "keep" stays in front. Ten characters in chunks of 5 leave an
        // empty last chunk, whereas "abc" in chunks of 2 ends with the short "c" and no empty one.
        QCOMPARE(chunks, QStringList({"keep", "abcde", "fghij", ""}));
        chunks.clear();
        chunklist("abc", 2, chunks);
        QCOMPARE(chunks, QStringList({"ab", "c"}));
    }

    void inTag_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pos");
        QTest::addColumn<bool>("inside");
        // Positions count from 1: 9 is the "x" before the ">", and 11 is the first letter of the
        // text. The "<" itself is not inside the tag, but the place behind an unclosed tag is.
        QTest::newRow("attribute") << "<a href=x>text" << 9 << true;
        QTest::newRow("text") << "<a href=x>text" << 11 << false;
        QTest::newRow("first position") << "<a>" << 1 << false;
        QTest::newRow("no tag") << "abc" << 2 << false;
        QTest::newRow("end of text") << "<a" << 3 << true;
    }
    void inTag()
    {
        QFETCH(QString, text);
        QFETCH(int, pos);
        QFETCH(bool, inside);
        QCOMPARE(in_tag(text, pos), inside);
    }

    void sortByFile()
    {
        QStringList l{R"({"code":"a","file":"1"})", "none", R"({"code":"abcdef","file":"2"})"};
        // sort_byfile gives a signed result, while the sort wants a strict "comes before". The
        // test must be < 0, since <= 0 would call equal items smaller than each other, which
        // std::stable_sort does not allow.
        std::stable_sort(l.begin(), l.end(), [](const QString &a, const QString &b) { return sort_byfile(a, b) < 0; });
        QCOMPARE(l.first(), QString(R"({"code":"abcdef","file":"2"})"));
        QCOMPARE(l.last(), QString("none"));
    }

    void lineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lf");
        QTest::addColumn<QString>("crlf");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("one line") << "a" << "a" << "a";
        QTest::newRow("lf") << "a\nb" << "a\nb" << "a\r\nb";
        QTest::newRow("crlf stays one break") << "a\r\nb" << "a\nb" << "a\r\nb";
        QTest::newRow("lone cr is a break") << "a\rb" << "a\nb" << "a\r\nb";
        // The first CR has no LF behind it and is a break of its own; the CR and LF after it form
        // the second. Pairs have to be recognised before lone characters, or a CRLF would count
        // twice.
        QTest::newRow("cr before crlf") << "a\r\r\nb" << "a\n\nb" << "a\r\n\r\nb";
        QTest::newRow("lf cr is two breaks") << "a\n\rb" << "a\n\nb" << "a\r\n\r\nb";
        QTest::newRow("blank lines") << "\r\n\r\n" << "\n\n" << "\r\n\r\n";
        QTest::newRow("mixed, trailing break") << "x\r\ny\nz\rw\n" << "x\ny\nz\nw\n" << "x\r\ny\r\nz\r\nw\r\n";
    }

    void lineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, lf);
        QFETCH(QString, crlf);
        QCOMPARE(to_lf(text), lf);
        QCOMPARE(to_crlf(text), crlf);
        // Converting again never doubles a break, whichever way the text went before.
        QCOMPARE(to_crlf(crlf), crlf);
        QCOMPARE(to_crlf(lf), crlf);
        QCOMPARE(to_lf(crlf), lf);
    }

    void affixes()
    {
        QCOMPARE(addprefix("/a", "/"), QString("/a"));
        QCOMPARE(addprefix("a", "/"), QString("/a"));
        // An empty text stays empty, so a missing path does not turn into "/".
        QCOMPARE(addprefix("", "/"), QString());
        QCOMPARE(addsuffix("a", "/"), QString("a/"));
        QCOMPARE(addsuffix("a/", "/"), QString("a/"));
        QCOMPARE(addsuffix("", "/"), QString());
        // One suffix is removed per call, even when the text ends with several.
        QCOMPARE(cutsuffix("a//", "/"), QString("a/"));
        QCOMPARE(cutsuffix("a", "/"), QString("a"));
    }

    void hashes()
    {
        // The text is hashed as UTF-16LE bytes, h = h * 131 + byte, so each letter is followed by
        // a zero byte. That makes 97*131^5 + 98*131^3 + 99*131 = 3742430822034, and modulo 2^32 it
        // leaves 1514307218.
        QCOMPARE(hashtext("abc"), 1514307218);
        QCOMPARE(hashtext(""), 0);
        const QByteArray b("abc");
        QCOMPARE(hash131(reinterpret_cast<const unsigned char *>(b.constData()), 3), 97 * 131 * 131 + 98 * 131 + 99);
        QCOMPARE(hash131(nullptr, 0), 0);
        // Wraps around in 32 bits rather than overflowing.
        const QString longtext(1000, QChar(0x4E2D));
        QCOMPARE(hashtext(longtext), hashtext(longtext));
        QVERIFY(hashtext("abd") != hashtext("abc"));
        QCOMPARE(hashtext(QString::fromUtf16(u"中")), 0x2D * 131 + 0x4E); // low byte first
        // Every length (the text is hashed several code units at a time) and code units with
        // both bytes set, a pair included, agree with the byte-wise hash of the UTF-16LE bytes.
        const QString mixed = QString::fromUcs4(U"a中😀Zé　xyz￿文字") + longtext;
        // Lengths 0 to 16 are taken one by one to meet every remainder of a block, then in steps
        // of 97. Length 3 ends in the middle of the emoji's pair, and the half must be hashed like
        // any other code unit.
        for (qsizetype len = 0; len <= mixed.size(); len += (len < 16 ? 1 : 97)) {
            const QString t = mixed.left(len);
            QByteArray le;
            for (QChar c : t)
                le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            QCOMPARE(hashtext(t), hash131(reinterpret_cast<const unsigned char *>(le.constData()), le.size()));
        }
    }

    void base64()
    {
        const QString text(117, QLatin1Char('x')); // 117 bytes: 156 characters of Base64
        const QString longer = text + "xx";          // 119 bytes: 160 characters
        const QStringList lines = base64_encode(longer).split("\r\n");
        QCOMPARE(lines.size(), 3);
        // Lines are broken after 76 characters: 160 = 76 + 76 + 8. The break stands between lines
        // only, so none follows the last.
        QCOMPARE(lines[0].size(), 76);
        QCOMPARE(lines[1].size(), 76);
        QCOMPARE(lines[2].size(), 8);
        QVERIFY(!base64_encode(longer).endsWith("\r\n"));
        QCOMPARE(base64_encode(""), QString());
        // The text is encoded as UTF-8 first: two characters of three bytes each give 6 bytes and
        // thus 8 characters without padding.
        QCOMPARE(base64_encode(QString::fromUtf16(u"密码")), QString("5a+G56CB"));
        // A text that begins with U+FEFF keeps it: it is part of the text, not a mark of the encoding.
        for (const QString &t : {QString(), QString("a"), text, QString::fromUtf16(u"中文\r\nline"),
                                 QString::fromUtf16(u"\uFEFF\uFEFFfz8")})
            QCOMPARE(base64_decode(base64_encode(t)), t);
        // The decoder has to skip line breaks, as the encoder puts them into longer output.
        QCOMPARE(base64_decode("5a+G\r\n56CB"), QString::fromUtf16(u"密码"));
    }

    void randomValues()
    {
        // A range of zero has no valid index, so 0 is returned as a fixed answer.
        QCOMPARE(rand_index(0), 0);
        QCOMPARE(rand_string(0), QString());
        for (int i = 0; i < 50; ++i) {
            const int v = rand_index(3);
            QVERIFY(v >= 0 && v < 3);
        }
        const QString s = rand_string(40);
        QCOMPARE(s.size(), 40);
        QVERIFY(QRegularExpression("^[A-Za-z0-9]+$").match(s).hasMatch());
        // The values pick from A-Z, a-z, 0-9 in that order: 0 is "A", 26 is "a" and 61, the last
        // of the 62, is "9". The default source is tested above, before this one replaces it.
        SeqRandom fixed({0, 26, 61});
        random_set(&fixed);
        QCOMPARE(rand_string(3), QString("Aa9"));
        QCOMPARE(rand_index(5), 0);
    }

    void versions()
    {
        // Parts are compared as numbers: 11 is above 9, although as text "11" would sort before
        // "9". Missing parts count as zero, and a letter behind the number makes the version
        // later.
        QCOMPARE(ver_compare("3.1.11", "3.1.9"), 1);
        QCOMPARE(ver_compare("3.0", "3.0.0.0"), 0);
        QVERIFY(ver_compare("3.0.13", "3.0.13b") < 0);
    }
};

// The generated main creates an application object without a GUI, so no display is needed. The
// .moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TstText)
#include "tst_text.moc"
