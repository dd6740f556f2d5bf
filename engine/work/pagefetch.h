#pragma once
#include "core/records.h"
#include "core/url.h"
#include <QString>
#include <functional>
#include <optional>

// The engine's fetches of pages and answers: passes of up to trycount attempts, and a new pass
// (six in all at most) while the answer holds the hijack signature of the settings.

enum class FetchOutcome { page, failed, stopped };

// How one fetch is made.  Before an attempt: the stop test and, when a wait is given, the wait
// (which pumps events) and the stop test again; then beforeattempt.  After it: the stop test.
// A failed attempt that is not the last of its pass puts retryline into Info in green.
struct RetriedFetch {
    // One attempt: true with its answer, as the hijack test is to read it.
    std::function<bool(QString &answer)> attempt;
    std::optional<int> waitseconds; // before each attempt; none: no wait and no pumping
    QString retryline;
    std::function<void()> beforepass;    // at the start of each pass
    std::function<void()> beforeattempt; // before each attempt, after the wait
};
// Every pass until an answer without the signature, six at most; the last answer counts.  The
// answer is empty unless the outcome is page.
FetchOutcome fetch_retried(const RetriedFetch &how, QString &answer);
// The answer holds the hijack signature (any case).
bool page_hijacked(const QString &page);

// A page with the collection rule: url_getpost or url_get with the rule's cookies (updated in
// place), code page and switches, after the rule's access delay.  finalurl receives the address
// the page finally came from.  An answer with a status of 400 or above counts as a failed
// attempt.  The page comes back without NUL characters.  listpage: a list page, fetched without
// the response headers.
FetchOutcome rule_fetchpage(TRDataCj &cj, const QString &address, const QString &referer, QString &finalurl,
                            QString &page, const std::function<void()> &beforepass = {},
                            const std::function<void()> &beforeattempt = {}, bool listpage = false);

// The cookie text a page fetch with the rule sends and takes back: the rule's own (lgcookies)
// for a page of its list site (rule_cookiesite), else scratch, emptied: another site gets none of
// the rule's cookies, and what it sets does not join them.
QString &rule_cookiejar(TRDataCj &cj, const QString &address, QString &scratch);

// A link found on a page made absolute against the page's address as a browser does it
// (url_resolve); a drive path stays one only on a page that is itself a local file, and an
// empty link gives the page's folder.
QString url_against(const QString &base, const QString &link);

// True, said once in red, when an address made from what a page read from a local file holds
// would be fetched from the web: a shared rule could cut a key file of this machine into an
// address of its own site, so such an address is refused (the next page level, a paging link).
bool local_feeds_web(const QString &page, const QString &address);

// url_against for the many links of one page: the page's address is taken apart once.
class UrlAgainst {
public:
    explicit UrlAgainst(const QString &base);
    QString operator()(const QString &link) const;

private:
    UrlResolver m_resolver;
    bool m_localok = false;
};
