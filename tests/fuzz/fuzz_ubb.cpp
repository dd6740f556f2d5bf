// HTML to UBB.
#include "core/ubb.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString html = QString::fromUtf8(in.rest());
    const QString ubb = html_toubb(html);
    // Two characters or fewer, or a text without "<", hold no tag to convert, so nothing may
    // change.
    if (html.size() <= 2 || !html.contains(QLatin1Char('<')))
        FUZZ_CHECK(ubb == html);
    return 0;
}
