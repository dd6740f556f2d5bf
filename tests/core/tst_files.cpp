// File names and the file chores around downloads.
#include "core/files.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Opening with WriteOnly empties an existing file, so a second call replaces the content. The
// QFile closes when it goes out of scope, which flushes the data before the caller looks at the
// file. A failing QVERIFY returns from this helper only: the test is marked failed, but its
// remaining steps still run.
void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

// A function ending in _data fills a table, and QtTest runs the function of the same name once for
// each row, where QFETCH picks the columns by name. The tests that touch the disk build their
// files in a QTemporaryDir of their own, so no test relies on what another one left.
class TstFiles : public QObject {
    Q_OBJECT
private slots:
    void encodeName()
    {
        // An escape is a percent sign and two lower-case hex digits: ":" is 0x3a and becomes
        // "%3a".
        QCOMPARE(filename_encode("a:b?c"), QString("a%3ab%3fc"));
        QCOMPARE(filename_encode("\"*/<>\\|"), QString("%22%2a%2f%3c%3e%5c%7c"));
        // The percent sign itself passes unchanged, as do blanks and Chinese characters, so a name
        // that already holds "%3f" looks the same as an encoded "?".
        QCOMPARE(filename_encode("中文 %.jpg"), QString("中文 %.jpg"));
        // Control characters are padded to two digits, tab giving "%09". The zero character is
        // appended as a QChar because inside the literal it would end the C string.
        QCOMPARE(filename_encode(QString("a\tb\nc") + QChar(0) + QChar(0x7F)), QString("a%09b%0ac%00%7f"));
    }

    void validName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("250 characters") << QString(250, 'a') << true;
        QTest::newRow("251 characters") << QString(251, 'a') << false;
        // Both separators pass here although filename_encode escapes them: this check takes a name
        // with folders in front, the encoder a single name.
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

