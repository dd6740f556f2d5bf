// The lenient JSON reader, and the writer on what it read.
#include "core/json.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString text = QString::fromUtf8(in.rest());
    JsonValue v;
    QString error;
    if (json_parse(text, v, &error)) {
        // What was read writes out as text that reads back to the same text.
        const QString written = json_write(v);
        JsonValue again;
        FUZZ_CHECK(json_parse(written, again));
        FUZZ_CHECK(json_write(again) == written);
    }
    JsonValue obj;
    if (json_object(text, obj)) {
        (void)json_text(obj, QStringLiteral("a"));
        (void)json_bool(obj, QStringLiteral("b"));
        (void)json_int(obj, QStringLiteral("c"));
    }
    return 0;
}
