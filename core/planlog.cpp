#include "core/planlog.h"
#include "core/checks.h"
#include "core/files.h"
#include "core/logsink.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/text.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

QString day_digits(const QDate &d)
{
    return QString::number(d.year()) + QString::number(d.month()) + QString::number(d.day());
}

// Only that day's own files: the day file and its roll-over files, the stem followed by
// nothing or by "_" and digits, then ".log", in any case.  A prefix mask would also catch other
// days whose digits begin the same way (1 January and 10 January).
bool is_day_file(QStringView name, const QString &stem)
{
    // Case counts as the folder counts it: plan "p" never takes the files of plan "P".
    if (!name.startsWith(stem, filename_case()))
        return false;
    QStringView rest = name.mid(stem.size());
    if (rest.endsWith(QLatin1Char('\n'))) // a pattern's "$" also matches before a last line break
        rest.chop(1);
    if (!rest.endsWith(QLatin1String(".log"), filename_case()))
        return false;
    rest.chop(4);
    if (rest.isEmpty())
        return true;
    if (rest.size() < 2 || rest.front() != QLatin1Char('_'))
        return false;
    return std::all_of(rest.begin() + 1, rest.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString folder_of(const QString &path)
{
    QString p = QDir::fromNativeSeparators(path);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

} // namespace

// The end of a file that a killed run was writing: NULs where the system had grown the file but
// not yet stored its bytes go, and the bytes before the next text say whether it begins a line
// of its own (nothing, the LF that a cut between CR and LF lost, or a whole CR LF).
static QByteArray mend_cutend(QFile &f)
{
    qint64 end = f.size();
    constexpr qint64 kChunk = 64 * 1024;
    char last = '\n';
    while (end > 0) {
        const qint64 from = qMax<qint64>(0, end - kChunk);
        if (!f.seek(from))
            return QByteArray();
        const QByteArray chunk = f.read(end - from);
        if (chunk.size() != end - from)
            return QByteArray();
        qsizetype i = chunk.size();
        while (i > 0 && chunk.at(i - 1) == '\0')
            --i;
        if (i > 0) {
            last = chunk.at(i - 1);
            end = from + i;
            break;
        }
        end = from;
    }
    if (end < f.size())
        f.resize(end);
    if (last == '\n')
        return QByteArray();
    return last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
}

bool file_append(const QString &path, const QString &text)
{
    if (path.isEmpty())
        return false;
    QFile f(path);
    // Unbuffered: the text goes to the file in one write, so that a kill cuts it at most once.
    // The log holds what was sent to the sites: a new file is for its owner alone.
    if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray bytes = mend_cutend(f) + text.toUtf8();
    // A full disk shows when the bytes go out.
    const bool written = f.seek(f.size()) && f.write(bytes) == bytes.size();
    f.close();
    return written && f.error() == QFileDevice::NoError;
}

// A folder takes names of at most 255 bytes, and a plan's name may be longer once it is UTF-8 (a
// Chinese character takes three) and its forbidden characters are encoded: the file-safe name is
// cut at a character's end so that the day, a roll-over number and ".log" still fit.  The file
// chosen and the old days deleted both go by the cut name.
static QString log_stem(const QString &planname)
{
    const QString safe = filename_encode(planname);
    constexpr qsizetype room = 255 - 32;
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < safe.size()) {
        const char16_t c = safe.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < safe.size() && safe.at(i + 1).isLowSurrogate();
        const qsizetype width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + width > room)
            break;
        bytes += width;
        i += pair ? 2 : 1;
    }
    return safe.left(i);
}

QString planlog_name(const QString &planname, const QDate &day, int rollover)
{
    QString n = log_stem(planname) + QLatin1Char('_') + day_digits(day);
    if (rollover > 0)
        n += QLatin1Char('_') + QString::number(rollover);
    return n + QStringLiteral(".log");
}

bool planlog_open(const QString &planname, const QString &path, int maxsize, int cycle, QString &currfile,
                  const QDate &today)
{
    if (!dir_ensure(path)) {
        // The run goes on without its log, but the user learns why the log stays empty.
        info(QStringLiteral("警告：无法创建日志文件夹：") + path, logcolor::purple);
        warnseen = false;
        errseen = false;
        return false;
    }
    warnseen = false;
    errseen = false;
    const QString dir = folder_of(path);
    const qint64 limit = qint64(maxsize) * 1024;
    QString candidate = dir + planlog_name(planname, today);
    for (int n = 1;; ++n) {
        const QFileInfo fi(candidate);
        if (!fi.exists() || (fi.isFile() && fi.size() < limit))
            break;
        candidate = dir + planlog_name(planname, today, n);
    }
    currfile = candidate;

    // Days kept by the cycle: one day, three days, a week, a month.  An unknown cycle
    // deletes nothing rather than today's files.
    static const int back[] = {2, 4, 8, 32};
    if (cycle < 0 || cycle > 3)
        return true;
    const QString stem = log_stem(planname) + QLatin1Char('_') + day_digits(today.addDays(-back[cycle]));
    // The folder is read entry by entry and each name tested by hand: a name mask or a pattern
    // would be compiled anew for every article.
    for (QDirIterator it(dir, QDir::Files | QDir::Hidden); it.hasNext();) {
        it.next();
        const QString n = it.fileName();
        if (is_day_file(n, stem))
            QFile::remove(dir + n);
    }
    return true;
}