    // The limit is 250 bytes of UTF-8, not 250 characters. What is cut comes off the end of the
    // base name, and a short extension stays whole.
    void fitName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fitted");
        const QString zh = QString::fromUtf16(u"中");
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("short") << "a.jpg" << "a.jpg";
        QTest::newRow("250 bytes") << QString(246, 'a') + ".zip" << QString(246, 'a') + ".zip";
        QTest::newRow("251 bytes") << QString(247, 'a') + ".zip" << QString(246, 'a') + ".zip";
        // A Chinese character takes 3 bytes here. The extension needs 4, which leaves 246 for the
        // base, and 246 / 3 gives 82 characters.
        QTest::newRow("Chinese, extension kept") << zh.repeated(100) + ".doc" << zh.repeated(82) + ".doc";
        // 83 * 3 = 249 bytes, so nothing is cut; an 84th character would need 252.
        QTest::newRow("83 Chinese fit") << zh.repeated(83) << zh.repeated(83);
        // An emoji takes 4 bytes in UTF-8 and two QChars in the string. 1 + 62 * 4 = 249 fits, and
        // a 63rd would reach 253, so it goes whole and no half pair stays behind.
        QTest::newRow("no character cut in two") << "a" + emoji.repeated(70) << "a" + emoji.repeated(62);
        // 83 escapes take 249 bytes. A plain cut at 250 would keep the next "%" without its
        // digits.
        QTest::newRow("no escape cut in two") << QString("%3f").repeated(100) << QString("%3f").repeated(83);
        // 1 + 83 * 3 = 250 meets the limit exactly, so the 84th escape is dropped whole.
        QTest::newRow("escape cut after its percent") << "a" + QString("%3f").repeated(100) << "a" + QString("%3f").repeated(83);
        // 300 characters after the dot could never be kept whole within the limit, so the name is
        // cut as if it had no extension: 2 + 248 = 250.
        QTest::newRow("long extension is no extension") << "h." + QString(300, 'x') << "h." + QString(248, 'x');
        QTest::newRow("leading dot is no extension") << "." + QString(300, 'x') << "." + QString(249, 'x');
    }
    void fitName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fitted);
        const QString r = filename_fit(name);
        QCOMPARE(r, fitted);
        // Measured apart from the expected text, so a table row with a wrong expectation cannot
        // let an overlong name through.
        QVERIFY(r.toUtf8().size() <= 250);
    }

    void noExt()
    {
        // Blanks at both ends go first, then only the last extension: "a.b" keeps its inner dot.
        QCOMPARE(filename_noext(" a.b.jpg "), QString("a.b"));
        QCOMPARE(filename_noext("noext"), QString("noext"));
        QCOMPARE(filename_noext(""), QString());
    }

    void folderSlash_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty stays empty") << "" << "";
        QTest::newRow("gets a slash") << "/tmp/up" << "/tmp/up/";
        QTest::newRow("slash kept") << "/tmp/up/" << "/tmp/up/";
        // A closing backslash counts as a separator on every platform, so no "/" is added behind
        // it.
        QTest::newRow("backslash kept") << "C:\\up\\" << "C:\\up\\";
        QTest::newRow("relative") << "2026/12" << "2026/12/";
        QTest::newRow("only a slash") << "/" << "/";
    }

    void folderSlash()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(folder_slash(folder), expected);
    }

    void chores()
    {
        QTemporaryDir tmp;
        const QString deep = tmp.filePath("a/b/c");
        QVERIFY(dir_ensure(deep));
        QVERIFY(QFileInfo(deep).isDir());
        // A folder that already exists is a success, so callers need not test for it first.
        QVERIFY(dir_ensure(deep));
        QVERIFY(!dir_ensure(""));
        put(tmp.filePath("file"), "x");
        // A plain file stands where a parent folder is needed, so the folder cannot be made and
        // the call has to say so.
        QVERIFY(!dir_ensure(tmp.filePath("file/sub")));

        // -1 tells a missing file from an empty one, whose size would be 0.
        QCOMPARE(file_size(tmp.filePath("missing")), qint64(-1));
        put(tmp.filePath("src.bin"), QByteArray(100000, 'z'));
        put(tmp.filePath("empty.bin"), QByteArray());
        put(tmp.filePath("dst.bin"), "old");
        // An empty source is refused, and the 3 bytes of "old" checked next show that the target
        // was not emptied before the refusal.
        QVERIFY(!file_copy(tmp.filePath("empty.bin"), tmp.filePath("dst.bin")));
        QCOMPARE(file_size(tmp.filePath("dst.bin")), qint64(3));
        QVERIFY(!file_copy(tmp.filePath("missing"), tmp.filePath("dst.bin")));
        QVERIFY(file_copy(tmp.filePath("src.bin"), tmp.filePath("dst.bin")));
        QCOMPARE(file_size(tmp.filePath("dst.bin")), qint64(100000));
        // The copy does not create the target's folders; a caller has to run dir_ensure first.
        QVERIFY(!file_copy(tmp.filePath("src.bin"), tmp.filePath("no/such/dir/x")));
        QCOMPARE(file_size(tmp.filePath("*.bin")) >= 0, true);

        put(tmp.filePath("k1.jpg"), "1");
        put(tmp.filePath("k2.jpg"), "2");
        put(tmp.filePath("k3.png"), "3");
        // The current folder belongs to the whole process, so a delete that changed it would shift
        // the relative paths of all other code.
        const QString cwd = QDir::currentPath();
        files_delete(tmp.filePath("k*.jpg"));
        QCOMPARE(QDir::currentPath(), cwd);
        QCOMPARE(file_size(tmp.filePath("k1.jpg")), qint64(-1));
        QCOMPARE(file_size(tmp.filePath("k2.jpg")), qint64(-1));
        QCOMPARE(file_size(tmp.filePath("k3.png")), qint64(1));
        // Nothing is checked afterwards: the call only has to return when the folder of the mask
        // does not exist.
        files_delete(tmp.filePath("nothing/*.x"));
        // A mask's size is the first matching file's by name, whatever order the folder lists.
        put(tmp.filePath("m2.dat"), "22");
        // The sizes differ so that the result tells which file was picked, and the files are made
        // out of name order so that creation order cannot give the right answer by luck.
        put(tmp.filePath("m1.dat"), "1");
        put(tmp.filePath("m3.dat"), "333");
        // A name in other case is another file where the folder tells case apart.
        put(tmp.filePath("M0.DAT"), "4444");
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
        // Here the mask matches "M0.DAT" as well, and it sorts before "m1.dat", so its 4 bytes are
        // the answer.
        QCOMPARE(file_size(tmp.filePath("m*.dat")), qint64(4));
#else
        QCOMPARE(file_size(tmp.filePath("m*.dat")), qint64(1));
#endif
    }

    // A copy onto the file itself (under any of its names) is refused and leaves the file whole;
    // a copy that breaks off leaves the old target and no temporary file behind.
    void copyNeverHarmsTheTarget_data()
    {
        QTest::addColumn<QString>("target"); // how the target is reached
        QTest::addColumn<bool>("ok");
        QTest::newRow("same path") << "same" << false;
        QTest::newRow("same file through a detour") << "detour" << false;
        QTest::newRow("symbolic link to the source") << "symlink" << false;
        QTest::newRow("hard link to the source") << "hardlink" << false;
        QTest::newRow("disk full while writing") << "full" << false;
        QTest::newRow("another file") << "other" << true;
        QTest::newRow("link to another file") << "otherlink" << true;
    }
    void copyNeverHarmsTheTarget()
    {
        // The branches below set two things: dst, the path given to the copy, and before, what
        // must be readable through dst if the copy is refused.
        QFETCH(QString, target);
        QFETCH(bool, ok);
        QTemporaryDir tmp;
        // The folder has to exist for "sub/../qx.sdb" to resolve, and it also holds the link of
        // the "otherlink" row.
        QDir().mkpath(tmp.filePath("sub"));
        // Twice the size limit set in the "full" row, so that write is sure to break off.
        const QByteArray data(100000, 's');
        const QString src = tmp.filePath("qx.sdb");
        put(src, data);
        QString dst = tmp.filePath("other.sdb");
        QByteArray before = "old target";
        if (target == "same") {
            dst = src;
            before = data;
        } else if (target == "detour") {
            // The text differs from src although the file is the same, so comparing the two paths
            // as strings would miss it.
            dst = tmp.filePath("sub/../qx.sdb");
            before = data;
        } else if (target == "symlink") {
            dst = tmp.filePath("link.sdb");
            QVERIFY(QFile::link(src, dst));
            before = data;
        } else if (target == "hardlink") {
            dst = tmp.filePath("hard.sdb");
            // The system call is used because QFile::link makes a symbolic link on Unix. Resolving
            // links does not unmask a hard link: both names are real paths, and only the file's
            // identity shows that they are one.
            QCOMPARE(::link(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData()), 0);
            before = data;
        } else if (target == "otherlink") {
            put(tmp.filePath("other.sdb"), before);
            dst = tmp.filePath("sub/link.sdb");
            QVERIFY(QFile::link(tmp.filePath("other.sdb"), dst));
        } else {
            put(dst, before);
        }
        QString error;
        bool copied = false;
        if (target == "full") {
            // Files of this process may not grow beyond 50000 bytes: the write fails half-way.
            rlimit old{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
            rlimit small = old;
            // Only the soft limit is lowered. The hard limit stays, so the process may raise the
            // soft one again afterwards.
            small.rlim_cur = 50000;
            // The default action of SIGXFSZ ends the process. With the signal ignored, the write
            // returns an error that file_copy can report.
            const auto prev = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            // The result is kept and compared only after the limit and the signal handler are
            // restored. A failing QCOMPARE here would return at once and leave the limit in force
            // for the later tests.
            copied = file_copy(src, dst, &error);
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, prev);
        } else {
            copied = file_copy(src, dst, &error);
        }
        QCOMPARE(copied, ok);
        // The error text is filled exactly when the copy fails; a success leaves it empty.
        QCOMPARE(error.isEmpty(), ok);
        QFile f(dst);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Opening dst follows a link, so the "otherlink" row reads the file behind it.
        QCOMPARE(f.readAll(), ok ? data : before);
        QFile s(src);
        QVERIFY(s.open(QIODevice::ReadOnly));
        QCOMPARE(s.readAll(), data);
        // Nothing else is left in the folders: no temporary file of the copy.
        QStringList names = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed too, since a temporary file may have a name starting with a dot.
        names += QDir(tmp.filePath("sub")).entryList(QDir::Files | QDir::Hidden);
        QStringList expected{"qx.sdb"};
        // In the "same" and "detour" rows dst is qx.sdb itself, which is already in the list;
        // adding it again would expect it twice.
        if (target != "same" && target != "detour")
            expected << QFileInfo(dst).fileName();
        if (target == "otherlink") {
            // The link stays a link; the file it names got the copy.
            expected << "other.sdb";
            QVERIFY(QFileInfo(dst).isSymLink());
            QFile o(tmp.filePath("other.sdb"));
            QVERIFY(o.open(QIODevice::ReadOnly));
            QCOMPARE(o.readAll(), data);
        }
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
    }

    // Masks know "*" and "?" only: brackets are part of the name.
    void deleteByMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("left");
        // Read as a character set, "[1]" would match "1" and delete "a1.jpg". That file has to
        // stay, and the one with real brackets has to go.
        QTest::newRow("brackets are literal") << "a[1].jpg" << QStringList{"a1.jpg", "ab.jpg", "a{1}.jpg", "b.png"};
        QTest::newRow("braces are literal") << "a{1}.jpg" << QStringList{"a1.jpg", "a[1].jpg", "ab.jpg", "b.png"};
        // "a1.jpg" and "ab.jpg" go. "a[1].jpg" has three characters where the mask allows one, so
        // it stays.
        QTest::newRow("question mark: one character") << "a?.jpg" << QStringList{"a[1].jpg", "a{1}.jpg", "b.png"};
        // The bracket never closes, which would be a faulty set in a glob; as a literal it simply
        // matches "a[1].jpg".
        QTest::newRow("star with brackets") << "a[*" << QStringList{"a1.jpg", "ab.jpg", "a{1}.jpg", "b.png"};
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
        QTest::newRow("case ignored") << "B.PNG" << QStringList{"a1.jpg", "a[1].jpg", "ab.jpg", "a{1}.jpg"};
