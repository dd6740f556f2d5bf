// URL helpers: cleaning, resolving, normalising, link fixing and percent coding.
#include "core/url.h"
#include "fuzzinput.h"
#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int pages[] = {0, 936, 950, 65001, 1252, 54936, 932, 1200};
    const FuzzInput in(data, size);
    const QString url = in.text(0), link = in.text(1), page = in.text(2);
    const int cp = pages[in.selector() % 8];

    const QString clean = url_clean(url);
    const qsizetype line = url.indexOf(QLatin1Char('\n'));
    (void)line;
    (void)url_scheme(url);
    (void)url_schemecolon(url);
    (void)url_root(url);
    (void)url_dir(url);
    // A link without a scheme of its own takes the page's: joining never changes the scheme of a
    // page the program fetched (a web address with a host; "https://" alone has no root for a link
    // from the root to join).  The link's scheme is judged as the resolver reads the link: without
    // the blanks and controls at its ends and the tabs and line breaks in it.
    const QString resolved = url_resolve(url, link);
    static const QRegularExpression webpage(QStringLiteral("^https?://[^/?#\\\\]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString bare = link;
    bare.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    qsizetype from = 0, to = bare.size();
    while (from < to && bare.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && bare.at(to - 1).unicode() <= 0x20)
        --to;
    bare = bare.mid(from, to - from);
    if (!bare.isEmpty() && url_linkscheme(bare).isEmpty() && webpage.match(url).hasMatch())
        FUZZ_CHECK(url_scheme(resolved).compare(url_scheme(url), Qt::CaseInsensitive) == 0);
    const QString normal = url_normalize(url);
    FUZZ_CHECK(normal.size() <= url.size());
    FUZZ_CHECK(url_nofragment(url).size() <= url.size());
    (void)url_ext(url);
    (void)url_name(url);
    (void)url_encode(url, cp);
    bool ok = false;
    (void)form_encode(url, cp, &ok);
    (void)url_encode_ansi(url);
    (void)url_decodecs(url, cp);
    (void)url_decodecp(url, cp);
    (void)query_encode(url, cp);
    (void)url_reencode(url, cp);
    // A text encoded in UTF-8 decodes to itself.
    FUZZ_CHECK(url_decodecs(url_encode(url, 65001), 65001) == url || url.contains(QChar(0xFFFD)));

    QString links = page;
    (void)urls_absolute(url, link, links);
    QString html = page;
    static const char *const attrs[] = {"href|src", "href", "src", "(href|src"};
    (void)links_fix(url, html, QString::fromLatin1(attrs[(in.selector() >> 3) % 4]), link);
    (void)clean;
    return 0;
}
