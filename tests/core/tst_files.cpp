// File names and the file chores around downloads.
#include "core/files.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

class TstFiles : public QObject {
    Q_OBJECT
private slots:
    void encodeName()
    {
        QCOMPARE(filename_encode("a:b?c"), QString("a%3ab%3fc"));
        QCOMPARE(filename_encode("\"*/<>\\|"), QString("%22%2a%2f%3c%3e%5c%7c"));
        QCOMPARE(filename_encode("中文 %.jpg"), QString("中文 %.jpg"));
    }

    void validName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("250 characters") << QString(250, 'a') << true;
        QTest::newRow("251 characters") << QString(251, 'a') << false;
        QTest::newRow("folders allowed") << "d/e\\f.jpg" << true;
        QTest::newRow("blank") << "  " << false;
        QTest::newRow("question mark") << "a?.jpg" << false;
        QTest::newRow("colon") << "c:.jpg" << false;
        QTest::newRow("vertical bar") << "a|b" << false;
        QTest::newRow("quote") << "a\"b" << false;
    }
    void validName()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(filename_valid(name), valid);
    }

    void noExt()
    {
        QCOMPARE(filename_noext(" a.b.jpg "), QString("a.b"));
        QCOMPARE(filename_noext("noext"), QString("noext"));
        QCOMPARE(filename_noext(""), QString());
    }

    void chores()
    {
        QTemporaryDir tmp;
        const QString deep = tmp.filePath("a/b/c");
        QVERIFY(dir_ensure(deep));
        QVERIFY(QFileInfo(deep).isDir());
        QVERIFY(dir_ensure(deep));
        QVERIFY(!dir_ensure(""));
        put(tmp.filePath("file"), "x");
        QVERIFY(!dir_ensure(tmp.filePath("file/sub")));

        QCOMPARE(file_size(tmp.filePath("missing")), qint64(-1));
        put(tmp.filePath("src.bin"), QByteArray(100000, 'z'));
        put(tmp.filePath("empty.bin"), QByteArray());
        put(tmp.filePath("dst.bin"), "old");
        QVERIFY(!file_copy(tmp.filePath("empty.bin"), tmp.filePath("dst.bin")));
        QCOMPARE(file_size(tmp.filePath("dst.bin")), qint64(3));
        QVERIFY(!file_copy(tmp.filePath("missing"), tmp.filePath("dst.bin")));
        QVERIFY(file_copy(tmp.filePath("src.bin"), tmp.filePath("dst.bin")));
        QCOMPARE(file_size(tmp.filePath("dst.bin")), qint64(100000));
        QVERIFY(!file_copy(tmp.filePath("src.bin"), tmp.filePath("no/such/dir/x")));
        QCOMPARE(file_size(tmp.filePath("*.bin")) >= 0, true);

        put(tmp.filePath("k1.jpg"), "1");
        put(tmp.filePath("k2.jpg"), "2");
        put(tmp.filePath("k3.png"), "3");
        const QString cwd = QDir::currentPath();
        files_delete(tmp.filePath("k*.jpg"));
        QCOMPARE(QDir::currentPath(), cwd);
        QCOMPARE(file_size(tmp.filePath("k1.jpg")), qint64(-1));
        QCOMPARE(file_size(tmp.filePath("k2.jpg")), qint64(-1));
        QCOMPARE(file_size(tmp.filePath("k3.png")), qint64(1));
        files_delete(tmp.filePath("nothing/*.x"));
    }
};

QTEST_APPLESS_MAIN(TstFiles)
#include "tst_files.moc"