#else
        // Where the folder tells "B.PNG" from "b.png", so does the mask.
        QTest::newRow("case counts") << "B.PNG" << QStringList{"a1.jpg", "a[1].jpg", "ab.jpg", "a{1}.jpg", "b.png"};
        QTest::newRow("case counts with a star") << "A*.JPG" << QStringList{"a1.jpg", "a[1].jpg", "ab.jpg", "a{1}.jpg", "b.png"};
#endif
        QTest::newRow("every file") << "*" << QStringList{};
    }
    void deleteByMask()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, left);
        QTemporaryDir tmp;
        for (const char *n : {"a1.jpg", "a[1].jpg", "ab.jpg", "a{1}.jpg", "b.png"})
            put(tmp.filePath(n), "x");
        // The folder is joined in front of the mask, so wildcards occur in the last part of the
        // path only.
        files_delete(tmp.filePath(mask));
        QStringList names = QDir(tmp.path()).entryList(QDir::Files);
        names.sort();
        // Both lists are sorted the same way, because the order of entryList need not be that of
        // QStringList::sort.
        left.sort();
        QCOMPARE(names, left);
    }

    // A mask's literal head and tail decide most names before any pattern runs; every name is
    // still judged as the pattern judges it, case-equivalents outside ASCII included.  A folder
    // is never deleted, whatever its name.  Folder names end in "/" here.
    void deleteByMaskInFolder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("left");
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
        QTest::newRow("partial downloads")
            << QStringList{"a.jpg", "b._tmp", "C._TMP", "b._tmp.jpg", "x_tmp", "d._tmp/"} << "*._tmp"
            << QStringList{"a.jpg", "b._tmp.jpg", "d._tmp/", "x_tmp"};
        QTest::newRow("head and tail") << QStringList{"b1.jpg", "B2.JPG", "ab.jpg", "b3.png", "b.jpg"} << "b*.jpg"
                                       << QStringList{"ab.jpg", "b3.png"};
        QTest::newRow("question mark in the tail") << QStringList{"a.jpg", "a.jpeg", "a.jp", "a.jpG"} << "*.jp?"
                                                   << QStringList{"a.jp", "a.jpeg"};
        // U+212A, the Kelvin sign, folds to "k" when case is ignored, so an ASCII-only comparison
        // of the mask's tail would wrongly keep this file.
        QTest::newRow("kelvin sign is a k") << QStringList{QString::fromUtf8("a.\u212A"), "a.k", "a.x"} << "*.K"
                                            << QStringList{"a.x"};
        QTest::newRow("long s is an s") << QStringList{QString::fromUtf8("a.\u017F"), "a.S", "a.x"} << "*.s"
                                        << QStringList{"a.x"};
        QTest::newRow("wide tail") << QStringList{QString::fromUtf8("图片.jpg"), QString::fromUtf8("图.JPG"), "a.png"}
                                   << QString::fromUtf8("图*") << QStringList{"a.png"};
        QTest::newRow("no wildcard") << QStringList{"A._TMP", "b._tmp"} << "a._tmp" << QStringList{"b._tmp"};
