#include "core/regex.h"
#include "core/cleanuptags.h"
#include "core/text.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <algorithm>
#include <cstring>

namespace {

constexpr QRegularExpression::MatchOptions match_options = QRegularExpression::DontCheckSubjectStringMatchOption;

// Long matching on the GUI thread lets the window handle its messages now and then.
void pump()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    static QElapsedTimer since;
    if (since.isValid() && since.elapsed() < 50)
        return;
    since.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Whether any code unit is a surrogate (0xD800 to 0xDFFF).  Four code units at a time: a
// 16-bit lane of (x & 0xF800) ^ 0xD800 is zero exactly for a surrogate, and the usual
// zero-lane test finds one; blocks end the scan early when one is found.
bool has_surrogate(const char16_t *d, qsizetype n)
{
    constexpr quint64 mask = 0xF800F800F800F800ull, sur = 0xD800D800D800D800ull;
    constexpr quint64 ones = 0x0001000100010001ull, highs = 0x8000800080008000ull;
    constexpr qsizetype block = 256;
    qsizetype i = 0;
    while (i + 4 <= n) {
        const qsizetype end = std::min(n - 3, i + block);
        quint64 found = 0;
        for (; i < end; i += 4) {
            quint64 w;
            std::memcpy(&w, d + i, sizeof w);
            const quint64 y = (w & mask) ^ sur;
            found |= (y - ones) & ~y & highs;
        }
        if (found)
            return true;
    }
    for (; i < n; ++i)
        if (char16_t(d[i] - 0xD800u) < 0x800u)
            return true;
    return false;
}

bool has_lone_surrogate(const QString &s)
{
    const qsizetype n = s.size();
    if (!has_surrogate(reinterpret_cast<const char16_t *>(s.utf16()), n))
        return false;
    const QChar *d = s.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (!d[i].isSurrogate())
            continue;
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

const QString any_run = QStringLiteral("[\\s\\S]*?");

} // namespace

RegSubject::RegSubject(const QString &text) : original_(text), matchable_(text)
{
    if (!has_lone_surrogate(text))
        return;
    QChar *d = matchable_.data();
    const qsizetype n = matchable_.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!d[i].isSurrogate())
            continue;
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate())
            ++i;
        else
            d[i] = QChar(QChar::ReplacementCharacter);
    }
}

QString RegSubject::group(const QRegularExpressionMatch &m, int n) const
{
    const qsizetype start = m.capturedStart(n);
    return start < 0 ? QString() : original_.mid(start, m.capturedLength(n));
}

QString RegSubject::group(const QRegularExpressionMatch &m, const QString &name) const
{
    const qsizetype start = m.capturedStart(name);
    return start < 0 ? QString() : original_.mid(start, m.capturedLength(name));
}

QRegularExpression reg_compile(const QString &pattern, bool ignorecase)
{
    thread_local QHash<QString, QRegularExpression> cache;
    const QString key = (ignorecase ? QLatin1Char('i') : QLatin1Char('c')) + pattern;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QRegularExpression re(pattern, ignorecase ? QRegularExpression::CaseInsensitiveOption
                                              : QRegularExpression::NoPatternOption);
    if (re.isValid())
        re.optimize();
    if (cache.size() >= 1000)
        cache.clear();
    cache.insert(key, re);
    return re;
}

bool reg_foreach(const QRegularExpression &re, const RegSubject &subject, bool all,
                 const std::function<bool(const QRegularExpressionMatch &)> &fn)
{
    if (!re.isValid())
        return false;
    // A match that runs into the engine's limits (match limit, depth, JIT stack) comes back
    // as an invalid match: the whole search then counts as failed, not as "no more matches".
    if (!all) {
        const QRegularExpressionMatch m =
            re.match(subject.matchable(), 0, QRegularExpression::NormalMatch, match_options);
        if (!m.isValid())
            return false;
        if (m.hasMatch())
            fn(m);
        return true;
    }
    QRegularExpressionMatchIterator it =
        re.globalMatch(subject.matchable(), 0, QRegularExpression::NormalMatch, match_options);
    bool emptyatend = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        emptyatend = m.capturedLength(0) == 0 && m.capturedEnd(0) == subject.matchable().size();
        if (!fn(m))
            return true;
        pump();
    }
    // The iterator's validity is that of the attempt that ended it.  After an empty match at
    // the very end that attempt would start beyond the text, which the iterator also reports
    // as invalid: that is the ordinary end.
    return it.isValid() || emptyatend;
}

