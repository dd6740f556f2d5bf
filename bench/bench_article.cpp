// The database's and the plan log's share of one article, through the routines the work runs
// for every article, over a temporary program folder whose plan and rules are shaped like those
// of bench_road (one page level, two data items, a publishing rule with an FTP server, a plan
// that keeps a log of everything):
//   - article_load: the row, the plan and its three rules read and checked, the items built;
//   - next article: the id of the first unprocessed row of the plan;
//   - markposted: the published row marked and the rules' cookies stored (each changed row is
//     a commit: its time is mostly the disk's);
//   - the plan log: the day's file chosen, the old day deleted, one entry appended;
//   - partial_cleanup: the partial downloads cleared from a download folder that already holds
//     the files of 1,000 or 10,000 articles (every article does it once);
//   - the download step's references on a hostile page of 1,000 or 5,000 images (a third of
//     them failed): refs_rewrite puts the public addresses of the saved files into the text,
//     failedtags_drop removes the tags of the failed ones, failedentries_drop the entries of a
//     URL item.
// For before/after comparisons count instructions, e.g.
//   valgrind --tool=callgrind --toggle-collect='*BM_article_load*' ./bench/bench_article
//       --benchmark_filter=article_load   (one line)
//
//   ./bench/bench_article [--benchmark_filter=...]
#include "core/appdir.h"
#include "core/article.h"
#include "core/dm.h"
#include "core/files.h"
#include "core/planlog.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "engine/work/article.h"
#include "engine/work/download.h"
#include "support/testsupport.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 2000;

bool exec(const QSqlDatabase &d, const QString &statement, const sql::Params &params = {})
{
    QString e;
    if (sql::exec(d, statement, params, &e))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(statement), qPrintable(e));
    return false;
}

