// The servers that get the user's accounts keep the key they showed first: a publishing site over
// https, an upload server over FTPS and over SFTP.  The first connection remembers the key, the
// same key is accepted again, another key is refused with a line that names the host and the file
// of remembered keys, and the server with the other key gets neither the post nor the password.
// Collected pages are not checked.
#include "core/appdir.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/net/jclftp.h"
#include "core/net/netstate.h"
#include "core/net/trust.h"
#include "core/random.h"
#include "core/runstate.h"
#include "engine/work/publish.h"
#include "engine/work/upload.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include "support/testsupport.h"
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class LogRecorder : public LogSink {
public:
    QStringList info, red;
    void append(LogView view, const QString &text, TColor colour) override
    {
        if (view == LogView::Info)
            info << text;
        if (view == LogView::Info && colour == logcolor::red)
            red << text;
    }
    void blankline(LogView) override {}
    void clearviews() override {}
};

class FirstDraw : public WhRandom {
public:
    quint64 draw(quint64) override { return 0; }
};

// The upload client, keeping the commands it sends.
class RecordingFtp : public TJclftp {
public:
    QList<QByteArray> commands;

protected:
    void onCommandSent(const QByteArray &line) override
    {
        commands << line.trimmed();
        TJclftp::onCommandSent(line);
    }
};

QStringList lines_of(const QString &path)
{
    return QString::fromUtf8(testsupport::read_file(path)).split('\n', Qt::SkipEmptyParts);
}

// The remembered key of the host at port `from` is moved to port `to`: the server there shows
// another key than the one remembered for it, as a server does whose key was replaced.
bool move_line(int from, int to)
{
    QString text = QString::fromUtf8(testsupport::read_file(trust_file()));
    const QString a = QStringLiteral("127.0.0.1:%1 ").arg(from);
    if (!text.contains(a))
        return false;
    text.replace(a, QStringLiteral("127.0.0.1:%1 ").arg(to));
    return testsupport::write_file(trust_file(), text.toUtf8());
}

// The refusal names the host and the file where its line can be removed.
bool refusal_logged(const QStringList &info, int port)
{
    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    for (const QString &l : info)
        if (l.startsWith(QStringLiteral("错误：")) && l.contains(host) && l.contains(trust_file()) && l.contains("删除"))
            return true;
    return false;
}

} // namespace

class TstTrust : public QObject {
    Q_OBJECT
    QTemporaryDir programdir, certsa, certsb, roota, rootb, local;
    QString certa, keya, certb, keyb;
    LogRecorder log;
    FirstDraw draw;

    TRDataFile post(const peers::HttpFixture &site)
    {
        TRDataFile f;
        f.userparas = {TRParaItem{}};
        f.userparas[0].title = QStringLiteral("标题");
        f.userparas[0].value = QStringLiteral("标题");
        f.postparas = {{"title", "<[标题]>", {}}};
        TRDataPost &p = f.datapost;
        p.URLpost = site.url("/post");
        p.ptitle = "title";
        p.Len_t_s = 1;
        p.Len_t_l = 100;
        p.puser = "user";
        p.ppsw = "pw";
        p.userlist = "ann=s3cret";
        makepostparas(f);
        return f;
    }

    TRDataFile files(int port, bool sftp, const QString &root)
    {
        TRDataFile f;
        f.savepath = local.path() + "/";
        f.datacj.down = true;
        QFile::remove(local.filePath("a.bin"));
        testsupport::write_file(local.filePath("a.bin"), "abc");
        f.upfiles = "http://pub/a.bin";
        TRDataPost &p = f.datapost;
        p.FTP = true;
        p.FTPserver = "127.0.0.1";
        p.FTPport = port;
        p.FTPuser = "tester";
        p.FTPpsw = "secret";
        p.FTPpasv = 1;
        p.useftps = !sftp;
        p.usesftp = sftp;
        p.pathfile = root + "/up";
        return f;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(peers::make_certificate(certsa.path(), &certa, &keya));
        QVERIFY(peers::make_certificate(certsb.path(), &certb, &keyb));
        set_app_dir(programdir.path());
        net_init();
        set_logsink(&log);
        random_set(&draw);
    }
    void cleanupTestCase()
    {
        upload_freeall();
        set_logsink(nullptr);
        random_set(nullptr);
    }
    void init()
    {
        if (QFileInfo(trust_file()).isDir() && !QFileInfo(trust_file()).isSymLink())
            QDir(trust_file()).removeRecursively();
        QFile::remove(trust_file());
        log.info.clear();
        log.red.clear();
        stopflag = false;
        workflag = true;
        trycount = 1;
        nettimeout = 10;
    }

