// Text work on realistic page sizes: cutting a list page into its links, one cleanup group on
// a long article, and the article hash.  Fixtures are generated here, deterministically.
//
// Linearity of the list cut: compare BM_listcut/100 and BM_listcut/2000 (page size in KB);
// the bytes-per-second column should stay about the same.
#include "core/article.h"
#include "core/cleanuptags.h"
#include "core/hashtext.h"
#include "core/regex.h"
#include "engine/work/cleanup.h"
#include "platform/memtrim.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace {

const QString area_rule = QStringLiteral("<ul class=\"list\">\r\n<%content%></ul>");
const QString item_rule = QStringLiteral("<li><a href=\"<%fileid%>\"><%title%></a></li>");

// Navigation, scripts and the like around the list, about `chars` characters of it.
QString page_filler(qsizetype chars, int seed)
{
    QString s;
    s.reserve(chars + 200);
    int i = seed;
    while (s.size() < chars) {
        s += QStringLiteral("<div class=\"nav\"><ul><li><a href=\"/channel/%1/\">栏目%1</a></li>"
                            "<li><a href=\"/tag/%2.html\">热门 %2</a></li></ul></div>\r\n")
                 .arg(i)
                 .arg(i * 7 % 1000);
        s += QStringLiteral("<script type=\"text/javascript\">var ad_%1 = {id: %1, w: 300, h: 250};"
                            " if (window.ad_%1) { show(ad_%1); }</script>\r\n")
                 .arg(i);
        ++i;
    }
    return s;
}

// A list page of about `kb` KB (UTF-16 text: two bytes a character) with one link per 200
// bytes, half of it in the list area and half around it.
QString list_page(int kb, int &links)
{
    const qsizetype chars = qsizetype(kb) * 1024 / 2;
    links = kb * 1024 / 200;
    QString items;
    items.reserve(chars / 2 + 200);
    for (int i = 0; i < links; ++i)
        items += QStringLiteral("<li><a href=\"/news/2024/%1/%2.html\">第%2号 新闻标题 News title %3</a></li>\r\n")
                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                     .arg(100000 + i)
                     .arg(i % 97);
    const qsizetype around = std::max<qsizetype>(0, chars - items.size() - 40);
    return QStringLiteral("<html><body>") + page_filler(around / 2, 1) + QStringLiteral("<ul class=\"list\">\r\n") +
           items + QStringLiteral("</ul>") + page_filler(around / 2, 5000) + QStringLiteral("</body></html>");
}

