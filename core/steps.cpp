#include "core/steps.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/tags.h"
#include "core/text.h"
#include <QHash>
#include <algorithm>

namespace {

struct Counter {
    qint64 start = 0, end = 0, step = 0, current = 0;
    bool loops = false, upwards = true, timed = false;
    int width = 0;
    QStringList fields; // trimmed, as written
};

bool read_number(const QString &field, qint64 &v, bool *timed = nullptr)
{
    bool ok = false;
    v = field.toLongLong(&ok);
    if (ok)
        return true;
    v = tag_time(field, clock_now()).trimmed().toLongLong(&ok);
    if (ok && timed)
        *timed = true;
    return ok;
}

bool parse(const QString &form, Counter &c)
{
    const QStringList raw = splitlist(trim32(form), QStringLiteral(","), true);
    if (raw.size() != 5)
        return false;
    c.fields.clear();
    for (const QString &f : raw)
        c.fields << trim32(f);
    if (c.fields.contains(QString()))
        return false;
    c.loops = c.fields[0] == QLatin1String("loop");
    if (!read_number(c.fields[1], c.start) || !read_number(c.fields[2], c.end) || !read_number(c.fields[3], c.step) ||
        !read_number(c.fields[4], c.current, &c.timed))
        return false;
    const QString s = tag_time(c.fields[1], clock_now()), e = tag_time(c.fields[2], clock_now());
    c.width = int(std::min(s.size(), e.size()));
    c.upwards = c.start <= c.end;
    c.current = std::clamp(c.current, std::min(c.start, c.end), std::max(c.start, c.end));
    return true;
}

qint64 next_value(const Counter &c, qint64 v, bool wraps)
{
    if (v == c.end)
        return wraps ? c.start : v;
    if (c.step <= 0)
        return v;
    // A step that would pass the end (or leave the 64-bit range on its way) stops at the
    // end.  v lies between start and end, so the distance to the end fits unsigned.
    const quint64 left = c.upwards ? quint64(c.end) - quint64(v) : quint64(v) - quint64(c.end);
    if (quint64(c.step) >= left)
        return c.end;
    return c.upwards ? v + c.step : v - c.step;
}

struct Tag {
    QString text; // the whole tag
    QString form;
    qsizetype at = 0; // where it stands in the text it was found in
};

QList<Tag> tags_of(const QString &text, const QString &pattern, bool firstonly = false)
{
    QList<Tag> found;
    const RegSubject s(text);
    reg_foreach(reg_compile(pattern, false), s, !firstonly, [&](const QRegularExpressionMatch &m) {
        found.append({s.group(m, 0), s.group(m, 1), m.capturedStart(0)});
        return true;
    });
    return found;
}

const QString step_pattern = QStringLiteral("<%s=(.*?)%>");
const QString loop_pattern = QStringLiteral("<%l=(.*?)%>");

// The advanced tags written back into the line, each over the tag it was read from: a search
// for the old tag's text could find a counter advanced just before (its new text may read
// like a later counter's tag) and advance that one twice.  The edits are applied from the
// end of the line, so the positions of those before them still hold.
struct Edit {
    qsizetype at, length;
    QString text;
};
void apply_edits(QString &line, QList<Edit> edits)
{
    if (edits.isEmpty())
        return;
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at < b.at; });
    QString out;
    qsizetype from = 0;
    for (const Edit &e : edits) {
        if (e.at < from) // overlaps the one before (a tag inside another's counter form)
            continue;
        out.append(QStringView(line).mid(from, e.at - from));
        out.append(e.text);
        from = e.at + e.length;
    }
    out.append(QStringView(line).mid(from));
    line = out;
}

// The text with each tag of the list replaced by its value, everywhere and without regard to
// case, as if the tags were replaced one after another (the first of equal tags gives the
// value), but in one pass over the text: a line may hold thousands of counters, and the
// preview of the tag editor is made anew on every key.  A tag reaches from its "<%" to the
// first "%>" after it, so each place of the text is looked up once.
QString replace_tags(const QString &text, const QList<QPair<QString, QString>> &tags)
{
    QHash<QString, QString> values;
    for (const auto &t : tags) {
        const QString key = lowered_simple(t.first);
        if (!values.contains(key))
            values.insert(key, t.second);
    }
    if (values.isEmpty())
        return text;
    const QString lt = lowered_simple(text); // same length as the text
    QString out;
    qsizetype from = 0;
    for (qsizetype at = lt.indexOf(QLatin1String("<%")); at >= 0;) {
        const qsizetype end = lt.indexOf(QLatin1String("%>"), at + 2);
        if (end < 0)
            break;
        const auto hit = values.constFind(lt.mid(at, end + 2 - at));
        if (hit == values.cend()) {
            at = lt.indexOf(QLatin1String("<%"), at + 1);
            continue;
        }
        out.append(QStringView(text).mid(from, at - from));
        out.append(*hit);
        from = end + 2;
        at = lt.indexOf(QLatin1String("<%"), from);
    }
    if (from == 0)
        return text;
    out.append(QStringView(text).mid(from));
    return out;
}

} // namespace

QString num_pad(int width, qint64 value)
{
    const QString s = QString::number(value);
    const qsizetype zeros = std::min<qsizetype>(width - s.size(), 20);
    if (zeros <= 0)
        return s;
    // After the sign of a negative value: "0-5" would be no number, and a counter written back
    // with it would be lost.
    const qsizetype at = value < 0 ? 1 : 0;
    return QString(s).insert(at, QString(zeros, QLatin1Char('0')));
}