#else
        // Names compared exactly, as the folder compares them: "Photo.JPG" is not "photo.jpg".
        QTest::newRow("partial downloads")
            << QStringList{"a.jpg", "b._tmp", "C._TMP", "b._tmp.jpg", "x_tmp", "d._tmp/"} << "*._tmp"
            << QStringList{"C._TMP", "a.jpg", "b._tmp.jpg", "d._tmp/", "x_tmp"};
        // "b.jpg" goes too, as the star may stand for nothing. "B2.JPG" differs in the head and
        // "b4.JPG" in the tail, so both ends are compared by exact case.
        QTest::newRow("head and tail") << QStringList{"b1.jpg", "B2.JPG", "ab.jpg", "b3.png", "b.jpg", "b4.JPG"}
                                       << "b*.jpg" << QStringList{"B2.JPG", "ab.jpg", "b3.png", "b4.JPG"};
        // The question mark needs exactly one character: "a.jp" has none and "a.jpeg" has two.
        // "a.jpG" goes, since the wildcard takes either case.
        QTest::newRow("question mark in the tail") << QStringList{"a.jpg", "a.jpeg", "a.jp", "a.jpG"} << "*.jp?"
                                                   << QStringList{"a.jp", "a.jpeg"};
        QTest::newRow("one photo, not its capital twin") << QStringList{"photo.jpg", "Photo.JPG", "PHOTO.jpg"}
                                                         << "photo.jpg" << QStringList{"PHOTO.jpg", "Photo.JPG"};
        QTest::newRow("kelvin sign is no k") << QStringList{QString::fromUtf8("a.\u212A"), "a.k", "a.K"} << "*.K"
                                             << QStringList{QString::fromUtf8("a.\u212A"), "a.k"};
        QTest::newRow("long s is no s") << QStringList{QString::fromUtf8("a.\u017F"), "a.S", "a.s"} << "*.s"
                                        << QStringList{QString::fromUtf8("a.\u017F"), "a.S"};
        // The head is a character outside ASCII and the tail is open, so the capital "JPG" does
        // not matter.
        QTest::newRow("wide tail") << QStringList{QString::fromUtf8("图片.jpg"), QString::fromUtf8("图.JPG"), "a.png"}
                                   << QString::fromUtf8("图*") << QStringList{"a.png"};
        QTest::newRow("no wildcard") << QStringList{"A._TMP", "a._tmp", "b._tmp"} << "a._tmp"
                                     << QStringList{"A._TMP", "b._tmp"};