std::optional<QString> reg_replace_with(const QRegularExpression &re, const QString &text, bool all,
                                        const std::function<QString(const QRegularExpressionMatch &,
                                                                    const RegSubject &)> &fn)
{
    const RegSubject subject(text);
    QString out;
    qsizetype copied = 0;
    const bool ok = reg_foreach(re, subject, all, [&](const QRegularExpressionMatch &m) {
        if (out.isEmpty())
            out.reserve(text.size());
        out.append(QStringView(text).mid(copied, m.capturedStart(0) - copied));
        out.append(fn(m, subject));
        copied = m.capturedEnd(0);
        return true;
    });
    if (!ok)
        return std::nullopt;
    if (copied == 0 && out.isEmpty())
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

QString reg_expand(const QString &replacement, const QRegularExpressionMatch &m, const RegSubject &subject)
{
    if (!replacement.contains(QLatin1Char('\\')) && !replacement.contains(QLatin1Char('$')))
        return replacement;
    const int groups = m.regularExpression().captureCount();
    QString out;
    out.reserve(replacement.size() + 16);
    const qsizetype n = replacement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n)
                out.append(replacement.at(++i));
            else
                out.append(c);
            continue;
        }
        if (c != QLatin1Char('$') || i + 1 >= n) {
            out.append(c);
            continue;
        }
        const QChar d = replacement.at(i + 1);
        if (d == QLatin1Char('&')) {
            out.append(subject.group(m, 0));
            ++i;
        } else if (d.isDigit() && d.unicode() < 128) {
            int g = d.unicode() - u'0';
            qsizetype used = 2;
            if (i + 2 < n && replacement.at(i + 2).isDigit() && replacement.at(i + 2).unicode() < 128) {
                const int two = g * 10 + (replacement.at(i + 2).unicode() - u'0');
                if (two <= groups) {
                    g = two;
                    used = 3;
                }
            }
            if (g > groups) {
                out.append(c);
                continue;
            }
            out.append(subject.group(m, g));
            i += used - 1;
        } else if (d == QLatin1Char('{')) {
            const qsizetype close = replacement.indexOf(QLatin1Char('}'), i + 2);
            if (close < 0) {
                out.append(c);
                continue;
            }
            const QString ref = replacement.mid(i + 2, close - i - 2);
            bool isnum = false;
            const int g = ref.toInt(&isnum);
            if (isnum && g >= 0 && g <= groups)
                out.append(subject.group(m, g));
            else if (!isnum && m.regularExpression().namedCaptureGroups().contains(ref) && !ref.isEmpty())
                out.append(subject.group(m, ref));
            else {
                out.append(c);
                continue;
            }
            i = close;
        } else
            out.append(c);
    }
    return out;
}

QString reg_anchor(const QString &pattern)
{
    QString r = pattern;
    if (r.endsWith(any_run) || r.endsWith(any_run + QLatin1Char(')')))
        r.append(QLatin1Char('$'));
    if (r.startsWith(any_run) || r.startsWith(QLatin1Char('(') + any_run + QLatin1Char(')')) ||
        r.startsWith(QLatin1String("(?<")))
        r.prepend(QLatin1Char('^'));
    return r;
}

void reg_matchall(const QString &pattern, const QString &text, Tregarray &table, bool all)
{
    if (pattern.isEmpty() || is_blank(text))
        return;
    table.clear();
    const QRegularExpression re = reg_compile(pattern, true);
    const RegSubject subject(text);
    const int groups = re.captureCount();
    const bool ok = reg_foreach(re, subject, all, [&](const QRegularExpressionMatch &m) {
        QStringList row;
        row.reserve(groups + 1);
        for (int g = 0; g <= groups; ++g)
            row << subject.group(m, g);
        table << row;
        return true;
    });
    if (!ok)
        table.clear();
}