bool steploop_parse(const QString &form, qint64 &start, qint64 &end, bool &loops, bool &upwards, int &width,
                    qint64 &current, qint64 &step)
{
    Counter c;
    if (!parse(tag_time(form, clock_now()), c))
        return false;
    start = c.start;
    end = c.end;
    loops = c.loops;
    upwards = c.upwards;
    width = c.width;
    current = c.current;
    step = c.step;
    return true;
}

QString steploop_next(QString &form, bool alwaysloop)
{
    Counter c;
    if (!parse(form, c))
        return QString();
    const bool wraps = alwaysloop || c.loops;
    const QString value = num_pad(c.width, c.current);
    if (!c.timed)
        form = (wraps ? QStringLiteral("loop,") : QStringLiteral("noloop,")) + c.fields[1] + QLatin1Char(',') +
               c.fields[2] + QLatin1Char(',') + c.fields[3] + QLatin1Char(',') +
               num_pad(c.width, next_value(c, c.current, wraps));
    return value;
}

QString tag_steps(QString &line)
{
    QString w = tag_time(line, clock_now());
    if (!w.contains(QLatin1String("<%s=")) && !w.contains(QLatin1String("<%l=")))
        return w;
    const QList<Tag> wsteps = tags_of(w, step_pattern), lsteps = tags_of(line, step_pattern);
    if (wsteps.size() != lsteps.size())
        return QString();
    const QList<Tag> wloop = tags_of(w, loop_pattern, true), lloop = tags_of(line, loop_pattern, true);

    QList<Edit> edits;
    QList<QPair<QString, QString>> shown; // the tags of W and their values
    auto tick_steps = [&] {
        for (int i = 0; i < lsteps.size(); ++i) {
            QString form = lsteps[i].form;
            const QString value = steploop_next(form, false);
            shown.append({wsteps[i].text, value});
            if (!value.isEmpty() && form != lsteps[i].form) {
                QString tag;
                tag_make(form, QStringLiteral("step"), tag);
                edits.append({lsteps[i].at, lsteps[i].text.size(), tag});
            }
        }
    };

    Counter sub;
    if (!lloop.isEmpty() && parse(tag_time(lloop[0].form, clock_now()), sub)) {
        if (sub.current == sub.end)
            tick_steps();
        else
            for (int i = 0; i < lsteps.size(); ++i) {
                QString form = lsteps[i].form;
                shown.append({wsteps[i].text, steploop_next(form, false)});
            }
        QString form = lloop[0].form;
        const QString value = steploop_next(form, true);
        if (!wloop.isEmpty())
            shown.append({wloop[0].text, value});
        w = replace_tags(w, shown);
        if (form != lloop[0].form) {
            QString tag;
            tag_make(form, QStringLiteral("steploop"), tag);
            edits.append({lloop[0].at, lloop[0].text.size(), tag});
        }
        apply_edits(line, edits);
        return w;
    }
    if (lsteps.isEmpty())
        return QString();
    tick_steps();
    apply_edits(line, edits);
    return replace_tags(w, shown);
}

QString tag_stepspreview(const QString &line, int maxcount)
{
    const QString w = tag_time(line, clock_now());
    if (!w.contains(QLatin1String("<%s=")) && !w.contains(QLatin1String("<%l=")))
        return w;
    QString text;
    if (maxcount <= 0)
        return text;
    int emitted = 0;
    auto emit_address = [&](const QString &address) {
        text += address + QStringLiteral("\r\n");
        return ++emitted < maxcount;
    };

    const QList<Tag> steps = tags_of(w, step_pattern);
    const QList<Tag> loop = tags_of(w, loop_pattern, true);
    Counter sub;
    const bool hassub = !loop.isEmpty() && parse(loop[0].form, sub);

    // One address per sub-loop value of a pass, from `from` to its end; false once enough.
    auto pass = [&](const QString &address, qint64 from) {
        for (qint64 v = from;;) {
            if (!emit_address(replaceallci(address, loop[0].text, num_pad(sub.width, v))))
                return false;
            if (v == sub.end || sub.step <= 0)
                return true;
            v = next_value(sub, v, false);
        }
    };

    if (steps.isEmpty()) {
        if (hassub)
            pass(w, sub.current);
        return text;
    }

    Counter drive;
    const bool valid = parse(steps[0].form, drive);
    QStringList others;
    for (int i = 1; i < steps.size(); ++i)
        others << steps[i].form;
    bool firstpass = true;
    for (qint64 v = drive.current;;) {
        QList<QPair<QString, QString>> shown{{steps[0].text, valid ? num_pad(drive.width, v) : QString()}};
        for (int i = 1; i < steps.size(); ++i)
            shown.append({steps[i].text, steploop_next(others[i - 1], false)});
        const QString address = replace_tags(w, shown);
        if (hassub) {
            if (!pass(address, firstpass || !sub.loops ? sub.current : sub.start))
                break;
        } else if (!emit_address(address))
            break;
        firstpass = false;
        if (!valid || v == drive.end || drive.step <= 0)
            break;
        v = next_value(drive, v, false);
    }
    return text;
}
