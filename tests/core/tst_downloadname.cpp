// Names and extensions of downloads, and the links of download managers.
#include "core/downloadname.h"
#include "core/mime.h"
#include <QtTest>

namespace {
// Encodes through UTF-8, so the Chinese name in the link target survives; the Base64 text itself
// is plain ASCII.
QString b64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}
} // namespace

// Qt Test finds the private slots through moc and runs a slot once per row of the slot with the
// same name plus _data, so the two must be renamed together.
class TstDownloadName : public QObject {
    Q_OBJECT
private slots:
    void fromUrl()
    {
        // The slash inside the query must not count as a path separator, or the name would come
        // out as "2".
        QCOMPARE(url_filename("http://a.com/d/pic.JPG?x=1/2"), QString("pic.JPG"));
        QCOMPARE(url_filename(" "), QString());
        QCOMPARE(url_fileextlc("http://a.com/d/pic.JPG?x=1.png"), QString(".jpg"));
        QCOMPARE(url_fileextlc("http://a.com/d/pic"), QString());
        // The escaped UTF-8 bytes E4 B8 AD become 中, but %3F ends up as lower-case %3f rather than
        // a bare question mark. The real query after it is dropped.
        QCOMPARE(url_filename_dec("http://a.com/%E4%B8%AD%3F.txt?x"), QString("中%3f.txt"));
    }

