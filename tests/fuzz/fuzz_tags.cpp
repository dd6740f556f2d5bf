// The tag language: section blocks, data tags, time tags, the tag builder and the check.
#include "core/tags.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    clock_set(&fuzz_clock());
    const FuzzInput in(data, size);
    // The same name serves the get, remove and replace calls, so a fuzzed name can hit a section
    // the text really holds.
    const QString text = in.text(0), name = in.text(1), value = in.text(2);

    (void)section_get(name, text);
    (void)section_name(text);
    QStringList names, values;
    sections_split(text, names, values);
    FUZZ_CHECK(names.size() == values.size());
    (void)section_remove(name, text);
    const QString replaced = section_replace(text, name, name, value);
    if (!name.trimmed().isEmpty() && !name.contains(QLatin1String("@>")) && !value.contains(QLatin1String("<@/")))
        FUZZ_CHECK(replaced.endsWith(QStringLiteral("<@/") + name + QStringLiteral("@>")));

    TTagData article{in.text(3), in.text(4), in.text(5), in.text(6), in.text(7), {}};
    // Arguments from 8 on go in as pairs, six at most, and an odd last one is left out: with 11
    // arguments, 8 and 9 make one pair and 10 is dropped.
    for (int i = 8; i + 1 < in.count() && i < 20; i += 2)
        article.items.append({in.text(i), in.text(i + 1)});
    // Each call gets its own copy, so a change made by the first reaches neither the second nor
    // the checks on text below.
    QString zl = text, para = text;
    tag_datafields(article, zl, QStringLiteral("zl"));
    tag_datafields(article, para, QStringLiteral("para"));
    (void)tag_dataitems(article, text, in.selector() % 4);
    const QString stripped = sep_strip(text);
    FUZZ_CHECK(stripped.size() <= text.size());

    const QString timed = tag_time(text, fuzz_clock().now());
    if (!text.contains(QLatin1String("<[time="), Qt::CaseInsensitive))
        FUZZ_CHECK(timed == text);
    (void)time_format(name, fuzz_clock().now());

    // The modulus below must equal the number of entries here: a selector of 13 gives 13 % 8 = 5,
    // "step".
    static const char *const kinds[] = {"data", "time", "noeq", "random", "randompos", "step", "steploop", "x"};
    QString tag = name;
    tag_make(value, QString::fromLatin1(kinds[in.selector() % 8]), tag);

    const TPosMsg msg = template_check(text, in.selector() % 4);
    FUZZ_CHECK(msg.X <= text.size() && msg.Y <= text.size());
    return 0;
}