bool setup()
{
    const QSqlDatabase base = DM->FConnbase();
    const QString titleFlags = "0,0,0,,0,,0,-1,-1,0,\"\",0,0,0,0,";
    const QString contentFlags = "-1,-1,0,,0,,0,-1,-1,0,\"\",0,0,0,0,";
    bool ok =
        exec(base, "insert into glist(g_id,g_name,g_type) values(901,'整站','plan')") &&
        exec(base,
             "insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,Urlfile,getall,pagesname,pagesitem,"
             "userparaname,userpararule,userparaflag,down,filetype,filedownsign,urlattr,lgcookies,configs,"
             "accessdelay,charset) values(1,'整站采集',0,'http://127.0.0.1:9/list.html',:rllist,:rltitle,'',1,"
             ":pn,:pi,'',:ur,:uf,1,'png','src','src','',:cf,0,0)",
             {{":rllist", "<ul id=\"list\"><%content%></ul>"},
              {":rltitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
              {":pn", "内容页"},
              {":pi", "<@内容页@>标题\r\n正文<@/内容页@>"},
              {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div class=\"p\"><%content%></div><@/正文@>"},
              {":uf", "<@标题@>" + titleFlags + "<@/标题@><@正文@>" + contentFlags + "<@/正文@>"},
              {":cf", "{\"syncookies\":true,\"containheader\":false,\"mlistpages\":\"\",\"useragents\":\"\"}"}}) &&
        exec(base, "insert into rule_key(id,name,g_id) values(1,'整站中间',0)") &&
        exec(base,
             "insert into rule_post(id,name,g_id,URLchk,URLpost,URLreply,isreply,Len_t_s,Len_t_l,Len_c_s,"
             "len_c_l,ptitle,pcontent,pfiles,paralist,paralistvalue,FTP,FTPserver,FTPport,FTPuser,FTPpsw,"
             "FTPpasv,codepage,pathfile,URLfile,isloginpost,postcookies,postreferer,iscrlf,configs) "
             "values(1,'整站发布',0,'http://127.0.0.1:9/chk?t=<%title%>','http://127.0.0.1:9/post','',0,1,100,1,"
             "50000,'title','content','files',:pl,:pv,1,'127.0.0.1',2121,'tester','secret',1,936,'/site/up',"
             "'http://img.example.com/up',0,'','http://127.0.0.1:9/form',0,:cf)",
             {{":pl", "title\r\ncontent\r\ncat"},
              {":pv", "<@title@><[标题]><@/title@><@content@><[正文]><@/content@><@cat@>新闻<@/cat@>"},
              {":cf", "{\"filesubpath\":\"\",\"syncookies\":true,\"useftps\":false,\"usesftp\":false}"}}) &&
        exec(base,
             "insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,prename,filepath,postsort,plandelay,"
             "samefile,dayaction,logs,configs) values(1,'整站测速',901,1,1,1,0,'wh','',0,0,1,1,:logs,:cf)",
             {{":logs", "{\"use\":\"1\",\"currfilename\":\"\",\"type\":\"0\",\"path\":\"\",\"maxsize\":\"100\","
                        "\"cycle\":\"2\",\"data_info\":\"1\",\"data_post\":\"1\",\"data_result\":\"1\"}"},
              {":cf", "{\"filesubpath\":\"\",\"nosaveclist\":false,\"plandelaymax\":0}"}});
    const QSqlDatabase data = DM->FconnData();
    ok = ok && exec(data, "BEGIN");
    for (int i = 1; ok && i <= kRows; ++i)
        ok = exec(data,
                  "insert into list(planid,cid,listlink,title,hashtitle,link,hashlink,litpic,paras,posttime) "
                  "values(1,1,'http://127.0.0.1:9/list.html',:t,:ht,:l,:hl,'','',now())",
                  {{":t", QStringLiteral("第%1篇文章").arg(i)},
                   {":ht", i * 7919},
                   {":l", QStringLiteral("http://127.0.0.1:9/a/%1.html").arg(i)},
                   {":hl", i * 104729}});
    return ok && exec(data, "COMMIT");
}

void BM_article_load(benchmark::State &state)
{
    int id = 0;
    for (auto _ : state) {
        TRDataFile file;
        TRDataPlan plan;
        article_load(file, plan, QString::number(id % kRows + 1));
        if (!file.have)
            state.SkipWithError(qPrintable(file.errmsg));
        ++id;
    }
}
BENCHMARK(BM_article_load)->Unit(benchmark::kMicrosecond);

void BM_next_article(benchmark::State &state)
{
    const QString statement = QStringLiteral("select id from list where planid=:p and actionflag=0 order by id limit 1");
    for (auto _ : state)
        benchmark::DoNotOptimize(sql::scalar(DM->FconnData(), statement, {{QStringLiteral(":p"), 1}}));
}
BENCHMARK(BM_next_article)->Unit(benchmark::kMicrosecond);

void BM_markposted(benchmark::State &state)
{
    TRDataFile file;
    TRDataPlan plan;
    article_load(file, plan, QStringLiteral("1"));
    for (auto _ : state) {
        markposted(file, plan);
        file.id = file.id % kRows + 1;
    }
}
BENCHMARK(BM_markposted)->Unit(benchmark::kMicrosecond);

void BM_planlog(benchmark::State &state)
{
    TRDataFile file;
    TRDataPlan plan;
    article_load(file, plan, QStringLiteral("1"));
    const QString info = QStringLiteral("执行：开始采集页面： http://127.0.0.1:9/a/1.html\r\n状态：采集页面完成\r\n").repeated(20);
    const QString post = QStringLiteral("title=第1篇文章\r\ncontent=").append(QStringLiteral("正文").repeated(200));
    const QString result = QStringLiteral("\r\n>>文章标题：第1篇文章\r\n>>发布返回信息：1\r\n");
    for (auto _ : state) {
        QString i = info, p = post, r = result;
        log_open(plan);
        log_write(QStringLiteral("file"), file.title, plan, r, p, i);
    }
}
BENCHMARK(BM_planlog)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_partial_cleanup(benchmark::State &state)
{
    QTemporaryDir folder;
    for (int i = 0; i < state.range(0); ++i) {
        QFile f(folder.filePath(QStringLiteral("20261213%1.jpg").arg(i, 6, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot fill the folder");
            return;
        }
    }
    const QString mask = folder.filePath(QStringLiteral("*._tmp"));
    for (auto _ : state)
        files_delete(mask);
}
BENCHMARK(BM_partial_cleanup)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A page of n images, every third of which failed; the others were saved.
struct HostileImages {
    QString html, urlitem;
    QList<QPair<QString, QString>> pairs;
    QStringList failed;
    explicit HostileImages(int n)
    {
        for (int i = 0; i < n; ++i) {
            const QString src = QStringLiteral("http://img.source.example/gallery/2026/12/photo%1.jpg").arg(i);
            html += QStringLiteral("<p>photo %1</p><img class=\"photo\" src=\"%2\" alt=\"\">").arg(i).arg(src);
            urlitem += (i ? QStringLiteral("#-0-#") : QString()) + src;
            if (i % 3 == 2)
                failed << src;
            else
                pairs << qMakePair(src, QStringLiteral("http://img.example.com/up/wh7131207%1.jpg").arg(i));
        }
    }
};

void BM_refs_rewrite(benchmark::State &state)
{
    const HostileImages page(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(refs_rewrite(page.html, page.pairs));
}
BENCHMARK(BM_refs_rewrite)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_failedtags_drop(benchmark::State &state)
{
    const HostileImages page(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(failedtags_drop(page.html, page.failed, QStringLiteral("src|href")));
}
BENCHMARK(BM_failedtags_drop)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_failedentries_drop(benchmark::State &state)
{
    const HostileImages page(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(failedentries_drop(page.urlitem, page.failed));
}
BENCHMARK(BM_failedentries_drop)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto dm = std::make_unique<TDM>();
    if (!dir.isValid() || !testsupport::use_fresh_program_folder(dir.path()) || !setup()) {
        std::fprintf(stderr, "cannot make the program folder\n");
        return 1;
    }
    base_load();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sql::close(TDM::base_connection());
    sql::close(TDM::data_connection());
    return 0;
}
