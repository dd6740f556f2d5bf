// Chinese to pinyin.
#include "core/pinyin.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString text = QString::fromUtf8(in.rest());
    const QString py = topinyin(text);
    // Every character gives a bounded piece of text.
    FUZZ_CHECK(py.size() <= 8 * (text.size() + 1));
    return 0;
}
