// Text utilities: search, replacement, trimming, lists, affixes, Base64 and hashes.
#include "core/text.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, because random_set gets its address and the object must outlive this call. Seeding
    // it anew on each run keeps earlier inputs from changing the draws.
    static FuzzRandom chance;
    chance.seed(size);
    random_set(&chance);
    const FuzzInput in(data, size);
    const QString text = in.text(0), sub = in.text(1), other = in.text(2);

    // The position counts from 1, and 0 means not found. With flag 0 set, the result must agree
    // with Qt's case-sensitive contains.
    const int at = posci(sub, text, in.flag(0));
    FUZZ_CHECK(at >= 0 && at <= text.size());
    if (!sub.isEmpty() && in.flag(0))
        FUZZ_CHECK((at > 0) == text.contains(sub));
    (void)replaceall(text, sub, other);
    const QString ci = replaceallci(text, sub, other);
    if (!sub.isEmpty() && other.isEmpty())
        FUZZ_CHECK(ci.size() <= text.size());
    FUZZ_CHECK(stripnul(text).size() <= text.size());
    const int n = countsub(sub, text, in.flag(0));
    // This bound holds for matches that do not overlap: "aa" in "aaaa" may count 2, while 3 would
    // need six characters.
    FUZZ_CHECK(n >= 0 && (sub.isEmpty() || n * sub.size() <= text.size()));
    QStringList parts;
    splitlist(text, sub, parts, in.flag(1));
    FUZZ_CHECK(trim32(text).size() <= text.size());
    FUZZ_CHECK(trimwide(text).size() <= text.size());
    (void)is_blank(text);
    (void)space_norm(text);
    QStringList numbers = text.split(QLatin1Char(','));
    intlist_sort(numbers);
    QStringList chunks;
    // The chunk length runs from 1 to 64, so it is never 0.
    chunklist(text.left(4096), 1 + in.selector() % 64, chunks);
    FUZZ_CHECK(chunks.join(QString()) == text.left(4096));
    (void)in_tag(text, int(size % (text.size() + 2)));
    (void)sort_byfile(text, sub);
    (void)chinese_compare(text, sub);
    (void)addprefix(text, sub);
    (void)addsuffix(text, sub);
    FUZZ_CHECK(cutsuffix(text, sub).size() <= text.size());
    (void)hashtext(text);
    const QByteArray raw = in.bytes(0);
    (void)hash131(reinterpret_cast<const unsigned char *>(raw.constData()), raw.size());
    FUZZ_CHECK(base64_decode(base64_encode(text)) == text);
    (void)base64_decode(text);
    (void)ver_compare(text, sub);
    bool ok = false;
    const double x = text.toDouble(&ok);
    if (ok)
        (void)ceil_int(x);
    return 0;
}
