// Reply decoding: deflate bodies and cookies from rule texts and Set-Cookie headers.
#include "core/net/fetch.h"
#include "core/net/httproutines.h"
#include "core/net/jclhttp.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    // body_inflate stops at the reply limit, so a small input cannot exhaust memory.
    bool toolarge = false;
    (void)body_inflate(in.rest(), &toolarge);

    const QString url = in.text(0), text = in.text(1), setcookie = in.text(2);
    TCookieManager cookies;
    CookiesFromText(cookies, text, url, in.flag(0));
    cookies.SetFromResponse(setcookie, url);
    (void)cookies.HeaderFor(url);
    const QString written = CookiesToText(cookies);
    // The cookie text reads back into the same pairs.
    TCookieManager again;
    CookiesFromText(again, written, url, true);
    FUZZ_CHECK(CookiesToText(again) == written);
    (void)url_islocal(url);
    return 0;
}