// The list area and then every link/title pair, the way list collection cuts a page.
void BM_listcut(benchmark::State &state)
{
    int links = 0;
    const QString page = list_page(int(state.range(0)), links);
    QString pattern = area_rule;
    content_pattern(pattern);
    for (auto _ : state) {
        const QString area = reg_joinall(pattern, page, QString(), true);
        Tregpara rows;
        reg_matchitems(item_rule, area, rows, true);
        if (rows.size() != links || rows.last().size() != 2) {
            state.SkipWithError("list page not cut into its links");
            break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
    state.counters["links"] = links;
}
BENCHMARK(BM_listcut)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// An article of about 200 KB: paragraphs with links, pictures, inline styles, ads and scripts.
QString article_text()
{
    QString s;
    const qsizetype chars = 200 * 1024 / 2;
    s.reserve(chars + 400);
    for (int i = 0; s.size() < chars; ++i) {
        s += QStringLiteral("<p style=\"text-indent:2em\">　　第%1段：2024年%2月，记者从有关部门获悉，本地广告"
                            "行业&nbsp;发展迅速。 Copyright reserved  | 来源：某某网</p>\r\n")
                 .arg(i)
                 .arg(1 + i % 12);
        if (i % 5 == 0)
            s += QStringLiteral("<p><a href=\"http://example.com/%1.html\" target=\"_blank\">相关阅读 %1</a>"
                                "<img src=\"/upload/%1.jpg\" alt=\"图%1\" /></p>\r\n")
                     .arg(i);
        if (i % 17 == 0)
            s += QStringLiteral("<script>var s%1 = document.createElement('script');</script>\r\n"
                                "<div class=\"ad\">广告位 %1</div>\r\n")
                     .arg(i);
    }
    return s;
}

// A group of 50 rows: plain replacements, wildcards, captured item data with back-references,
// random values, line-break and blank markers, time and data tags, random insertions.
QString cleanup_group(int &rows)
{
    QStringList r;
    const QStringList words = {QStringLiteral("广告"),      QStringLiteral("某某网"), QStringLiteral("Copyright"),
                               QStringLiteral("reserved"),  QStringLiteral("记者"),   QStringLiteral("有关部门"),
                               QStringLiteral("迅速"),      QStringLiteral("本地"),   QStringLiteral("来源"),
                               QStringLiteral("发展")};
    for (const QString &w : words) // plain
        r << w + QStringLiteral("<%=%>") + w.left(1) + QStringLiteral("*");
    r << QStringLiteral("&nbsp;<%=%> ") << QStringLiteral("　　<%=%>") << QStringLiteral(" | <%=%>|");
    r << QStringLiteral("<script<%var%></script><%=%>") // wildcards
      << QStringLiteral("<div class=\"ad\"><%var%></div><%=%>")
      << QStringLiteral("<p style=\"<%var%>\"><%=%><p>")
      << QStringLiteral("<img<%var%>/><%=%>")
      << QStringLiteral("target=\"_blank\"<%=%>")
      << QStringLiteral("<%crlf%><%=%><%br%>")
      << QStringLiteral("<%blank%>来源<%=%> 来源");
    r << QStringLiteral("<a href=\"<%itemdata1%>\"<%var%>><%itemdata2%></a><%=%><%itemdata2%>（<%itemdata1%>）")
      << QStringLiteral("第<%itemdata%>段：<%=%>[<%itemdata%>] ")
      << QStringLiteral("<%itemdata2%>年<%itemdata1%>月<%=%><%itemdata1%>/<%itemdata2%>")
      << QStringLiteral("相关阅读 <%itemdata1%>）<%=%>阅读<%itemdata1%>$）");
    r << QStringLiteral("记者<%=%><%r=记者,编辑,通讯员%>") // random values, time and data tags
      << QStringLiteral("部门<%=%>部门<%r=1-9%>")
      << QStringLiteral("2024<%=%><[time=yyyy]>")
      << QStringLiteral("某某<%=%><[标题]>")
      << QStringLiteral("<%p=5%><%=%><span style=\"display:none\"><%r=a-z%></span>")
      << QStringLiteral("图<%p=3%><%=%>图片");
    for (int i = 0; r.size() < 50; ++i) // further plain rows that match now and then
        r << QStringLiteral("段落%1<%=%>节%1").arg(i * 13) << QStringLiteral("相关阅读 %1<%=%>阅读 %1").arg(i * 35);
    rows = int(r.size());
    return QStringLiteral("<@正文清理@><%~%>") + r.join(QStringLiteral("<%~%>")) + QStringLiteral("<%~%><@/正文清理@>");
}

void BM_cleanup_group(benchmark::State &state)
{
    int rows = 0;
    const QString groups = cleanup_group(rows);
    const QString article = article_text();
    TRDataFile file;
    file.listtitle = QStringLiteral("标题");
    file.link = QStringLiteral("http://example.com/a/1.html");
    for (auto _ : state) {
        QString result;
        applyzl(groups, article, QStringLiteral("正文清理"), result, file);
        if (result.isEmpty() || result == article) {
            state.SkipWithError("cleanup group changed nothing");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * article.size() * 2);
    state.counters["rules"] = rows;
}
BENCHMARK(BM_cleanup_group)->Unit(benchmark::kMillisecond);

// hashtext over 1 MB of text.
void BM_hashtext_1MB(benchmark::State &state)
{
    const QString text(512 * 1024, QChar(u'字'));
    for (auto _ : state)
        benchmark::DoNotOptimize(hashtext(text));
    state.SetBytesProcessed(state.iterations() * qint64(text.size()) * 2);
}
BENCHMARK(BM_hashtext_1MB)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    tune_allocator(); // as the program starts
    // Matching lets the application handle its events now and then, as in the program.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