#endif
    }
    void deleteByMaskInFolder()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, mask);
        QFETCH(QStringList, left);
        QTemporaryDir tmp;
        for (const QString &n : names) {
            // The slash only marks a folder in the table; it is taken off before mkdir and put
            // back when the folder is listed below.
            if (n.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(tmp.path()).mkdir(n.chopped(1)));
            else
                put(tmp.filePath(n), "x");
        }
        files_delete(tmp.filePath(mask));
        QStringList found;
        for (const QFileInfo &f : QDir(tmp.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            found << f.fileName() + (f.isDir() ? QStringLiteral("/") : QString());
        found.sort();
        left.sort();
        QCOMPARE(found, left);
    }

    // A path climbs when one of its parts, between "/" or "\\", is two dots or more with blanks
    // at most: text of a page put into a folder template must not lead above the folder.
    void pathClimbs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("climbs");
        QTest::newRow("plain folders") << "a/b/c" << false;
        QTest::newRow("one dot") << "a/./b" << false;
        QTest::newRow("two dots") << "a/../b" << true;
        QTest::newRow("backslashes") << "a\\..\\b" << true;
        // The blanks around the dots are ignored, so padding does not hide a climbing part.
        QTest::newRow("blanks around") << "a/ .. /b" << true;
        QTest::newRow("three dots") << "..." << true;
        QTest::newRow("dots inside a name") << "a..b/c" << false;
        // The part is "b..", and one other character is enough to make it an ordinary name.
        QTest::newRow("dots after a name") << "a/b../c" << false;
        QTest::newRow("empty parts") << "a//b/" << false;
    }
    void pathClimbs()
    {
        QFETCH(QString, path);
        QFETCH(bool, climbs);
        QCOMPARE(path_climbs(path), climbs);
    }
};

// This main creates no application object, so code tested here must work without an event loop or
// a QCoreApplication.
QTEST_APPLESS_MAIN(TstFiles)
#include "tst_files.moc"
