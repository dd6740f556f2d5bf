#include "core/cleanuptags.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/random.h"
#include <QLocale>
#include <algorithm>

bool keyword_any(const QString &text, const QString &keywords)
{
    for (const QString &k : splitlist(keywords, QStringLiteral(" "), true)) {
        const QString word = replaceallci(k, QStringLiteral("<%space%>"), QStringLiteral(" "));
        if (posci(word, text) > 0)
            return true;
    }
    return false;
}

QString tag_var(const QString &text)
{
    return replaceallci(text, QStringLiteral("<%var%>"), QStringLiteral("[\\s\\S]*?"));
}

void content_pattern(QString &text)
{
    text = replaceallci(tag_var(reg_literal(text)), QStringLiteral("<%content%>"), QStringLiteral("([\\s\\S]*?)"));
}

namespace {

qint64 draw_between(qint64 a, qint64 b)
{
    if (a > b)
        std::swap(a, b);
    return a + qint64(random_draw(quint64(b - a) + 1));
}

// One value drawn from a random form.
QString random_value(const QString &form)
{
    QString picked = form;
    if (form.contains(QLatin1Char(','))) {
        const QStringList entries = splitlist(form, QStringLiteral(","), true);
        if (entries.isEmpty())
            return QString();
        picked = entries.at(rand_index(int(entries.size())));
    }
    if (!picked.contains(QLatin1Char('-')))
        return picked;
    const QStringList parts = picked.split(QLatin1Char('-'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return picked;
    qint64 a = 0, b = 0;
    if (whole_number(parts[0], a, false) && whole_number(parts[1], b, false))
        return QString::number(draw_between(a, b));
    if (parts[0].size() == 1 && parts[1].size() == 1)
        return QString(QChar(char16_t(draw_between(parts[0][0].unicode(), parts[1][0].unicode()))));
    return picked;
}

// The count of a "<%p=" tag: N, or a random number between N and M for "N-M"; 1 for
// anything else, 0 or less meaning "none".
qint64 random_count(const QString &form)
{
    const QString s = trim32(form);
    qint64 n = 0;
    if (whole_number(s, n, false))
        return n;
    const QStringList parts = s.split(QLatin1Char('-'));
    qint64 a = 0, b = 0;
    if (parts.size() == 2 && whole_number(parts[0], a, false) && whole_number(parts[1], b, false))
        return draw_between(a, b);
    return 1;
}

const QString capture = QStringLiteral("([\\s\\S]*?)");

QString itemtag(int i) { return QStringLiteral("<%itemdata") + QString::number(i) + QStringLiteral("%>"); }

// Backslashes doubled and the author's "$" (kept as "#$#") made literal for the engine.
QString prepare_replacement(const QString &replacement)
{
    QString p = replacement;
    p.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    p.replace(QLatin1String("#$#"), QLatin1String("\\$"));
    return p;
}

} // namespace

QString tag_random(const QString &text)
{
    if (posci(QStringLiteral("<%r="), text) == 0)
        return text;
    const QRegularExpression re = reg_compile(QStringLiteral("<%r=([\\s\\S]*?)%>"), true);
    const std::optional<QString> r =
        reg_replace_with(re, text, true, [](const QRegularExpressionMatch &m, const RegSubject &s) {
            return random_value(trim32(s.group(m, 1)));
        });
    return r ? *r : text;
}

void tag_backref(const QString &tag, int index, QString &replacement)
{
    if (index < 0 || index > 8)
        return;
    replacement = replaceallci(replacement, tag, QStringLiteral("$") + QString::number(index + 1));
}

void tag_itemdata(QString &find, QString &replacement)
{
    if (posci(QStringLiteral("<%itemdata"), find) == 0) {
        if (posci(QStringLiteral("<%itemdata"), replacement) > 0)
            replacement = reg_replace(replacement, QStringLiteral("<%itemdata[\\s\\S]*?%>"), QString(), false);
        return;
    }
    replacement.replace(QLatin1Char('$'), QLatin1String("#$#"));
    find = replaceallci(find, QStringLiteral("<%itemdata%>"), itemtag(1));
    replacement = replaceallci(replacement, QStringLiteral("<%itemdata%>"), itemtag(1));
    QList<QPair<int, int>> present; // position in the find, tag number
    for (int i = 1; i <= 9; ++i)
        if (const int at = posci(itemtag(i), find); at > 0)
            present.append({at, i});
    std::sort(present.begin(), present.end());
    for (int rank = 0; rank < present.size(); ++rank)
        tag_backref(itemtag(present[rank].second), rank, replacement);
    for (int i = 1; i <= 9; ++i)
        find = replaceallci(find, itemtag(i), capture);
}

void tag_nullvar(const QString &find, const QString &replacement, QString &value)
{
    if (replacement.isEmpty()) {
        value.clear();
        return;
    }
    if (find == QLatin1String("<%null%>") || find == QLatin1String("<%var%>")) {
        value = replacement;
        return;
    }
    if (reg_test(QStringLiteral("^<%itemdata[1-9]?%>\\z"), find) && posci(find, replacement) > 0)
        value = reg_replace(replacement, QStringLiteral("<%itemdata[\\s\\S]*?%>"), QString(), false);
}

QString tag_noteq(const QString &value, const QString &find, const QString &replacement)
{
    if (posci(QStringLiteral("<%eq!="), find) == 0)
        return value;
    const QString form = trim32(reg_first(QStringLiteral("<%eq!=([\\s\\S]*?)%>"), find, false));
    if (form.isEmpty())
        return value;
    const QLocale locale;
    auto number = [&locale](const QString &s, double &v) {
        bool ok = false;
        v = locale.toDouble(s, &ok);
        if (!ok)
            v = QLocale::c().toDouble(s, &ok);
        return ok;
    };
    for (const QString &entry : splitlist(form, QStringLiteral(","), true)) {
        if (!entry.contains(QLatin1Char('-'))) {
            if (entry == value)
                return value;
            continue;
        }
        const QStringList parts = entry.split(QLatin1Char('-'));
        if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
            continue;
        const QString lo = trim32(parts[0]), hi = trim32(parts[1]);
        double a = 0, b = 0, v = 0;
        if (number(lo, a) && number(hi, b) && number(value, v)) {
            if (v >= std::min(a, b) && v <= std::max(a, b))
                return value;
        } else if (lo.size() == 1 && hi.size() == 1 && value.size() == 1) {
            const char16_t x = lo[0].unicode(), y = hi[0].unicode(), c = value[0].unicode();
            if (c >= std::min(x, y) && c <= std::max(x, y))
                return value;
        }
    }
    return replacement;
}

namespace {

// Inserts the replacement at n random places of the value, never inside a tag or a link's
// text and never between two digits.
QString insert_random(const QString &value, qint64 n, const QString &replacement)
{
    // Every link and every tag masked by a placeholder "<k>".
    QStringList masked_texts;
    const QRegularExpression re = reg_compile(QStringLiteral("<a[\\s\\S]*?<\\/a>|<[\\s\\S]*?>"), true);
    std::optional<QString> m =
        reg_replace_with(re, value, true, [&](const QRegularExpressionMatch &mt, const RegSubject &s) {
            masked_texts << s.group(mt, 0);
            return QStringLiteral("<") + QString::number(masked_texts.size()) + QStringLiteral(">");
        });
    if (!m) {
        masked_texts.clear();
        m = value;
    }
    const QString masked = *m;
    qint64 visible = masked.size();
    for (int k = 1; k <= masked_texts.size(); ++k)
        visible -= QString::number(k).size() + 2;
    n = std::min(n, visible);
    if (n <= 0)
        return value;

    QString prepared = reg_replace(replacement, QStringLiteral("\\$\\d"), QString(), false);
    prepared.replace(QLatin1String("#$#"), QLatin1String("$"));

    const int length = int(masked.size());
    auto digit = [&masked](int index0) { return masked.at(index0).isDigit(); };
    QStringList positions;
    for (qint64 i = 0; i < n; ++i) {
        int pos = rand_index(length + 1) + 1;
        if (pos > 1 && pos < length + 1) {
            while (pos < length + 1 && ((digit(pos - 2) && digit(pos - 1)) || in_tag(masked, pos)))
                ++pos;
        }
        positions << QString::number(pos);
    }
    intlist_sort(positions);

    QString out;
    out.reserve(masked.size() + int(n) * prepared.size());
    int from = 1;
    for (const QString &p : positions) {
        const int pos = p.toInt();
        out.append(QStringView(masked).mid(from - 1, pos - from));
        out.append(tag_random(prepared));
        from = pos;
    }
    out.append(QStringView(masked).mid(from - 1));

    // The placeholders stand in order and no insertion splits one (positions inside a tag
    // move behind it), so one forward pass restores them all.
    if (masked_texts.isEmpty())
        return out;
    QString restored;
    restored.reserve(value.size() + out.size() - masked.size());
    qsizetype done = 0;
    for (int k = 1; k <= masked_texts.size(); ++k) {
        const QString ph = QStringLiteral("<") + QString::number(k) + QStringLiteral(">");
        const qsizetype at = out.indexOf(ph, done);
        if (at < 0)
            continue;
        restored.append(QStringView(out).mid(done, at - done));
        restored.append(masked_texts[k - 1]);
        done = at + ph.size();
    }
    restored.append(QStringView(out).mid(done));
    return restored;
}

} // namespace

QString tag_apply(const QString &value, const QString &find, const QString &replacement)
{
    if (find.isEmpty())
        return value;
    const QRegularExpression ptag = reg_compile(QStringLiteral("<%p=([\\s\\S]*?)%>"), true);
    const QRegularExpressionMatch p = posci(QStringLiteral("<%p"), find) > 0 ? ptag.match(find) : QRegularExpressionMatch();

    if (!p.hasMatch()) {
        // Every match replaced; each replacement draws its own random values.
        const QString prepared = prepare_replacement(replacement);
        const std::optional<QString> r = reg_replace_with(
            reg_compile(find, true), value, true, [&](const QRegularExpressionMatch &m, const RegSubject &s) {
                return reg_expand(tag_random(prepared), m, s);
            });
        return r ? *r : value;
    }

    const qint64 n = random_count(p.captured(1));
    const QString pattern = QString(find).remove(ptag);
    if (n <= 0)
        return value;
    if (pattern.isEmpty())
        return insert_random(value, n, replacement);

    // n of the matches replaced, chosen at random.
    const QRegularExpression re = reg_compile(pattern, true);
    const RegSubject subject(value);
    QList<QRegularExpressionMatch> matches;
    if (!reg_foreach(re, subject, true, [&](const QRegularExpressionMatch &m) {
            matches << m;
            return true;
        }))
        return value;
    const qint64 total = matches.size();
    const QString prepared = prepare_replacement(replacement);
    QString out;
    qsizetype copied = 0;
    qint64 replaced = 0, skipped = 0;
    for (const QRegularExpressionMatch &m : matches) {
        if (replaced >= n)
            break;
        bool take = n >= total || skipped >= total - n;
        if (!take)
            take = random_draw(quint64(total / n) + 1) == 1;
        if (!take) {
            ++skipped;
            continue;
        }
        out.append(QStringView(value).mid(copied, m.capturedStart(0) - copied));
        out.append(reg_expand(tag_random(prepared), m, subject));
        copied = m.capturedEnd(0);
        ++replaced;
    }
    out.append(QStringView(value).mid(copied));
    return out;
}