    void publishingSiteKeepsItsCertificate()
    {
        peers::HttpFixture a, b;
        QVERIFY(a.start(certa, keya));
        QVERIFY(b.start(certb, keyb));
        peers::CannedPage ok;
        ok.body = "1";
        a.setPage("/post", ok);
        b.setPage("/post", ok);

        TRDataFile f = post(a);
        QVERIFY(postfile(f));
        QCOMPARE(lines_of(trust_file()).size(), 1);
        QVERIFY(lines_of(trust_file()).first().startsWith(QStringLiteral("127.0.0.1:%1 tls ").arg(a.port())));
        QCOMPARE(QFileInfo(trust_file()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The same key again: accepted, nothing new remembered.
        f = post(a);
        QVERIFY(postfile(f));
        QCOMPARE(a.requestsTo("/post").size(), 2);
        QCOMPARE(lines_of(trust_file()).size(), 1);

        // Another key: refused before the post leaves, with the way to accept it.
        QVERIFY(move_line(a.port(), b.port()));
        log.info.clear();
        f = post(b);
        QVERIFY(!postfile(f));
        QVERIFY(b.requests().isEmpty());
        QVERIFY2(refusal_logged(log.info, b.port()), qPrintable(log.info.join('\n')));

        // Pages collected from that server are not checked.
        QString url = b.url("/post"), content, cookies;
        QVERIFY(url_get(url, content, cookies, false, false, false, 0, false, false, false, QString(), QString()));
        QCOMPARE(b.requests().size(), 1);

        // The host's line removed: the next post remembers the new key.
        QVERIFY(testsupport::write_file(trust_file(), ""));
        f = post(b);
        QVERIFY(postfile(f));
        QCOMPARE(b.requestsTo("/post").size(), 2);
        QCOMPARE(b.requestsTo("/post").last().method, QByteArray("POST"));
        QVERIFY(lines_of(trust_file()).value(0).startsWith(QStringLiteral("127.0.0.1:%1 tls ").arg(b.port())));
    }

    // The file of remembered keys fails: a file that is there but cannot be read leaves every key
    // unknown and refuses the connection; one that cannot be written lets the post go with one red
    // line, as the key could not be kept.  Both name the file.
    void keyFileFailureIsReported_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("a link to nowhere") << false;
    }
    void keyFileFailureIsReported()
    {
        QFETCH(bool, unreadable);
        peers::HttpFixture a;
        QVERIFY(a.start(certa, keya));
        peers::CannedPage ok;
        ok.body = "1";
        a.setPage("/post", ok);
        if (unreadable)
            QVERIFY(QDir().mkpath(trust_file() + "/x"));
        else
            QVERIFY(QFile::link(programdir.filePath("none/knownhosts.txt"), trust_file()));
        TRDataFile f = post(a);
        QCOMPARE(postfile(f), !unreadable);
        QCOMPARE(a.requestsTo("/post").size(), unreadable ? 0 : 1);
        QVERIFY2(log.red.filter(trust_file()).size() == 1, qPrintable(log.info.join('\n')));
        QVERIFY(!QFileInfo::exists(programdir.filePath("none")));
    }

    void uploadServerKeepsItsKey_data()
    {
        QTest::addColumn<bool>("sftp");
        QTest::newRow("FTPS") << false;
        QTest::newRow("SFTP") << true;
    }
    void uploadServerKeepsItsKey()
    {
        QFETCH(bool, sftp);
        peers::FtpPeer ftpa, ftpb;
        peers::SshPeer ssha, sshb;
        int porta = 0, portb = 0;
        if (sftp) {
            QVERIFY2(ssha.start(), qPrintable(ssha.error()));
            QVERIFY2(sshb.start(), qPrintable(sshb.error()));
            porta = ssha.port();
            portb = sshb.port();
        } else {
            QVERIFY2(ftpa.start(roota.path(), certa, keya), qPrintable(ftpa.error()));
            QVERIFY2(ftpb.start(rootb.path(), certb, keyb), qPrintable(ftpb.error()));
            porta = ftpa.port();
            portb = ftpb.port();
        }
        upload_freeall();
        RecordingFtp *rec = nullptr;
        // Each server takes its own client key: without the check the upload would get through.
        auto fresh_client = [&](const QString &keyfile) {
            upload_freeall();
            if (sftp) {
                uploadsftp = new TJclsftp;
                uploadsftp->KeyFile = keyfile;
            } else {
                rec = new RecordingFtp;
                uploadftp = rec;
            }
        };
        auto article = [&](int port, const QString &root) {
            TRDataFile f = files(port, sftp, root);
            if (sftp) {
                f.datapost.FTPuser = ssha.user();
                f.datapost.FTPpsw.clear();
            }
            return f;
        };
        TRDataPlan plan;
        const QString remotea = sftp ? roota.path() + "/sftp" : QString("/ftps");
        fresh_client(ssha.keyFile());
        TRDataFile f = article(porta, remotea);
        QVERIFY2(upload_files(f, plan), qPrintable(log.info.join('\n')));
        const QString kind = sftp ? "ssh" : "tls";
        QCOMPARE(lines_of(trust_file()).size(), 1);
        QVERIFY(lines_of(trust_file()).first().startsWith(QStringLiteral("127.0.0.1:%1 %2 ").arg(porta).arg(kind)));
        // A new connection with the same key: accepted.
        fresh_client(ssha.keyFile());
        f = article(porta, remotea);
        QVERIFY2(upload_files(f, plan), qPrintable(log.info.join('\n')));
        QCOMPARE(lines_of(trust_file()).size(), 1);

        // Another key: refused before the login; the file stays at home.
        QVERIFY(move_line(porta, portb));
        log.info.clear();
        fresh_client(sshb.keyFile());
        const QString remoteb = sftp ? rootb.path() + "/sftp" : QString("/ftps");
        f = article(portb, remoteb);
        QVERIFY(!upload_files(f, plan));
        QVERIFY2(refusal_logged(log.info, portb), qPrintable(log.info.join('\n')));
        QVERIFY(!QFile::exists(rootb.path() + (sftp ? "/sftp/up/a.bin" : "/ftps/up/a.bin")));
        if (!sftp) {
            for (const QByteArray &c : rec->commands)
                QVERIFY2(!c.startsWith("USER") && !c.startsWith("PASS"), c.constData());
        }
        upload_freeall();
    }
};

QTEST_MAIN(TstTrust)
#include "tst_trust.moc"