namespace {
// The password parameter and the secret texts of the rule last published with; the texts
// longest first, so that a secret holding another one is masked whole.
QString g_secretfield;
QStringList g_secrettexts;

// A short text would mask every such stretch of the log and leave it unreadable: a password of
// one to three characters is masked only as the value of its parameter line, and a cookie's value
// only when it is long enough to be a key (short values are switches such as a language).
constexpr qsizetype kMinPassword = 4;
constexpr qsizetype kMinCookie = 8;

void learn_text(QStringList &texts, const QString &t, qsizetype min)
{
    if (t.size() >= min && !texts.contains(t))
        texts << t;
}

// The sent code lists one parameter a line, name "=" value: the values of the password
// parameters are masked, however short.
QString mask_fields(const QString &post)
{
    if (g_secretfield.isEmpty())
        return post;
    QStringList lines = post.split(QLatin1Char('\n'));
    for (QString &l : lines) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq <= 0 || l.left(eq) != g_secretfield)
            continue;
        const bool cr = l.endsWith(QLatin1Char('\r'));
        l = l.left(eq + 1) + QLatin1String(kLogMask) + (cr ? QStringLiteral("\r") : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

// Every known secret masked wherever it stands.
QString mask_texts(QString text)
{
    for (const QString &t : g_secrettexts)
        text.replace(t, QLatin1String(kLogMask));
    return text;
}
} // namespace

void planlog_secrets(const TRDataPost &rule)
{
    // Replaced, not added to: the cookies of a login change with every session, and a run of days
    // would otherwise mask an ever longer list on every entry.
    QStringList texts;
    // The account passwords are known from the queue itself: a site may echo them in its answer,
    // whether or not the plan logs the sent code.
    for (const QString &line : text_lines(rule.userlist))
        if (const QStringList parts = account_split(line); parts.size() == 2)
            learn_text(texts, parts[1], kMinPassword);
    learn_text(texts, rule.FTPpsw, kMinPassword);
    learn_text(texts, rule.ftpproxypwd, kMinPassword);
    learn_text(texts, rdatabase.proxypwd, kMinPassword);
    // Cookies pass as the text the rule keeps: pairs closed by ";" (or parted by "; ").
    for (const QString &pair : rule.postcookies.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq >= 0)
            learn_text(texts, pair.mid(eq + 1).trimmed(), kMinCookie);
    }
    std::stable_sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    g_secretfield = rule.ppsw;
    g_secrettexts = texts;
}

void planlog_write(const QString &kind, const QString &title, const QString &planname, const PlanLogSwitches &sw,
                   const QString &currfile, QString &logresult, QString &logpost, QString &loginfo)
{
    if (sw.type == 1 && !warnseen && !errseen)
        return;
    if (sw.type == 2 && !errseen)
        return;
    const bool article = kind.compare(QLatin1String("list"), Qt::CaseInsensitive) != 0;
    // The head names the article or plan on one line: a title from the web may hold line breaks
    // that would make a head of its own ("[方案]" on the next line).
    QString head = to_lf(article ? title : planname);
    head.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString entry = (article ? QStringLiteral("[文章]\r\n") : QStringLiteral("[方案]\r\n")) + head + kCrlf;
    if (sw.datainfo)
        entry += kCrlf + QStringLiteral("[工作记录]") + kCrlf + loginfo + kCrlf;
    if (article) {
        if (sw.datapost)
            entry += kCrlf + QStringLiteral("[发送代码]") + kCrlf + mask_fields(logpost) + kCrlf;
        if (sw.dataresult) {
            // The article's title block before the site's answer is left out.
            static const QRegularExpression titleblock(QStringLiteral(">>文章标题：.*?>>发布返回信息："),
                                                       QRegularExpression::CaseInsensitiveOption |
                                                           QRegularExpression::DotMatchesEverythingOption);
            QString result = logresult;
            result.replace(titleblock, QStringLiteral(">>发布返回信息："));
            entry += kCrlf + QStringLiteral("[返回信息]") + kCrlf + result + kCrlf;
        }
    }
    logresult.clear();
    logpost.clear();
    loginfo.clear();
    // Web text brings its own line breaks (LF, a lone CR): the file keeps CR LF throughout.
    if (!currfile.isEmpty() && !file_append(currfile, to_crlf(mask_texts(entry))))
        info(QStringLiteral("警告：日志文件写入失败（磁盘已满或无法写入）：") + currfile, logcolor::purple);
}
