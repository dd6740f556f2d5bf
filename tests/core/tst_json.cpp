// The JSON columns: lenient reading, compact writing, and texts surviving a round trip.
#include "core/json.h"
#include <QtTest>

// Checks the JSON layer from text to value and back: lenient parsing, typed reads of single keys,
// compact writing, and edits that must leave the rest of a stored text alone. Each slot ending in
// _data fills a table, and Qt Test runs the slot of the same name once for each row, which fetches
// its columns by name. No state is shared between slots, so they may run alone or in any order.
// The write tests lean on the parser, because what is written is also read back.
class TstJson : public QObject {
    Q_OBJECT

private slots:
    void parsesLeniently_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("raw CR LF inside a string") << "{\"items\":\"标题\r\n正文\"}" << "items" << "标题\r\n正文";
        // The NUL is appended as a QChar because a C string literal would end at it. Both control
        // characters must arrive in the value unchanged.
        QTest::newRow("raw tab and NUL") << QString("{\"a\":\"x\ty") + QChar(0) + "z\"}" << "a"
                                         << QString("x\ty") + QChar(0) + "z";
        QTest::newRow("escapes") << "{\"a\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"}" << "a" << "\"\\/\b\f\n\r\t";
        QTest::newRow("unicode escapes") << "{\"a\":\"\\u6807\\u9898\\u0000\"}" << "a" << QString("标题") + QChar(0);
        QTest::newRow("surrogate pair escape") << "{\"a\":\"\\ud83d\\ude00\"}" << "a" << QString::fromUtf8("\xF0\x9F\x98\x80");
        // An unknown escape loses its backslash and keeps its character, so \q reads as q instead
        // of failing the whole text.
        QTest::newRow("unknown escape kept") << "{\"a\":\"\\q\"}" << "a" << "q";
        QTest::newRow("blanks and line breaks between tokens") << "\r\n { \"a\" :\r\n \"1\" } \r\n" << "a" << "1";
        QTest::newRow("byte-order mark") << QString(QChar(0xFEFF)) + "{\"a\":\"b\"}" << "a" << "b";
        // A number is held as the text it was written in: 1.50e3 must not turn into 1500, or
        // saving would change values nobody edited.
        QTest::newRow("number keeps its text") << "{\"a\":1.50e3}" << "a" << "1.50e3";
        QTest::newRow("first of duplicate keys") << "{\"a\":\"1\",\"a\":\"2\"}" << "a" << "1";
    }
    void parsesLeniently()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        JsonValue v;
        QString err;
        QVERIFY2(json_parse(text, v, &err), qPrintable(err));
        QVERIFY(v.isObject());
        QCOMPARE(json_text(v, key), value);
    }

    void refusesMalformed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "  \r\n";
        QTest::newRow("open object") << "{";
        QTest::newRow("missing value") << "{\"a\":}";
        QTest::newRow("single quotes") << "{'a':1}";
        QTest::newRow("trailing comma") << "[1,]";
        QTest::newRow("text after value") << "{\"a\":1} x";
        QTest::newRow("unterminated string") << "{\"a\":\"b}";
        QTest::newRow("bad unicode escape") << "{\"a\":\"\\u12G4\"}";
        // Literals are case-sensitive here, although the quoted text "True" does count as a
        // Boolean in readsBooleans.
        QTest::newRow("bare word") << "True";
        // The brackets balance, so only their depth can make this fail: the parser has to give up
        // before 1000 levels.
        QTest::newRow("deep nesting") << QString(1000, '[') + QString(1000, ']');
    }
    void refusesMalformed()
    {
        QFETCH(QString, text);
        // The value is filled beforehand to prove that a failed parse leaves the caller's value as
        // it was.
        JsonValue v = JsonValue::string("kept");
        QString err;
        QVERIFY(!json_parse(text, v, &err));
        QVERIFY(!err.isEmpty());
        QCOMPARE(v, JsonValue::string("kept"));
        QVERIFY(!json_object(text, v));
    }

    // json_object accepts only an object at the top level. An array holding an object and a plain
    // string are refused although both are valid JSON; an empty object is accepted.
    void objectOnlyForObjects()
    {
        JsonValue v;
        QVERIFY(!json_object("[{\"a\":1}]", v));
        QVERIFY(!json_object("\"text\"", v));
        QVERIFY(json_object("{}", v));
        QCOMPARE(v.size(), 0);
    }

    void readsBooleans_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("ok");
        QTest::newRow("json true") << "true" << true << true;
        QTest::newRow("json false") << "false" << false << true;
        QTest::newRow("\"1\"") << "\"1\"" << true << true;
        QTest::newRow("\"-1\"") << "\"-1\"" << true << true;
        QTest::newRow("\"0\"") << "\"0\"" << false << true;
        QTest::newRow("\"True\"") << "\"True\"" << true << true;
        QTest::newRow("\"FALSE\"") << "\"FALSE\"" << false << true;
        QTest::newRow("empty text") << "\"\"" << false << true;
        QTest::newRow("number 2") << "2" << true << true;
        QTest::newRow("number 0") << "0" << false << true;
        QTest::newRow("null") << "null" << false << true;
        // A false result has two meanings that only the flag tells apart: empty text, null and 0
        // are false with ok true, while a word or an object is false with ok false.
        QTest::newRow("word") << "\"yes\"" << false << false;
        QTest::newRow("object") << "{}" << false << false;
    }
    void readsBooleans()
    {
        QFETCH(QString, value);
        QFETCH(bool, result);
        QFETCH(bool, ok);
        JsonValue v;
        // The row's value is pasted in as raw JSON, so its own quotes decide whether the key holds
        // a text or a literal.
        QVERIFY(json_object("{\"k\":" + value + "}", v));
        // Starting from the opposite of the expected flag proves that the call sets it in both
        // directions.
        bool good = !ok;
        QCOMPARE(json_bool(v, "k", &good), result);
        QCOMPARE(good, ok);
        // A missing key reads as false and is no error. After the rows with a wrong type the flag
        // is still false here, so this call must set it back to true.
        QVERIFY(!json_bool(v, "missing", &good));
        QVERIFY(good);
    }

    void readsIntegers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("ok");
        QTest::newRow("number") << "30" << 30 << true;
        QTest::newRow("negative") << "-5" << -5 << true;
        QTest::newRow("text") << "\"100\"" << 100 << true;
        QTest::newRow("text with blanks") << "\" 7 \"" << 7 << true;
        // Empty text and null mean "not set": they give the caller's default, here -1, and still
        // count as good.
        QTest::newRow("empty text is the default") << "\"\"" << -1 << true;
        QTest::newRow("fraction cut") << "1.9" << 1 << true;
        QTest::newRow("Boolean") << "true" << 1 << true;
        QTest::newRow("text True") << "\"True\"" << 1 << true;
        QTest::newRow("null is the default") << "null" << -1 << true;
        QTest::newRow("word") << "\"abc\"" << -1 << false;
        // 99999999999 is above 2147483647, the largest 32-bit int. It gives the default and a
        // cleared flag, not a clipped or wrapped number.
        QTest::newRow("beyond 32 bits") << "\"99999999999\"" << -1 << false;
        QTest::newRow("array") << "[1]" << -1 << false;
    }
    void readsIntegers()
    {
        QFETCH(QString, value);
        QFETCH(int, result);
        QFETCH(bool, ok);
        JsonValue v;
        QVERIFY(json_object("{\"k\":" + value + "}", v));
        bool good = !ok;
        QCOMPARE(json_int(v, "k", -1, &good), result);
        QCOMPARE(good, ok);
    }

    void textOfScalars()
    {
        JsonValue v;
        QVERIFY(json_object("{\"n\":12,\"b\":false,\"z\":null,\"o\":{\"x\":1}}", v));
        QCOMPARE(json_text(v, "n"), QString("12"));
        QCOMPARE(json_text(v, "b"), QString("false"));
        QCOMPARE(json_text(v, "z"), QString());
        // The flag goes from true to false for the object and back to true for the missing key, so
        // both calls must write it. The text is empty in both cases, and only the flag shows the
        // wrong type.
        bool ok = true;
        QCOMPARE(json_text(v, "o", &ok), QString());
        QVERIFY(!ok);
        QCOMPARE(json_text(v, "missing", &ok), QString());
        QVERIFY(ok);
    }

    // The writer escapes just the quote, the backslash, the slash and NUL. Everything else goes
    // out raw, even line breaks, which strict JSON forbids inside a string, so the written text
    // relies on a lenient reader.
    void writesCompactWithFourEscapes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("quote backslash slash") << "a\"b\\c/d" << "\"a\\\"b\\\\c\\/d\"";
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << "\"a\\u0000b\"";
        QTest::newRow("line breaks raw") << "1\r\n2\n3\t4" << "\"1\r\n2\n3\t4\"";
        QTest::newRow("other control characters raw") << QString(QChar(1)) + QChar(31) << QString("\"") + QChar(1) + QChar(31) + "\"";
        QTest::newRow("beyond ASCII raw") << "标题 é" << "\"标题 é\"";
        QTest::newRow("URL") << "http://a.b/c" << "\"http:\\/\\/a.b\\/c\"";
    }
    void writesCompactWithFourEscapes()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(json_write(JsonValue::string(value)), written);
        JsonValue back;
        QVERIFY(json_parse(written, back));
        QCOMPARE(back.scalarText(), value);
    }

    void writesStructures()
    {
        JsonValue o = JsonValue::object();
        o.set("use", JsonValue::boolean(true));
        o.set("maxsize", JsonValue::number(qint64(100)));
        o.set("ratio", JsonValue::number(0.5));
        o.set("none", JsonValue());
        JsonValue a = JsonValue::array();
        a.append(JsonValue::string("x"));
        a.append(JsonValue::object());
        o.set("list", a);
        QCOMPARE(json_write(o), QString("{\"use\":true,\"maxsize\":100,\"ratio\":0.5,\"none\":null,\"list\":[\"x\",{}]}"));
        // Setting a key that exists replaces its value in place: "use" stays first in the list
        // even though its type changes from Boolean to text.
        o.set("use", JsonValue::string(""));
        QCOMPARE(o.keys(), QStringList({"use", "maxsize", "ratio", "none", "list"}));
        // JSON has no form for NaN, so it is written as null.
        QCOMPARE(json_write(JsonValue::number(std::nan(""))), QString("null"));
    }

    // What the editors do: read a stored object, set the keys they own, write it back.
    void unknownKeysAndOrderSurvive_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("saved");
        QTest::newRow("foreign key kept in place")
            << "{\"zz\":{\"deep\":[1,2.50,\"a\\/b\"]},\"syncookies\":\"\",\"extra\":-1e2,\"useragents\":\"\"}"
            << "{\"zz\":{\"deep\":[1,2.50,\"a\\/b\"]},\"syncookies\":true,\"extra\":-1e2,\"useragents\":\"UA1\r\nUA2\"}";
        QTest::newRow("missing keys appended")
            << "{\"other\":\"标题\\u0000\"}"
            << "{\"other\":\"标题\\u0000\",\"syncookies\":true,\"useragents\":\"UA1\r\nUA2\"}";
    }
    void unknownKeysAndOrderSurvive()
    {
        QFETCH(QString, stored);
        QFETCH(QString, saved);
        JsonValue o;
        QVERIFY(json_object(stored, o));
        // Before any key is set, reading and writing alone must give back the stored text, down to
        // 2.50 and -1e2. This holds for compact texts that use the writer's own escapes; a stored
        // \n escape would come back as a raw line break.
        QCOMPARE(json_write(o), stored);
        o.set("syncookies", JsonValue::boolean(true));
        o.set("useragents", JsonValue::string("UA1\r\nUA2"));
        QCOMPARE(json_write(o), saved);
    }

    void roundTripsStoredTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("cj template") << "{\"syncookies\":\"\",\"containheader\":\"\",\"mlistpages\":\"\",\"useragents\":\"\"}";
        QTest::newRow("plan template") << "{\"filesubpath\":\"\",\"nosaveclist\":\"\",\"plandelaymax\":\"0\"}";
        // The list is a string that itself contains JSON. It must stay a string with its inner
        // quotes escaped, and not be opened into an array.
        QTest::newRow("nested list pages")
            << "{\"mlistpages\":\"[{\\\"name\\\":\\\"a\\\",\\\"num\\\":\\\"2\\\"}]\",\"useragents\":\"\"}";
        QTest::newRow("time tag with backslashes") << "{\"filesubpath\":\"<[time=yyyy\\\\mm\\\\]>\"}";
        QTest::newRow("array of objects") << "[{\"name\":\"x\",\"sort\":0},{}]";
    }
    void roundTripsStoredTexts()
    {
        QFETCH(QString, text);
        JsonValue v;
        QVERIFY(json_parse(text, v));
        QCOMPARE(json_write(v), text);
    }

    // JsonFields reads keys in a chain and stops for good at the first wrong type. Here "a" is
    // read, "b" holds "x" and fails, and then c, d and t keep their starting values although their
    // keys are fine or merely missing.
    void fieldsStopAtFirstWrongType()
    {
        JsonValue o;
        QVERIFY(json_object("{\"a\":\"1\",\"b\":\"x\",\"c\":\"True\",\"d\":\"9\"}", o));
        bool a = false, c = false;
        int b = 5, d = 7;
        QString t = "start";
        JsonFields f(o);
        f.boolean("a", a).integer("b", b).boolean("c", c).integer("d", d).text("missing", t);
        QVERIFY(f.failed());
        QVERIFY(a);
        QCOMPARE(b, 5);
        QVERIFY(!c);
        QCOMPARE(d, 7);
        QCOMPARE(t, QString("start"));

        // A new reader on the same object starts without the failure. With "b" left out, d becomes
        // 9, and the missing text key now overwrites "start" with an empty text.
        JsonFields g(o);
        g.boolean("c", c).integer("d", d).text("missing", t);
        QVERIFY(!g.failed());
        QVERIFY(c);
        QCOMPARE(d, 9);
        QCOMPARE(t, QString());
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The moc output is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstJson)
#include "tst_json.moc"
