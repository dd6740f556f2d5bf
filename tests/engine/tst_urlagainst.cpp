// Links found on a page made absolute against it: a drive path stays a local path only on a page
// that is itself a local file.
#include "engine/work/pagefetch.h"
#include <QtTest>

class TstUrlAgainst : public QObject {
    Q_OBJECT
private slots:
    void resolve_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("web page, drive path") << "http://h.com/d/list.html" << "C:/secret/a.html"
                                              << "http://h.com/d/C:/secret/a.html";
        QTest::newRow("https page, another drive")
            << "https://h.com/list.html" << "D:/x.txt" << "https://h.com/D:/x.txt";
        QTest::newRow("local page, drive path") << "C:/site/list.html" << "C:/site/a.html" << "C:/site/a.html";
        QTest::newRow("web page, rooted link") << "http://h.com/d/list.html" << "/etc/passwd"
                                               << "http://h.com/etc/passwd";
        QTest::newRow("web page, relative link") << "http://h.com/d/list.html" << "a.html" << "http://h.com/d/a.html";
        QTest::newRow("web page, own scheme") << "http://h.com/d/list.html" << "https://o.com/a.html"
                                              << "https://o.com/a.html";
    }
    void resolve()
    {
        QFETCH(QString, base);
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(url_against(base, link), expected);
    }
};

QTEST_GUILESS_MAIN(TstUrlAgainst)
#include "tst_urlagainst.moc"
