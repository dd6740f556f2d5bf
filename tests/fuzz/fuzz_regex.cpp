// Regular-expression helpers with a fuzzed pattern and subject.
#include "core/regex.h"
#include "core/text.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString pattern = in.text(0), subject = in.text(1), replacement = in.text(2);
    const bool all = in.flag(0);

    Tregarray table;
    reg_matchall(pattern, subject, table, all);
    if (!all)
        FUZZ_CHECK(table.size() <= 1);
    Tregpara items;
    reg_matchitems(pattern, subject, items, all);
    (void)reg_joinall(pattern, subject, replacement, in.flag(1));
    (void)reg_first(pattern, subject, in.flag(1));
    (void)reg_test(pattern, subject, in.flag(2));
    (void)reg_replace(subject, pattern, replacement, in.flag(3), in.flag(2), all);
    (void)reg_anchor(pattern);

    // A text as a literal pattern matches that text.
    const QString literal = reg_literal(subject);
    if (!is_blank(subject) && subject.size() < 2000)
        FUZZ_CHECK(reg_test(literal, subject));
    const QString escaped = reg_escape(subject);
    FUZZ_CHECK(escaped.size() >= subject.size());

    // Literal pieces joined by lazy runs, as templates become (their line breaks runs of
    // blanks), are found where the engine (through the platform's classes) finds them, with the
    // same groups.
    const QString chained = reg_literal(in.text(3)) + "([\\s\\S]*?)" + reg_literal(in.text(4)) + "[\\s\\S]*?" +
                            reg_literal(in.text(5));
    {
        const RegSubject cs(subject);
        QList<qsizetype> ours, platform;
        const bool a = reg_each(reg_pattern(chained, in.flag(4)), cs, all, [&](const RegMatch &m) {
            for (int g = 0; g <= 1; ++g)
                ours << m.start(g) << m.end(g);
            return true;
        });
        const bool b = reg_foreach(reg_compile(chained, in.flag(4)), cs, all, [&](const QRegularExpressionMatch &m) {
            for (int g = 0; g <= 1; ++g)
                platform << m.capturedStart(g) << m.capturedEnd(g);
            return true;
        });
        FUZZ_CHECK(a == b);
        FUZZ_CHECK(ours == platform);
    }

    const RegSubject s(subject);
    const QRegularExpression re = reg_compile(pattern, in.flag(2));
    (void)reg_foreach(re, s, all, [&](const QRegularExpressionMatch &m) {
        FUZZ_CHECK(s.group(m, 0).size() <= subject.size());
        (void)reg_expand(replacement, m, s);
        return true;
    });
    (void)reg_replace_with(re, subject, all, [](const QRegularExpressionMatch &, const RegSubject &) {
        return QStringLiteral("x");
    });
    return 0;
}
