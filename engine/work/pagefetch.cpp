#include "engine/work/pagefetch.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/net/httproutines.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/url.h"

namespace {

FetchOutcome fetch_pass(const RetriedFetch &how, QString &answer)
{
    const int attempts = qMax(1, trycount);
    for (int i = 1; i <= attempts; ++i) {
        if (run_stopped(stopflag))
            return FetchOutcome::stopped;
        if (how.waitseconds) {
            delay(*how.waitseconds * 1000);
            if (run_stopped(stopflag))
                return FetchOutcome::stopped;
        }
        if (how.beforeattempt)
            how.beforeattempt();
        QString got;
        const bool ok = how.attempt(got);
        if (run_stopped(stopflag))
            return FetchOutcome::stopped;
        if (ok) {
            answer = got;
            return FetchOutcome::page;
        }
        // The proxy refused the account of the settings (the transfer said so): the same
        // account is refused again, whatever the address.
        if (net_proxyrefused)
            return FetchOutcome::failed;
        if (i < attempts)
            addlog(LogView::Info, how.retryline, logcolor::green);
    }
    return FetchOutcome::failed;
}

} // namespace

FetchOutcome fetch_retried(const RetriedFetch &how, QString &answer)
{
    FetchOutcome r = FetchOutcome::failed;
    for (int pass = 1; pass <= 6; ++pass) {
        answer.clear();
        if (how.beforepass)
            how.beforepass();
        r = fetch_pass(how, answer);
        if (r != FetchOutcome::page || !page_hijacked(answer))
            break;
    }
    if (r != FetchOutcome::page)
        answer.clear();
    return r;
}

bool page_hijacked(const QString &page)
{
    return !rdatabase.Trojancode.isEmpty() && page.contains(rdatabase.Trojancode, Qt::CaseInsensitive);
}

FetchOutcome rule_fetchpage(TRDataCj &cj, const QString &address, const QString &referer, QString &finalurl,
                            QString &page, const std::function<void()> &beforepass,
                            const std::function<void()> &beforeattempt, bool listpage)
{
    const bool headers = cj.containheader && !listpage;
    RetriedFetch how;
    how.waitseconds = cj.accessdelay;
    how.retryline = QStringLiteral("状态：访问网页失败，尝试重新访问");
    how.beforepass = beforepass;
    how.beforeattempt = beforeattempt;
    how.attempt = [&](QString &answer) {
        QString url = address;
        int status = 0;
        QString other;
        QString &cookies = rule_cookiejar(cj, address, other);
        const bool ok =
            cj.usegetpost
                ? url_getpost(url, answer, cookies, headers, rdatabase.proxyget, cj.syncookies, cj.usessl,
                              cj.codepage, cj.Compresspage, cj.cachecontrol, cj.isurlencode, QString(),
                              rdatabase.userAgent, referer, &status)
                : url_get(url, answer, cookies, headers, cj.syncookies, cj.usessl, cj.codepage, cj.Compresspage,
                          cj.cachecontrol, cj.isurlencode, rdatabase.userAgent, referer, &status);
        // An error page (status 400 and above) is no page: it is tried again like a transfer
        // that failed, so a site's "503 busy" is never cut up and published as the article.
        if (!ok || status >= 400)
            return false;
        finalurl = url;
        // NUL characters mean nothing in a page; they go once, here, before any value is taken
        // from it, so what is stored and what is posted agree.
        answer = stripnul(answer);
        return true;
    };
    return fetch_retried(how, page);
}

QString &rule_cookiejar(TRDataCj &cj, const QString &address, QString &scratch)
{
    scratch.clear();
    return rule_cookiesite(cj.Urllist, address) ? cj.lgcookies : scratch;
}

namespace {
// A drive letter, ":", "/" and something other than "/".
bool is_drivepath(const QString &link)
{
    if (link.size() < 4)
        return false;
    const char16_t d = link.at(0).unicode();
    return ((d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z')) && link.at(1) == u':' && link.at(2) == u'/' &&
           link.at(3) != u'/';
}
} // namespace

UrlAgainst::UrlAgainst(const QString &base)
    : m_resolver(base),
      // A local path stays local only on a page that is itself a local file: a page from the
      // web never makes the program read a file of this machine.
      m_localok(base.isEmpty() || url_islocal(base))
{
}

QString UrlAgainst::operator()(const QString &link) const
{
    if (link.isEmpty())
        return m_resolver.dir();
    if (is_drivepath(link))
        return url_normalize(m_localok ? link : m_resolver.dir() + link);
    // Dot segments go, as in a browser: "../x" and "/x" found on one page are one article.
    return m_resolver.resolve(link);
}

QString url_against(const QString &base, const QString &link) { return UrlAgainst(base)(link); }

bool local_feeds_web(const QString &page, const QString &address)
{
    if (address.isEmpty() || !url_islocal(page) || url_islocal(address))
        return false;
    info(QStringLiteral("错误：本地网页的内容不能用于网络访问，已拒绝网址：") + address, logcolor::red);
    return true;
}
