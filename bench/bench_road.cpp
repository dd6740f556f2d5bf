// The whole road's own cost: the built program, copied into a temporary program folder and
// started in automatic mode, collects a generated loopback site of N articles (one list page,
// one 2 KB image per article, no delays), publishes each to a recording target and uploads its
// image over FTP.  A plain program, not a Google Benchmark: it samples the program process
// from /proc while the rows are marked published and prints
//   - CPU (user + system) of the program process per article, in total and from the first
//     published article to the last (start-up and the list run left out);
//   - peak resident memory (VmHWM) and resident memory (VmRSS) at article ~100, at the
//     middle and at the end, so that "memory flat from article 100 on" can be read off.
//
//   ./bench/bench_road [N=100] [time limit in seconds=600]
#include "core/sqldb.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include "support/testsupport.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <cstdio>
#include <unistd.h>

using peers::CannedPage;

namespace {

// A PNG of noise of about 2 KB (noise does not compress), different per article.
QByteArray noisePng(quint32 seed)
{
    QRandomGenerator rng(seed);
    QImage img(26, 26, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, rng.generate() & 0xffffff);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

CannedPage page(const QByteArray &body, const QByteArray &type = "text/html; charset=utf-8")
{
    CannedPage p;
    p.contentType = type;
    p.body = body;
    return p;
}

// CPU seconds (user + system) of a running process, from /proc/PID/stat.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    // Fields after the command name (which may hold blanks) start after the last ')'.
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks; // utime, stime
}

// A "Vm...:" line of /proc/PID/status in kB; -1 when the process is gone.
qint64 statusKb(qint64 pid, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The counts of rows processed and rows published, through a private connection.
QPair<int, int> progress(const QString &file)
{
    const QVariantList v = testsupport::query_file(file, "select sum(actionflag=1),sum(postflag=1) from list", 2);
    return v.size() == 2 ? QPair<int, int>{v[0].toInt(), v[1].toInt()} : QPair<int, int>{-1, -1};
}

bool setupDatabases(const QString &prog, const peers::HttpFixture &source, const peers::HttpFixture &target, int ftpPort)
{
    const QString conn = QStringLiteral("road-setup");
    QString e;
    if (!sql::open(conn, prog + "/qx.sdb", &e)) {
        std::fprintf(stderr, "qx.sdb: %s\n", qPrintable(e));
        return false;
    }
    auto exec = [&](const QString &statement, const sql::Params &params) {
        return testsupport::exec_or_say(conn, statement, params);
    };
    const QString titleFlags = "0,0,0,,0,,0,-1,-1,0,\"\",0,0,0,0,";   // trimmed, not empty
    const QString contentFlags = "-1,-1,0,,0,,0,-1,-1,0,\"\",0,0,0,0,"; // every match, files, trimmed, not empty
    const bool ok =
        exec("update base set delaytime=0,trymax=0,readtimeout=20,recplansel=',1',isauto=0,autoupdate=0", {}) &&
        exec("insert into glist(g_id,g_name,g_type) values(901,'整站','plan')", {}) &&
        exec("insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,Urlfile,getall,pagesname,pagesitem,"
             "userparaname,userpararule,userparaflag,down,filetype,filedownsign,urlattr,lgcookies,configs,"
             "accessdelay,charset) values(1,'整站采集',0,:urllist,:rllist,:rltitle,'',1,:pn,:pi,'',:ur,:uf,1,"
             "'png',:fs,:ua,'',:cf,0,0)",
             {{":urllist", source.url("/list.html")},
              {":rllist", "<ul id=\"list\"><%content%></ul>"},
              {":rltitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
              {":pn", "内容页"},
              {":pi", "<@内容页@>标题\r\n正文<@/内容页@>"},
              {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div class=\"p\"><%content%></div><@/正文@>"},
              {":uf", "<@标题@>" + titleFlags + "<@/标题@><@正文@>" + contentFlags + "<@/正文@>"},
              {":fs", "src"},
              {":ua", "src"},
              {":cf", "{\"syncookies\":true,\"containheader\":false,\"mlistpages\":\"\",\"useragents\":\"\"}"}}) &&
        exec("insert into rule_key(id,name,g_id) values(1,'整站中间',0)", {}) &&
        exec("insert into rule_post(id,name,g_id,URLchk,URLpost,URLreply,isreply,Len_t_s,Len_t_l,Len_c_s,"
             "len_c_l,ptitle,pcontent,pfiles,paralist,paralistvalue,FTP,FTPserver,FTPport,FTPuser,FTPpsw,"
             "FTPpasv,codepage,pathfile,URLfile,isloginpost,postcookies,postreferer,iscrlf,configs) "
             "values(1,'整站发布',0,:chk,:post,'',0,1,100,1,50000,'title','content','files',:pl,:pv,1,"
             "'127.0.0.1',:port,'tester','secret',1,936,'/site/up','http://img.example.com/up',0,'',:ref,0,:cf)",
             {{":chk", target.url("/chk?t=<%title%>")},
              {":post", target.url("/post")},
              {":pl", "title\r\ncontent\r\ncat"},
              {":pv", "<@title@><[标题]><@/title@><@content@><[正文]><@/content@><@cat@>新闻<@/cat@>"},
              {":port", ftpPort},
              {":ref", target.url("/form")},
              {":cf", "{\"filesubpath\":\"\",\"syncookies\":true,\"useftps\":false,\"usesftp\":false}"}}) &&
        exec("insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,prename,filepath,postsort,plandelay,"
             "samefile,dayaction,logs,configs) values(1,'整站测速',901,1,1,1,0,'wh','',0,0,1,1,:logs,:cf)",
             {{":logs", "{\"use\":\"1\",\"currfilename\":\"\",\"type\":\"0\",\"path\":\"\",\"maxsize\":\"100\","
                        "\"cycle\":\"2\",\"data_info\":\"1\",\"data_post\":\"1\",\"data_result\":\"1\"}"},
              {":cf", "{\"filesubpath\":\"\",\"nosaveclist\":false,\"plandelaymax\":0}"}});
    sql::close(conn);
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 100;
    const int limit = argc > 2 ? qMax(10, QByteArray(argv[2]).toInt()) : 600;

    QTemporaryDir prog, ftproot;
    peers::HttpFixture source, target;
    peers::FtpPeer ftp;
    if (!prog.isValid() || !ftproot.isValid() || !testsupport::copy_program_folder(prog.path())) {
        std::fprintf(stderr, "cannot make the program folder\n");
        return 1;
    }
    // With WH_BENCH_KEEP set the program folder stays, for reading its log and rows afterwards.
    if (qEnvironmentVariableIsSet("WH_BENCH_KEEP")) {
        prog.setAutoRemove(false);
        std::printf("program folder: %s\n", qPrintable(prog.path()));
        std::fflush(stdout);
    }
    if (!source.start() || !target.start() || !ftp.start(ftproot.path())) {
        std::fprintf(stderr, "cannot start the peers: %s\n", qPrintable(ftp.error()));
        return 1;
    }

    // The site: one list page of n links; each article a title, a paragraph of text and an image.
    QByteArray list = "<html><body><p>导航</p><ul id=\"list\">\r\n";
    const QByteArray para = QByteArray("这是一段用来测量整条路成本的正文文字。").repeated(8);
    for (int i = 1; i <= n; ++i) {
        const QByteArray id = QByteArray::number(i);
        list += "<li><a href=\"/a/" + id + ".html\">第" + id + "篇文章</a></li>\r\n";
        source.setPage("/a/" + id + ".html",
                       page("<html><body><h1>第" + id + "篇文章</h1><div class=\"p\">" + para + id +
                            "<img src=\"/img/" + id + ".png\" /></div></body></html>"));
        source.setPage("/img/" + id + ".png", page(noisePng(quint32(i)), "image/png"));
    }
    list += "</ul><p>页脚</p></body></html>";
    source.setPage("/list.html", page(list));

    // The recording target: no title is known yet, every post succeeds.
    target.setPage("/chk", page("0", "text/plain"));
    std::atomic<int> posts{0};
    target.setHandler("/post", [&posts](const peers::RecordedRequest &) {
        ++posts;
        return page("1", "text/plain");
    });
    if (!setupDatabases(prog.path(), source, target, ftp.port()))
        return 1;

    QProcess program;
    program.setProcessEnvironment(testsupport::program_environment());
    program.setWorkingDirectory(prog.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer wall;
    wall.start();
    program.start(prog.filePath("wordharvest"), {"/auto"});
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "cannot start the program: %s\n", qPrintable(program.errorString()));
        return 1;
    }
    const qint64 pid = program.processId();
    std::printf("program %lld, %d articles, time limit %d s\n", pid, n, limit);
    std::fflush(stdout);

    // Sampled as the published count passes marks: the first, ~100, the middle, the end.
    double cpuFirst = -1, cpuLast = -1;
    int firstAt = 0, lastAt = 0;
    qint64 rss100 = -1, rssMid = -1, rssEnd = -1, hwm = -1;
    int at100 = 0, atMid = 0;
    int published = 0, processed = 0;
    const QString data = prog.filePath("data.sdb");
    QDeadlineTimer deadline(qint64(limit) * 1000);
    qint64 lastReport = 0;
    while (!deadline.hasExpired() && program.state() == QProcess::Running) {
        const QPair<int, int> p = progress(data);
        const double cpu = cpuSeconds(pid);
        const qint64 rss = statusKb(pid, "VmRSS");
        if (p.first >= 0) {
            processed = p.first;
            published = p.second;
        }
        if (published > 0 && cpuFirst < 0) {
            cpuFirst = cpu;
            firstAt = published;
        }
        if (published >= qMin(100, n) && rss100 < 0) {
            rss100 = rss;
            at100 = published;
        }
        if (published >= n / 2 && published > 0 && rssMid < 0) {
            rssMid = rss;
            atMid = published;
        }
        if (published > 0) {
            cpuLast = cpu;
            lastAt = published;
            rssEnd = rss;
        }
        hwm = qMax(hwm, statusKb(pid, "VmHWM"));
        if (wall.elapsed() - lastReport >= 10000) {
            lastReport = wall.elapsed();
            std::printf("  %5.0f s: %d processed, %d published, cpu %.2f s, rss %lld kB\n",
                        wall.elapsed() / 1000.0, processed, published, cpu, rss);
            std::fflush(stdout);
        }
        if (processed >= n)
            break;
        program.waitForFinished(200); // sleeps, and notices an early end
    }
    const double cpuTotal = cpuSeconds(pid);
    const double seconds = wall.elapsed() / 1000.0;
    program.terminate();
    if (!program.waitForFinished(15000)) {
        program.kill();
        program.waitForFinished();
    }
    const int uploaded = int(QDir(ftproot.filePath("site/up")).entryList(QDir::Files).size());

    std::printf("articles: %d of %d processed, %d published, %d posts received, %d files uploaded, %.1f s wall\n",
                processed, n, published, int(posts), uploaded, seconds);
    if (published > 0)
        std::printf("CPU per article: %.2f ms in total (%.2f s over %d, start-up included)\n",
                    cpuTotal * 1000.0 / published, cpuTotal, published);
    if (lastAt > firstAt)
        std::printf("CPU per article: %.2f ms from article %d to %d (start-up and list run left out)\n",
                    (cpuLast - cpuFirst) * 1000.0 / (lastAt - firstAt), firstAt, lastAt);
    std::printf("peak resident memory: %lld kB\n", hwm);
    std::printf("resident memory: %lld kB at article %d, %lld kB at article %d, %lld kB at article %d", rss100, at100,
                rssMid, atMid, rssEnd, lastAt);
    if (rss100 > 0 && rssEnd > 0)
        std::printf(" (end/~100: %+.1f %%)", (double(rssEnd) / double(rss100) - 1.0) * 100.0);
    std::printf("\n");
    return published == n ? 0 : 2;
}
