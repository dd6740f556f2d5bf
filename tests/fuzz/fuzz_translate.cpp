// The answers of the two translation services, cut by the fixed rules and by the user's
// template, and the language-pair name of service B.
#include "core/translate.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString answer = in.text(0), templ = in.text(1);

    // Cutting only takes pieces of the answer and shortens escapes: never more than it holds.
    const QString a = trans_cut_a(answer);
    FUZZ_CHECK(a.size() <= answer.size());
    const QString b = trans_cut_b(answer, templ.isEmpty() ? QStringLiteral("errorCode=<%var%>result=<%content%>")
                                                          : templ);
    FUZZ_CHECK(b.size() <= answer.size());

    const QString type = trans_typeb(in.text(2), in.text(3));
    FUZZ_CHECK(!type.contains(QLatin1Char('-')));
    return 0;
}
