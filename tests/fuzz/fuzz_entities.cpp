// Entity decoding and escape decoding.
#include "core/entities.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString text = in.text(0);
    const QString decoded = entity_decode(text);
    // Entities are never shorter than what they stand for (a surrogate pair at most two).
    FUZZ_CHECK(decoded.size() <= text.size());
    QString named = text;
    entity_named(named);
    FUZZ_CHECK(named.size() <= text.size());
    FUZZ_CHECK(escape_decode(text).size() <= text.size());
    FUZZ_CHECK(unicode_unescape(text).size() <= text.size());
    // Plain text passes unchanged.
    if (!text.contains(QLatin1Char('&')))
        FUZZ_CHECK(decoded == text);
    return 0;
}
