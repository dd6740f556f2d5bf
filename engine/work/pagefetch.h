#pragma once
#include "core/records.h"
#include <QString>
#include <functional>

// Fetching the pages of an article with its collection rule, the way list pages are fetched:
// passes of up to trycount attempts, each after the stop test and the rule's wait, and a new
// pass (six in all at most) while the page holds the hijack signature of the settings.

enum class FetchOutcome { page, failed, stopped };

// One pass.  finalurl receives the address the page finally came from; the rule's cookies are
// updated in place.  beforeattempt runs before each attempt (after the wait).  An answer with
// a status of 400 or above counts as a failed attempt.  The page comes back without NUL
// characters.  listpage: a list page, fetched without the response headers.
FetchOutcome rule_fetchpass(TRDataCj &cj, const QString &address, const QString &referer, QString &finalurl,
                            QString &page, const std::function<void()> &beforeattempt = {}, bool listpage = false);
// The page holds the hijack signature (any case).
bool page_hijacked(const QString &page);
// Every pass until a page without the signature, six at most; the last page counts.
// beforepass runs at the start of each pass, beforeattempt before each attempt.
FetchOutcome rule_fetchpage(TRDataCj &cj, const QString &address, const QString &referer, QString &finalurl,
                            QString &page, const std::function<void()> &beforepass = {},
                            const std::function<void()> &beforeattempt = {}, bool listpage = false);

// A link found on a page made absolute against the page's address: "//" takes the page's
// scheme, "/" its root; anything that begins with neither a scheme nor a drive its folder.
// The dot segments of the path are removed.
QString url_against(const QString &base, const QString &link);

// url_against for the many links of one page: the page's root, scheme and folder are taken
// apart once.
class UrlAgainst {
public:
    explicit UrlAgainst(const QString &base);
    QString operator()(const QString &link) const;

private:
    QString m_root;
    QString m_schemecolon;
    QString m_dir;
    bool m_localok = false;
};