void reg_matchitems(const QString &templ, const QString &text, Tregpara &table, bool all)
{
    if (templ.isEmpty() || is_blank(text))
        return;
    table.clear();

    static const QStringList names = {
        QStringLiteral("fileid"),    QStringLiteral("title"),     QStringLiteral("litpic"),
        QStringLiteral("content"),   QStringLiteral("itemdata1"), QStringLiteral("itemdata2"),
        QStringLiteral("itemdata3"), QStringLiteral("itemdata4"), QStringLiteral("itemdata5"),
        QStringLiteral("itemdata6"), QStringLiteral("itemdata7"), QStringLiteral("itemdata8"),
        QStringLiteral("itemdata9")};
    auto tag = [](const QString &name) { return QStringLiteral("<%") + name + QStringLiteral("%>"); };
    auto group = [](const QString &name) { return QStringLiteral("(?<") + name + QStringLiteral(">[\\s\\S]*?)"); };

    QString pattern = tag_var(reg_literal(templ));
    for (int i = 0; i < 4; ++i)
        pattern = replaceallci(pattern, tag(names[i]), group(names[i]));
    pattern = replaceallci(pattern, QStringLiteral("<%itemdata%>"), group(names[4]));
    for (int i = 4; i < names.size(); ++i)
        pattern = replaceallci(pattern, tag(names[i]), group(names[i]));
    pattern = reg_anchor(pattern);

    // The names whose tags the template holds, in the fixed order.
    QStringList present;
    for (int i = 0; i < names.size(); ++i)
        if (posci(tag(names[i]), templ) > 0 || (i == 4 && posci(QStringLiteral("<%itemdata%>"), templ) > 0))
            present << names[i];

    const QRegularExpression re = reg_compile(pattern, true);
    const int groups = re.captureCount();
    if (groups < 1)
        return;
    const QStringList known = re.namedCaptureGroups();
    const RegSubject subject(text);
    const bool ok = reg_foreach(re, subject, all, [&](const QRegularExpressionMatch &m) {
        Tregrow row(groups);
        int slot = 0;
        for (const QString &name : present) {
            if (slot >= groups)
                break;
            if (!known.contains(name) || m.capturedStart(name) < 0)
                continue;
            row[slot].name = name;
            row[slot].value = subject.group(m, name);
            ++slot;
        }
        table << row;
        return true;
    });
    if (!ok)
        table.clear();
}

QString reg_joinall(const QString &pattern, const QString &text, const QString &separator, bool anchor)
{
    QString result;
    if (pattern.isEmpty() || is_blank(text))
        return result;
    const QRegularExpression re = reg_compile(anchor ? reg_anchor(pattern) : pattern, true);
    if (!re.isValid() || re.captureCount() < 1)
        return result;
    const RegSubject subject(text);
    if (!reg_foreach(re, subject, true, [&](const QRegularExpressionMatch &m) {
            if (!result.isEmpty())
                result.append(separator);
            result.append(subject.group(m, 1));
            return true;
        }))
        result.clear();
    return result;
}

QString reg_first(const QString &pattern, const QString &text, bool anchor)
{
    QString result;
    if (pattern.isEmpty() || text.isEmpty())
        return result;
    const QRegularExpression re = reg_compile(anchor ? reg_anchor(pattern) : pattern, true);
    if (!re.isValid() || re.captureCount() < 1)
        return result;
    const RegSubject subject(text);
    reg_foreach(re, subject, false, [&](const QRegularExpressionMatch &m) {
        result = subject.group(m, 1);
        return false;
    });
    return result;
}

QString reg_escape(const QString &text)
{
    static const QString meta = QStringLiteral("\\[]^$.|?*+(){}");
    QString r;
    r.reserve(text.size() + 8);
    for (QChar c : text) {
        if (meta.contains(c))
            r.append(QLatin1Char('\\'));
        r.append(c);
    }
    return r;
}

QString reg_literal(const QString &text)
{
    if (text.isEmpty())
        return text;
    return reg_replace(reg_escape(text), QStringLiteral("[\\f\\n\\r\\v]+"), QStringLiteral("\\s+"), false, true, true);
}

bool reg_test(const QString &pattern, const QString &text, bool ignorecase)
{
    if (is_blank(pattern) || is_blank(text))
        return false;
    const QRegularExpression re = reg_compile(pattern, ignorecase);
    bool found = false;
    reg_foreach(re, RegSubject(text), false, [&](const QRegularExpressionMatch &) {
        found = true;
        return false;
    });
    return found;
}

QString reg_replace(const QString &text, const QString &pattern, const QString &replacement,
                    bool allowdollar, bool ignorecase, bool all)
{
    if (is_blank(pattern) || is_blank(text))
        return text;
    QString prepared = replacement;
    prepared.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    if (!allowdollar)
        prepared.replace(QLatin1Char('$'), QLatin1String("\\$"));
    const QRegularExpression re = reg_compile(pattern, ignorecase);
    const std::optional<QString> r =
        reg_replace_with(re, text, all, [&](const QRegularExpressionMatch &m, const RegSubject &s) {
            return reg_expand(prepared, m, s);
        });
    return r ? *r : text;
}
