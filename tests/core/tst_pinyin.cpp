// Chinese to pinyin by the GBK-indexed table.
#include "core/pinyin.h"
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
#include "core/pinyin_table.inc"
}

// Checks the conversion of Chinese text to pinyin at two levels: topinyin on whole strings, and
// the raw tables behind it, which are included into an unnamed namespace so their slots can be
// read directly. The index table maps a GBK position to a syllable number, and the syllable table
// maps that number to letters. The table tests guard that numbering, since a shifted slot would
// give wrong syllables without any error.
class TstPinyin : public QObject {
    Q_OBJECT
private slots:
    void convert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("digits between") << "中国2024年" << "zhongguo2024nian";
        QTest::newRow("examples") << "汉字拼音测试" << "hanzipinyinceshi";
        QTest::newRow("u-umlaut as v") << "绿女" << "lvnv";
        QTest::newRow("full-width copied") << "ＡＢ，１" << "ＡＢ，１";
        QTest::newRow("ascii and punctuation") << "a-b 。c" << "a-b 。c";
        // A character outside GBK is copied as it is, and conversion goes on with the next one.
        QTest::newRow("not in GBK") << QString::fromUtf8("한") + "中" << QString::fromUtf8("한") + "zhong";
        // The emoji takes two UTF-16 units; both must be copied, in order, or the character would
        // be broken.
        QTest::newRow("beyond the BMP") << QString::fromUtf8("😀中") << QString::fromUtf8("😀zhong");
        QTest::newRow("traditional forms") << "國語" << "guoyu";
        QTest::newRow("one reading each") << "重行长" << "zhongxingchang";
        // The usual reading of a character with several, as names of files and addresses want it.
        QTest::newRow("usual reading: 长") << "长城长江" << "changchengchangjiang";
        QTest::newRow("usual reading: 都") << "首都" << "shoudu";
        QTest::newRow("usual reading: 地") << "地方" << "difang";
        QTest::newRow("usual reading: 率 泊 拓") << "效率停泊开拓" << "xiaolvtingbokaituo";
        // Where running text nearly always reads a character otherwise, that reading wins.
        QTest::newRow("usual reading: 了 还 着") << "好了还看着" << "haolehaikanzhe";
        QTest::newRow("usual reading: 什 曾") << "什么曾经" << "shenmecengjing";
        QTest::newRow("usual reading: 著 钥") << "著名钥" << "zhumingyao";
        QTest::newRow("usual reading: 茄 厦") << "茄子厦门" << "qiezixiamen";
    }
    void convert()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(topinyin(text), expected);
    }

    // Slots 1 to 393 are in strict alphabetical order, 394 is empty, and 395 to 405 hold eleven
    // syllables in an order of their own. No syllable may appear twice.
    void syllableSlots()
    {
        QSet<QString> seen;
        for (int i = 1; i <= 405; ++i) {
            const QString s = QString::fromLatin1(pinyin_syllables[i]);
            if (i == 394) {
                QVERIFY(s.isEmpty());
                continue;
            }
            QVERIFY2(QRegularExpression("^[a-z]{1,6}$").match(s).hasMatch(), qPrintable(s));
            QVERIFY2(!seen.contains(s), qPrintable(s));
            seen.insert(s);
        }
        for (int i = 2; i <= 393; ++i)
            QVERIFY(QString::fromLatin1(pinyin_syllables[i - 1]) < QString::fromLatin1(pinyin_syllables[i]));
        QCOMPARE(QString::fromLatin1(pinyin_syllables[1]), QString("a"));
        QCOMPARE(QString::fromLatin1(pinyin_syllables[393]), QString("zuo"));
        // These are checked by position, from "ei" in 395 to "nv" in 405, because the index refers
        // to syllables by number.
        const QStringList later = QString("ei m n dia cen nou jv qv xv lv nv").split(' ');
        for (int i = 0; i < later.size(); ++i)
            QCOMPARE(QString::fromLatin1(pinyin_syllables[395 + i]), later[i]);
    }

    void indexCoverage()
    {
        int filled = 0;
        for (unsigned short n : pinyin_index) {
            // An entry is 0 for no reading or the number of a filled slot; 394 would yield an
            // empty syllable.
            QVERIFY(n <= 405 && n != 394);
            filled += n > 0;
        }
        // GBK holds about 21,000 Chinese characters; a few rare ones have no usable reading.
        QVERIFY2(filled > 20600 && filled < 21000, qPrintable(QString::number(filled)));
        // GBK lead bytes 81 to FE make 126 rows, and trail bytes 40 to FE make 191 columns. For D6
        // D0 that is row 85, column 144, so entry 85 * 191 + 144 = 16379.
        QCOMPARE(int(sizeof(pinyin_index) / sizeof(pinyin_index[0])), 126 * 191);
        // 中 is D6 D0.
        QCOMPARE(QString::fromLatin1(pinyin_syllables[pinyin_index[(0xD6 - 0x81) * 191 + (0xD0 - 0x40)]]),
                 QString("zhong"));
    }
};

// These tests need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TstPinyin)
#include "tst_pinyin.moc"
