// Charset detection, the charset table and code-page conversion.
#include "core/charset.h"
#include "core/logsink.h"
#include <QStringEncoder>
#include <QtTest>

namespace {
// Makes page bytes with Qt's encoder and not with codepage_encode, so the conversion under test is
// not checked against itself. The codec has to be a name that Qt knows.
QByteArray inpage(const QString &text, const char *codec)
{
    QStringEncoder enc(codec);
    return enc.encode(text);
}
const QByteArray utf8bom("\xEF\xBB\xBF");

// A log that keeps only the purple lines, the colour in which the fallback to the ANSI code page
// is reported, and drops the rest.
struct Lines : LogSink {
    QStringList purple;
    void append(LogView, const QString &text, TColor colour) override
    {
        if (colour == logcolor::purple)
            purple << text;
    }
    void blankline(LogView) override {}
    void clearviews() override {}
};
} // namespace

class TstCharset : public QObject {
    Q_OBJECT
private slots:
    void table_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codepage");
        QTest::newRow("utf-8") << "utf-8" << 65001;
        QTest::newRow("utf8") << "utf8" << 65001;
        QTest::newRow("upper case") << "GBK" << 936;
        // The table answers 20936, not 936, although text under this name is decoded as GBK, as
        // the detection rows show.
        QTest::newRow("gb2312 keeps its row") << "gb2312" << 20936;
        QTest::newRow("big5") << "big5" << 950;
        QTest::newRow("last row") << "utf-16be" << 1201;
        // 0 means that the name is not in the table; an empty name gives the same.
        QTest::newRow("unlisted") << "x-none" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void table()
    {
        QFETCH(QString, name);
        QFETCH(int, codepage);
        QCOMPARE(charset_codepage(name), codepage);
    }

    void byteHelpers()
    {
        QCOMPARE(bom_codepage(utf8bom + "x"), 65001);
        // The length is given because the text holds a zero byte, and the literal is split because
        // the escape would otherwise take the a as another hex digit.
        QCOMPARE(bom_codepage(QByteArray("\xFF\xFE" "a\0", 4)), 1200);
        QCOMPARE(bom_codepage(QByteArray("\xFE\xFF\0a", 4)), 1201);
        // Two of the three bytes of the UTF-8 mark are not a mark.
        QCOMPARE(bom_codepage(QByteArray("\xEF\xBB")), 0);
        QCOMPARE(bom_codepage(QByteArray()), 0);
        QVERIFY(bytes_startwith("GIF89a", "GIF8"));
        QVERIFY(!bytes_startwith("GI", "GIF8"));
        // Only the first n bytes are compared: ab matches, while the third byte, c against x, does
        // not.
        QVERIFY(bytes_equal("abcd", "abxx", 2));
        QVERIFY(!bytes_equal("abcd", "abxx", 3));
        // Asking for more bytes than the texts hold is false even when they are equal.
        QVERIFY(!bytes_equal("ab", "ab", 3));
    }

