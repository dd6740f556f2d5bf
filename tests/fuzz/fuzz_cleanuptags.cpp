// Cleanup-rule tags with their modes, prepared as the cleanup groups prepare a rule.
#include "core/cleanuptags.h"
#include "core/regex.h"
#include "core/text.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzRandom chance;
    chance.seed(size);
    random_set(&chance);
    const FuzzInput in(data, size);
    const QString value = in.text(0), find = in.text(1), replacement = in.text(2);

    (void)keyword_any(value, find);
    (void)tag_var(find);
    QString content = find;
    content_pattern(content);
    (void)tag_random(replacement);
    QString backref = replacement;
    tag_backref(find, in.selector() % 10, backref);

    QString nulled = value;
    tag_nullvar(find, replacement, nulled);
    const QString noteq = tag_noteq(value, find, replacement);
    FUZZ_CHECK(noteq == value || noteq == replacement);

    // The find as a rule author writes it (tags and literal text), or as a raw pattern.
    QString f = find, r = replacement;
    if (in.flag(0)) {
        f = tag_random(tag_var(reg_literal(find)));
        tag_itemdata(f, r);
        f = reg_anchor(f);
    }
    const QString applied = tag_apply(value, f, r);
    if (f.isEmpty())
        FUZZ_CHECK(applied == value);

    // Insertion at random places keeps every character of the value, in order.
    if (!replacement.contains(QLatin1Char('$')) && !replacement.contains(QLatin1String("<%")) && !replacement.isEmpty()
        && replacement.size() < 8) {
        const QString inserted = tag_apply(value, QStringLiteral("<%p=") + QString::number(in.selector() % 16) +
                                                      QStringLiteral("%>"), replacement);
        FUZZ_CHECK(inserted.size() >= value.size());
        FUZZ_CHECK((inserted.size() - value.size()) % replacement.size() == 0);
    }
    return 0;
}
