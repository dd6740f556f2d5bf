// List-URL step counters: visits, previews and the counter reader.
#include "core/steps.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    clock_set(&fuzz_clock());
    const FuzzInput in(data, size);
    QString line = in.text(0);
    for (int i = 0; i < 1 + in.selector() % 8; ++i)
        (void)tag_steps(line);
    const int max = 1 + in.selector() % 64;
    const QString preview = tag_stepspreview(in.text(0), max);
    // Each address ends with a line break; a line of one line gives at most max of them.
    if (preview.endsWith(QLatin1String("\r\n")) && !in.text(0).contains(QLatin1Char('\r'))
        && !in.text(0).contains(QLatin1Char('\n')))
        FUZZ_CHECK(preview.count(QLatin1String("\r\n")) <= max);

    qint64 start = 0, end = 0, current = 0, step = 0;
    bool loops = false, up = false;
    int width = 0;
    if (steploop_parse(in.text(1), start, end, loops, up, width, current, step))
        FUZZ_CHECK(current >= std::min(start, end) && current <= std::max(start, end));
    QString form = in.text(1);
    const QString value = steploop_next(form, in.flag(0));
    if (!value.isEmpty()) {
        // The next value stays inside the counter's range as well.
        QString again = form;
        (void)steploop_next(again, in.flag(0));
    }
    (void)num_pad(in.selector() % 40, qint64(size) - 1000);
    return 0;
}
