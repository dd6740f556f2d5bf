// The update text from the product's server and the check of the addresses it names: the
// restart program is downloaded from there and run, so an address that passes the check must
// reach the update server's own host and port over https, as the transfer layer sends it.
#include "core/net/httproutines.h"
#include "core/update.h"
#include "core/url.h"
#include "fuzzinput.h"
#include <curl/curl.h>

namespace {

// Scheme, host and port of an address as libcurl, which makes the request, reads it.
bool curl_parts(const QString &url, QByteArray &scheme, QByteArray &host, QByteArray &port)
{
    CURLU *h = curl_url();
    bool ok = curl_url_set(h, CURLUPART_URL, url.toUtf8().constData(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char *s = nullptr, *o = nullptr, *p = nullptr;
    if (ok)
        ok = curl_url_get(h, CURLUPART_SCHEME, &s, 0) == CURLUE_OK && curl_url_get(h, CURLUPART_HOST, &o, 0) == CURLUE_OK
             && curl_url_get(h, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
        scheme = QByteArray(s).toLower();
        host = QByteArray(o).toLower();
        port = QByteArray(p);
    }
    curl_free(s);
    curl_free(o);
    curl_free(p);
    curl_url_cleanup(h);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString text = QString::fromUtf8(in.rest());

    TUpdateInfo info;
    if (update_parse(text, info)) {
        // Each value runs to the next "#" and is trimmed.
        for (const QString &v : {info.productver, info.updaterver, info.updatersize, info.updaterurl}) {
            FUZZ_CHECK(!v.contains(QLatin1Char('#')));
            FUZZ_CHECK(v == v.trimmed());
        }
        (void)update_size(info.updatersize);
    }

    // The site as the settings give it, an address as the update text gives it; both go out in
    // the form the transfer requests them (cleaned: a backslash in the address is a slash).
    const QString site = in.text(0), url = in.text(1);
    if (update_urlok(site, url)) {
        QByteArray ss, sh, sp, us, uh, up;
        const QString sent = http_requesturl(url, true, 0);
        FUZZ_CHECK(curl_parts(http_requesturl(site, true, 0), ss, sh, sp));
        // What the transfer sends reaches the site's host and port over https, or is refused.
        if (curl_parts(sent, us, uh, up)) {
            FUZZ_CHECK(us == "https");
            FUZZ_CHECK(uh == sh);
            FUZZ_CHECK(up == sp);
        }
    }

    QStringList args;
    for (int i = 2; i < in.count() && i < 8; ++i)
        args << in.text(i);
    const QString line = restart_commandline(in.selector() % 3, qint64(size), args, kProductKey, in.text(8));
    FUZZ_CHECK(line == line.trimmed());
    return 0;
}