    // The rows settle which announcement counts: a byte order mark beats the header, the rule's
    // code page beats the header, and the header beats a meta tag. With none of them readable, the
    // bytes are taken as the ANSI code page.
    void detect_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<int>("codepage");
        QTest::addColumn<QString>("expected");
        // The second character, 镕, exists in GBK but not in GB2312, so a strict GB2312 reading
        // would lose it.
        const QString zh = "朱镕基说中文";
        const QString ct = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=%1\r\n\r\n";
        // The mark is not removed; it stays in the text as its first character.
        QTest::newRow("mark before header") << utf8bom + zh.toUtf8() << ct.arg("gbk") << 0 << QChar(0xFEFF) + zh;
        QTest::newRow("gb2312 read as GBK") << inpage(zh, "GBK") << ct.arg("GB2312") << 0 << zh;
        QTest::newRow("quoted header charset") << zh.toUtf8() << ct.arg("\"utf-8\"") << 0 << zh;
        // The bytes are GBK although their meta tag claims utf-8, so obeying the tag would garble
        // the text.
        QTest::newRow("header beats meta")
            << inpage("<meta charset=utf-8>" + zh, "GBK") << ct.arg("gbk") << 0 << "<meta charset=utf-8>" + zh;
        QTest::newRow("meta charset") << ("<meta charset=utf-8>" + zh).toUtf8() << "" << 0 << "<meta charset=utf-8>" + zh;
        const QString tw = "朱鎔基說中文";
        QTest::newRow("meta http-equiv")
            << inpage("<META http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">" + tw, "Big5") << ""
            << 0 << "<META http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">" + tw;
        QTest::newRow("xml declaration") << ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + zh).toUtf8() << "" << 0
                                         << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + zh;
        QTest::newRow("unlisted name is ANSI") << inpage("<meta charset=x-none>" + zh, "GBK") << "" << 0
                                               << "<meta charset=x-none>" + zh;
        QTest::newRow("nothing announced is ANSI") << inpage(zh, "GBK") << "" << 0 << zh;
        QTest::newRow("rule code page wins") << inpage(tw, "Big5") << ct.arg("gbk") << 950 << tw;
        // A code page given by the rule that has no converter is treated like none and gives ANSI.
        QTest::newRow("unknown code page is ANSI") << inpage(zh, "GBK") << "" << 20261 << zh;
        QTest::newRow("utf-16 mark") << QByteArray("\xFF\xFE" "a\0b\0", 6) << "" << 0 << QChar(0xFEFF) + QString("ab");
        QTest::newRow("invalid utf-8 is read leniently")
            << QByteArray("a\xFF" "b") << ct.arg("utf-8") << 0 << QString("a") + QChar(0xFFFD) + "b";
        QTest::newRow("empty") << QByteArray() << ct.arg("utf-8") << 0 << "";
        // Servers often send Content-Type last, and the header text may come without its
        // closing line break.
        QTest::newRow("header last, trimmed")
            << zh.toUtf8() << "HTTP/1.1 200 OK\r\nServer: Apache\r\nContent-Type: text/html; charset=UTF-8" << 0 << zh;
        QTest::newRow("header last, line feed only")
            << zh.toUtf8() << "HTTP/1.1 200 OK\nContent-Type: text/html; charset=utf-8\n" << 0 << zh;
        const QString ru = "Привет, Україна ґ";
        QTest::newRow("x-mac-ukrainian") << inpage(ru, "x-MacUkraine") << ct.arg("x-mac-ukrainian") << 0 << ru;
        const QString ko = "한국어 문서";
        QTest::newRow("x-cp20949") << inpage(ko, "EUC-KR") << ct.arg("x-cp20949") << 0 << ko;
        // The Mac's CJK pages are their regions' double-byte codes, not the ANSI code page.
        const QString ja = "日本語の文書";
        QTest::newRow("x-mac-japanese") << inpage(ja, "Shift_JIS") << ct.arg("x-mac-japanese") << 0 << ja;
        QTest::newRow("x-mac-chinesetrad") << inpage(tw, "Big5") << ct.arg("x-mac-chinesetrad") << 0 << tw;
        // Read as GBK, as every other name of GB2312: real pages use GBK characters under it.
        QTest::newRow("x-mac-chinesesimp") << inpage(zh, "GBK") << ct.arg("x-mac-chinesesimp") << 0 << zh;
        QTest::newRow("x-mac-korean") << inpage(ko, "EUC-KR") << ct.arg("x-mac-korean") << 0 << ko;
        QTest::newRow("x-mac-japanese in a meta tag")
            << inpage("<meta charset=x-mac-japanese>" + ja, "Shift_JIS") << "" << 0 << "<meta charset=x-mac-japanese>" + ja;
        // The "x-ia5" pages are the 7-bit national forms of ISO 646: brackets and braces are letters.
        QTest::newRow("x-ia5") << QByteArray("$5 ~x") << ct.arg("x-ia5") << 0 << QString::fromUtf16(u"\u00A45 \u203Ex");
        // The German page puts § in place of @, ÄÖÜ in place of the brackets and backslash, and
        // äöüß in place of the braces, bar and tilde.
        QTest::newRow("x-ia5-german") << QByteArray("@1 [\\]{|}~") << ct.arg("x-ia5-german") << 0
                                      << QString::fromUtf16(u"§1 ÄÖÜäöüß");
        QTest::newRow("x-ia5-swedish") << QByteArray("$[\\]{|}~") << ct.arg("x-ia5-swedish") << 0
                                       << QString::fromUtf16(u"¤ÄÖÅäöå\u203E");
        QTest::newRow("x-ia5-norwegian") << QByteArray("@[\\]{|}") << ct.arg("x-ia5-norwegian") << 0
                                         << QString::fromUtf16(u"@ÆØÅæøå");
        // Byte C4 would be Ä in Latin-1, but a 7-bit page has no such byte, so a replacement
        // character appears.
        QTest::newRow("x-ia5 byte above 7 bits")
            << QByteArray("a\xC4" "b") << ct.arg("x-ia5-german") << 0 << QString("a") + QChar(0xFFFD) + "b";
    }

    // What the 7-bit pages read they write back, and a character they lack is reported lost.
    void iso646RoundTrip_data()
    {
        QTest::addColumn<int>("codepage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::newRow("german letters") << 20106 << QString::fromUtf16(u"Größe § Übel") << true;
        // The bytes of the brackets stand for Ä and Ü on this page, so the bracket characters
        // themselves cannot be written.
        QTest::newRow("german has no brackets") << 20106 << QString("a[1]") << false;
        QTest::newRow("swedish") << 20107 << QString::fromUtf16(u"Åsa ¤5") << true;
        QTest::newRow("norwegian") << 20108 << QString::fromUtf16(u"Ærø og Østre å") << true;
        // Byte 24, the dollar sign in ASCII, is the currency sign ¤ on this page.
        QTest::newRow("irv has no dollar") << 20105 << QString("$") << false;
        QTest::newRow("no Chinese") << 20105 << QString("中") << false;
    }
    void iso646RoundTrip()
    {
        QFETCH(int, codepage);
        QFETCH(QString, text);
        QFETCH(bool, whole);
        bool ok = false;
        const QByteArray bytes = codepage_encode(text, codepage, &ok);
        QCOMPARE(ok, whole);
        // Holds for lost characters as well. Without the cast a signed char above 7F would be
        // negative and pass the comparison.
        QVERIFY(std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return uchar(b) < 0x80; }));
        // Text with a lost character cannot come back the same, so only whole texts are read back.
        if (whole)
            QCOMPARE(bytes_mbtext(bytes, codepage), text);
    }
    void detect()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, headers);
        QFETCH(int, codepage);
        QFETCH(QString, expected);
        QCOMPARE(bytes_totext(bytes, headers, codepage), expected);
    }

    // A charset that the converters cannot read falls back to the ANSI code page, and the log
    // says so; a known one says nothing.
    void fallbackIsLogged_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<int>("lines");
        // These charsets have no converter, so each gives exactly one log line.
        for (const char *name : {"johab", "x-cp20261", "x-cp20269", "x-mac-arabic", "x-mac-thai"})
            QTest::newRow(name) << name << 1;
        QTest::newRow("gbk") << "gbk" << 0;
        // A name missing from the table is read as ANSI too, but without a line, since there is no
        // code page to report.
        QTest::newRow("nothing announced") << "x-none" << 0;
    }
    void fallbackIsLogged()
    {
        QFETCH(QString, charset);
        QFETCH(int, lines);
        Lines log;
        set_logsink(&log);
        const QString zh = "中文";
        // The bytes are GBK whatever the header claims, so the text comes out right only if the
        // fallback took the ANSI code page.
        const QString text = bytes_totext(inpage(zh, "GBK"), "Content-Type: text/html; charset=" + charset + "\r\n", 0);
        // The log is a local object and a failing check returns at once, so it is unhooked before
        // the first check.
        set_logsink(nullptr);
        QCOMPARE(text, zh);
        QCOMPARE(log.purple.size(), lines);
        // The line has to name the code page number that could not be read.
        if (lines)
            QVERIFY2(log.purple.first().contains(QString::number(charset_codepage(charset))), qPrintable(log.purple.first()));
    }

    void conversions()
    {
        QVERIFY(codepage_known(936));
        QVERIFY(codepage_known(65001));
        QVERIFY(codepage_known(1252));
        QVERIFY(codepage_known(437));
        QVERIFY(!codepage_known(0));
        QVERIFY(!codepage_known(20261));
        // The ANSI code page is fixed at 936 for these tests, which is why the fallbacks below
        // give GBK bytes.
        QCOMPARE(codepage_ansi(), 936);
        QCOMPARE(codepage_effective(20261), 936);
        QCOMPARE(codepage_effective(950), 950);
        QCOMPARE(codepage_encode("中", 65001), QByteArray("\xE4\xB8\xAD"));
        QCOMPARE(codepage_encode("中", 0), QByteArray("\xD6\xD0"));
        // Neither 0 nor an unknown number fails: both write the ANSI bytes D6 D0.
        QCOMPARE(codepage_encode("中", 99999), QByteArray("\xD6\xD0"));
        QCOMPARE(codepage_encode("é", 1252), QByteArray("\xE9"));
        // Whether every character came through.
        const QString emoji = "表情👍";
        bool ok = true;
        // GBK has no emoji, while GB18030 (54936) and UTF-8 cover the whole of Unicode.
        codepage_encode(emoji, 936, &ok);
        QVERIFY(!ok);
        codepage_encode(emoji, 54936, &ok);
        QVERIFY(ok);
        codepage_encode(emoji, 65001, &ok);
        QVERIFY(ok);
        codepage_encode("中", 28591, &ok);
        QVERIFY(!ok);
        codepage_encode("é", 28591, &ok);
        QVERIFY(ok);
        codepage_encode("é", 20127, &ok);
        QVERIFY(!ok);
        QString text;
        // C3 opens a two-byte sequence that never comes. The strict reading refuses the whole text
        // and leaves it empty, without keeping the a.
        QVERIFY(!codepage_decode_strict("a\xC3", 65001, text));
        QVERIFY(text.isEmpty());
        QVERIFY(codepage_decode_strict("\xD6\xD0", 936, text));
        QCOMPARE(text, QString("中"));
        QCOMPARE(bytes_mbtext("\xD6\xD0", 20936), QString("中"));
        QCOMPARE(ansi_mbtext("\xE4\xB8\xAD", 65001), QString("中"));
        QCOMPARE(bytes_mbtext(QByteArray(), 65001), QString());
        // The digit 0 cannot be the second byte of a GBK pair, so D6 alone is replaced and the 0
        // is kept.
        QCOMPARE(bytes_mbtext("a\xD6" "0", 936), QString("a") + QChar(0xFFFD) + "0");
    }

    // A text cut off inside its last character (a page or a value truncated in transit) keeps a
    // replacement character in its place, as an invalid sequence elsewhere does: the converter
    // held the cut sequence back and it vanished without a trace.  Converters that mark an
    // invalid sequence with the control character SUB give the replacement character as well.
    void cutLastCharacter_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("expected");
        const QString fffd(QChar(0xFFFD));
        QTest::newRow("gbk") << QByteArray("ab\xD6\xD0" "c\xD6") << "gbk" << QString::fromUtf16(u"ab中c") + fffd;
        QTest::newRow("big5") << QByteArray("ab\xA4\xA4" "c\xA4") << "big5" << QString::fromUtf16(u"ab中c") + fffd;
        // Three bytes of a four-byte character: each 81 becomes a replacement character, and the
        // 30 between them is read as the digit 0.
        QTest::newRow("gb18030, four-byte cut") << QByteArray("ab\x81\x30\x81") << "gb18030" << "ab" + fffd + "0" + fffd;
        QTest::newRow("euc-kr") << QByteArray("ab\xB0") << "euc-kr" << "ab" + fffd;
        // One replacement character for each of the two bytes left of the three-byte character.
        QTest::newRow("utf-8") << QByteArray("ab\xE4\xB8") << "utf-8" << "ab" + fffd.repeated(2);
        QTest::newRow("whole") << QByteArray("ab\xD6\xD0") << "gbk" << QString::fromUtf16(u"ab中");
        // Here too the 30 cannot follow the lead byte 81, so it stays as the digit 0 and the text
        // goes on.
        QTest::newRow("shift_jis, invalid inside") << QByteArray("ab\x81\x30" "c") << "shift_jis" << "ab" + fffd + "0c";
        // The page holds a SUB of its own, so the one that the converter puts in for the cut B0
        // stays as well and is not turned into a replacement character.
        QTest::newRow("SUB of the page stays") << QByteArray("a\x1A" "b\xB0") << "euc-kr" << "a\x1A" "b\x1A";
    }
    void cutLastCharacter()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QFETCH(QString, expected);
        const QString text = bytes_totext(bytes, "Content-Type: text/html; charset=" + charset + "\r\n", 0);
        QCOMPARE(text, expected);
        // Reading by code page number has to give the same text as reading by the announced
        // charset.
        QCOMPARE(bytes_mbtext(bytes, charset_codepage(charset)), text);
    }
};

// No application object is created; the conversions work without one.
QTEST_APPLESS_MAIN(TstCharset)
#include "tst_charset.moc"
