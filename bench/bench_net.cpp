// The transfers of one article, one by one, through the program's own routines against the
// loopback peers: a page fetched as text, a form posted, a 2 KB file downloaded and a 2 KB file
// uploaded over FTP on the kept connection.  Each benchmark runs a fixed number of requests, so
// that an instruction counter gives the cost of one request:
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='HttpGetText*'
//       ./bench/bench_net --benchmark_filter=http_get_text      (one command line)
//
// and the count of the routine divided by kRequests.  The HTTP fixture runs as its own process
// (tests/peers/httpfixture of the build), pyftpdlib too, so that only the client side is counted.
#include "core/article.h"
#include "core/net/httproutines.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "engine/work/upload.h"
#include "peerprocess.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kRequests = 200;

struct Peers {
    QProcess http;
    int httpPort = 0;
    peers::FtpPeer ftp;
    QTemporaryDir ftproot, local;
    QString error;

    bool start()
    {
        const QString fixture = QCoreApplication::applicationDirPath() + "/../tests/peers/httpfixture";
        http.start(fixture, {});
        if (!http.waitForStarted(5000) || !http.waitForReadyRead(5000)) {
            error = "cannot start " + fixture;
            return false;
        }
        httpPort = http.readLine().trimmed().toInt();
        if (httpPort <= 0) {
            error = "the fixture named no port";
            return false;
        }
        if (!ftp.start(ftproot.path())) {
            error = ftp.error();
            return false;
        }
        return true;
    }
    ~Peers()
    {
        http.terminate();
        http.waitForFinished(3000);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort).arg(path); }
};

Peers *g_peers = nullptr;

void http_get_text(benchmark::State &state)
{
    for (auto _ : state) {
        QString url = g_peers->url("/page/utf8"), content, cookies;
        if (!HttpGetText(url, content, cookies, false, false, false, 0, false, true, false, "bench", QString()))
            state.SkipWithError("the page did not come");
        benchmark::DoNotOptimize(content);
    }
}

void http_post_text(benchmark::State &state)
{
    const QString data = QStringLiteral("title=%1&content=%2").arg(QString(40, 'T'), QString(2000, 'C'));
    for (auto _ : state) {
        int status = 0;
        QString content, cookies;
        if (!HttpPostText(status, content, cookies, false, false, false, false, 0, false, true, false, data,
                          QString(), g_peers->url("/echo")))
            state.SkipWithError("the post was not answered");
        benchmark::DoNotOptimize(content);
    }
}

void http_get_file(benchmark::State &state)
{
    const QString folder = g_peers->local.path() + "/dl/";
    QDir().mkpath(folder);
    for (auto _ : state) {
        QString url = g_peers->url("/file/a.png?size=2048"), name = "a";
        if (HttpGetFile(url, QString(), folder, false, 2, 0, name, 1, false, true, false, QString()) != 0)
            state.SkipWithError("the file did not come");
    }
}

void ftp_upload(benchmark::State &state)
{
    QFile f(g_peers->local.path() + "/up.png");
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(2048, 'x')) != 2048) {
        state.SkipWithError("cannot write the local file");
        return;
    }
    f.close();
    TRDataFile article;
    article.savepath = g_peers->local.path() + "/";
    article.datacj.down = true;
    article.upfiles = "http://img.example.com/up.png";
    TRDataPost &p = article.datapost;
    p.FTP = true;
    p.FTPserver = "127.0.0.1";
    p.FTPport = g_peers->ftp.port();
    p.FTPuser = "tester";
    p.FTPpsw = "secret";
    p.FTPpasv = 1;
    p.pathfile = "/site/up";
    TRDataPlan plan;
    const QString remote = g_peers->ftproot.path() + "/site/up/up.png";
    upload_files(article, plan); // the connection is kept from the article before
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(remote);
        state.ResumeTiming();
        if (!upload_files(article, plan))
            state.SkipWithError("the upload failed");
    }
    upload_freeall();
}

} // namespace

BENCHMARK(http_get_text)->Iterations(kRequests)->Unit(benchmark::kMicrosecond);
BENCHMARK(http_post_text)->Iterations(kRequests)->Unit(benchmark::kMicrosecond);
BENCHMARK(http_get_file)->Iterations(kRequests)->Unit(benchmark::kMicrosecond);
BENCHMARK(ftp_upload)->Iterations(kRequests)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    net_init();
    nettimeout = 10;
    trycount = 1;
    Peers peers;
    if (!peers.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(peers.error));
        return 2;
    }
    g_peers = &peers;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_peers = nullptr;
    return 0;
}