    void extension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fragment dropped") << "http://a.com/x.jpg#frag" << "http://a.com/x.jpg";
        QTest::newRow("encoded question mark stays") << "x.php%3fid=1" << "x.php%3fid=1";
        QTest::newRow("plain") << "x.png" << "x.png";
        QTest::newRow("no extension") << "dir.d/x" << "dir.d/x";
        QTest::newRow("empty") << "" << "";
    }
    // The expected values show that url_fileext hands back the whole text without its fragment,
    // not the extension alone.
    void extension()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(url_fileext(name), expected);
    }

    void fromHeaders_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("expected");
        // Filled by a single arg() call per row. Escapes such as %96 in an inserted value would be
        // taken as place markers by a second, chained arg().
        const QString h = "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; %1\r\nContent-Length: 5\r\n";
        QTest::newRow("double quotes") << h.arg("filename=\"a b.zip\"") << "a b.zip";
        QTest::newRow("single quotes") << h.arg("filename='c.zip'") << "c.zip";
        QTest::newRow("unquoted") << h.arg("filename= d.zip ; size=5") << "d.zip";
        QTest::newRow("extended utf-8") << h.arg("filename*=UTF-8''%E4%B8%AD%E6%96%87.doc") << "中文.doc";
        QTest::newRow("extended gbk") << h.arg("filename*=\"gbk''%D6%D0.doc\"") << "中.doc";
        // The plain name wins although it stands after the extended one, so order in the header
        // does not decide.
        QTest::newRow("quoted wins over extended")
            << h.arg("filename*=UTF-8''%E4%B8%AD.doc; filename=\"plain.doc\"") << "plain.doc";
        // The name carries no charset of its own; D6 D0 turns into 中 through the gbk of the
        // Content-Type line.
        QTest::newRow("content-type charset") << "Content-Type: text/plain; charset=gbk\r\n"
                                                 "Content-Disposition: attachment; filename=%D6%D0.txt\r\n"
                                              << "中.txt";
        QTest::newRow("unsafe characters") << h.arg("filename=\"a:b.zip\"") << "a%3ab.zip";
        // The UTF-8 bytes of 下载, E4 B8 8B E8 BD BD, pair up as three GBK characters: 涓, 嬭 and 浇.
        // The expected name requires that misreading to be reversed.
        QTest::newRow("raw utf-8 read as ANSI") << h.arg("filename=\"涓嬭浇.zip\"") << "下载.zip";
        QTest::newRow("none") << "Content-Length: 5\r\n" << "";
        // As the transfer client gives them: every byte one character.
        const auto bytewise = [&](const QByteArray &value) { return QString::fromLatin1(h.toLatin1().replace("%1", value)); };
        QTest::newRow("raw utf-8, bytes") << bytewise("filename=\"\xE4\xB8\x8B\xE8\xBD\xBD.zip\"") << "下载.zip";
        // Three bytes cannot pair up as GBK, since AD is left with the dot, so this name has to be
        // recognised as UTF-8 directly.
        QTest::newRow("raw utf-8, odd bytes") << bytewise("filename=\"\xE4\xB8\xAD.zip\"") << "中.zip";
        // D6 D0 is not valid UTF-8, because D0 cannot continue a sequence, which leaves GBK as the
        // reading.
        QTest::newRow("raw gbk, bytes") << bytewise("filename=\"\xD6\xD0\xCE\xC4.doc\"") << "中文.doc";
        QTest::newRow("raw gbk with its charset") << "Content-Type: text/plain; charset=gbk\r\n"
                                                    + bytewise("filename=\"\xD6\xD0.txt\"") << "中.txt";
        // The escapes give 中 and the raw bytes E6 96 87 give 文, so both forms must be joined as
        // bytes before decoding.
        QTest::newRow("raw bytes and escapes") << bytewise("filename=\"%E4%B8%AD\xE6\x96\x87.doc\"") << "中文.doc";
        QTest::newRow("raw bytes, unsafe characters") << bytewise("filename=\"\xE4\xB8\xAD:?.doc\"") << "中%3a%3f.doc";
    }
    void fromHeaders()
    {
        QFETCH(QString, headers);
        QFETCH(QString, expected);
        QCOMPARE(header_filename(headers), expected);
    }

    void headersOrUrl()
    {
        QCOMPARE(http_filename("Content-Disposition: attachment; filename=\"h.zip\"\r\n", "http://a.com/u.zip"),
                 QString("h.zip"));
        // Without a disposition header the name comes from the address, with its escapes decoded.
        QCOMPARE(http_filename("Content-Length: 3\r\n", "http://a.com/%E4%B8%AD.zip"), QString("中.zip"));
        QCOMPARE(http_filename("", "http://a.com/u.zip?x"), QString("u.zip"));
    }

    void mime_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("ext");
        QTest::newRow("upper case with charset") << "Content-Type: IMAGE/JPEG; charset=binary\r\n" << ".jpg";
        QTest::newRow("first listed") << "content-type: application/x-netcdf\r\n" << ".cdf";
        QTest::newRow("last listed") << "Content-Type: x-world/x-vrml\r\n" << ".vrml";
        QTest::newRow("unlisted") << "Content-Type: image/webp\r\n" << "";
        QTest::newRow("no type") << "Content-Length: 3\r\n" << "";
    }
    void mime()
    {
        QFETCH(QString, headers);
        QFETCH(QString, ext);
        QCOMPARE(mime_fileext(headers), ext);
    }

    void signature_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ext");
        // The explicit length keeps the zero byte, at which a QByteArray built from the bare
        // literal would stop.
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0\0\x10", 6) << ".jpg";
        QTest::newRow("bmp") << QByteArray("BM\x36\0\0\0", 6) << ".bmp";
        QTest::newRow("gif") << QByteArray("GIF89a") << ".gif";
        QTest::newRow("pcx") << QByteArray("\x0A\x05\x01\x08\0", 5) << ".pcx";
        QTest::newRow("png") << QByteArray("\x89PNG\r\n") << ".png";
        QTest::newRow("psd") << QByteArray("8BPS\0\1", 6) << ".psd";
        QTest::newRow("tiff intel") << QByteArray("II*\0\x08", 5) << ".tiff";
        QTest::newRow("tiff motorola") << QByteArray("MM\0*\0", 5) << ".tiff";
        QTest::newRow("rar") << QByteArray("Rar!\x1A\x07") << ".rar";
        // Four bytes get no extension even though they begin like the GIF row; the five-byte PCX
        // row is recognised.
        QTest::newRow("four bytes never") << QByteArray("GIF8") << "";
        QTest::newRow("unknown") << QByteArray("hello") << "";
    }
    void signature()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, ext);
        QCOMPARE(bytes_fileext(bytes), ext);
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        const QString target = "http://dl.com/文件.zip";
        QTest::newRow("thunder") << "thunder://" + b64("AA" + target + "ZZ") << target;
        // Only the scheme may vary in case, as Base64 data is case-sensitive.
        QTest::newRow("thunder any case") << "Thunder://" + b64("AA" + target + "ZZ") << target;
        // A payload lacking the AA and ZZ frame yields an empty string, not the bare address
        // inside it.
        QTest::newRow("thunder without frame") << "thunder://" + b64(target) << "";
        // The tail from the ampersand on is no part of the payload; that character does not occur
        // in Base64.
        QTest::newRow("flashget") << "flashget://" + b64("[FLASHGET]" + target + "[FLASHGET]") + "&abc" << target;
        QTest::newRow("flashget without frame") << "flashget://" + b64(target) << "";
        QTest::newRow("qqdl") << "qqdl://" + b64(target) << target;
        QTest::newRow("plain address") << target << target;
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(dlurl_decode(link), expected);
    }
};

// Runs the slots without creating an application object, so a test added here cannot rely on an
// event loop.
QTEST_APPLESS_MAIN(TstDownloadName)
#include "tst_downloadname.moc"
