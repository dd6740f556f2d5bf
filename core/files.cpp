#include "core/files.h"
#include "core/text.h"
#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstring>
#include <dirent.h>
#include <filesystem>

namespace {

// A file mask knows "*" (any run of characters) and "?" (one character) only; every other
// character, brackets included, stands for itself.  Case counts as the folder's file system
// counts it (filename_case): on a system where "Photo.JPG" and "photo.jpg" are two files, the
// mask of one never takes the other.
QRegularExpression mask_pattern(const QString &mask)
{
    QString re;
    for (const QChar c : mask) {
        if (c == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    if (filename_case() == Qt::CaseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QRegularExpression::anchoredPattern(re), options);
}

// The part of a mask before its first wildcard and the part after its last "*", when they can be
// compared with a name's bytes as they are: ASCII only, and, where case is ignored, no letter
// whose case-equivalents reach beyond ASCII (the Kelvin sign is a "k" and the long s an "s" to
// the pattern).
QByteArray byte_literal(QStringView part)
{
    const bool fold = filename_case() == Qt::CaseInsensitive;
    QByteArray out;
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        if (u == 0 || u > 0x7f || (fold && (u == 'k' || u == 'K' || u == 's' || u == 'S')))
            return {};
        out += char(u);
    }
    return out;
}

bool bytes_same(const char *a, const QByteArray &b)
{
    return filename_case() == Qt::CaseInsensitive ? qstrnicmp(a, b.constData(), size_t(b.size())) == 0
                                                  : std::memcmp(a, b.constData(), size_t(b.size())) == 0;
}

bool bytes_start(const char *name, size_t len, const QByteArray &head)
{
    return size_t(head.size()) <= len && bytes_same(name, head);
}

bool bytes_end(const char *name, size_t len, const QByteArray &tail)
{
    return size_t(tail.size()) <= len && bytes_same(name + len - size_t(tail.size()), tail);
}

// The files of a folder whose names the mask matches.
QFileInfoList mask_files(const QString &mask)
{
    const QFileInfo fi(mask);
    const QString pattern = fi.fileName();
    const QRegularExpression re = mask_pattern(pattern);
    // A download folder keeps every file of a long run and every article clears the partial
    // downloads out of it: the names are read straight from the folder, and one that cannot
    // have the mask's literal head or tail is passed over before it costs a text or a file
    // record.  The others are judged by the pattern and looked at; only those are sorted.
    qsizetype first = -1;
    for (qsizetype i = 0; i < pattern.size() && first < 0; ++i)
        if (pattern.at(i) == QLatin1Char('*') || pattern.at(i) == QLatin1Char('?'))
            first = i;
    const qsizetype star = pattern.lastIndexOf(QLatin1Char('*'));
    const QByteArray head = byte_literal(first < 0 ? QStringView() : QStringView(pattern).left(first));
    const QByteArray tail = byte_literal(star < 0 || pattern.indexOf(QLatin1Char('?'), star) >= 0
                                             ? QStringView() : QStringView(pattern).mid(star + 1));
    QFileInfoList out;
    const QDir dir(fi.path());
    DIR *d = ::opendir(QFile::encodeName(dir.path()).constData());
    if (!d)
        return out;
    while (const dirent *e = ::readdir(d)) {
        const size_t len = std::strlen(e->d_name);
        if (!bytes_start(e->d_name, len, head) || !bytes_end(e->d_name, len, tail))
            continue;
        const QString name = QFile::decodeName(QByteArray::fromRawData(e->d_name, qsizetype(len)));
        if (name == QLatin1String(".") || name == QLatin1String("..") || !re.match(name).hasMatch())
            continue;
        // Files, links to files and the other kinds that are not folders, as a file listing gives.
        const QFileInfo f(dir, name);
        if (e->d_type == DT_DIR || (e->d_type != DT_REG && f.isDir()))
            continue;
        out << f;
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    return out;
}

} // namespace

Qt::CaseSensitivity filename_case()
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString filename_encode(const QString &text)
{
    static const QString unsafe = QStringLiteral("\"*/:<>?\\|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Control characters (a line break, a tab, a NUL of a name from the web) are no part of
        // a name a folder accepts either.
        if (unsafe.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QLatin1Char('%') + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool filename_valid(const QString &name)
{
    if (name.trimmed().isEmpty() || name.size() > 250)
        return false;
    static const QString bad = QStringLiteral("\"*:<>?|");
    for (const QChar c : name)
        if (bad.contains(c))
            return false;
    return true;
}

bool dots_only(QStringView text)
{
    bool dot = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            dot = true;
        else if (!c.isSpace())
            return false;
    }
    return dot;
}

bool path_climbs(const QString &path)
{
    for (const QString &part : QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')))
        if (dots_only(part) && part.count(QLatin1Char('.')) >= 2)
            return true;
    return false;
}

namespace {
// The longest head of text whose UTF-8 takes at most budget bytes, cut neither inside a
// surrogate pair nor inside a "%" and its two hexadecimal digits.
QString utf8_head(QStringView text, qsizetype budget)
{
    qsizetype used = 0, end = 0;
    while (end < text.size()) {
        const char32_t c = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(text[end], text[end + 1])
                               : char32_t(text[end].unicode());
        const qsizetype units = c > 0xFFFF ? 2 : 1;
        const qsizetype bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (used + bytes > budget)
            break;
        used += bytes;
        end += units;
    }
    for (qsizetype back = 1; back <= 2 && end - back >= 0; ++back)
        if (text[end - back] == QLatin1Char('%') && end - back + 3 > end && end - back + 3 <= text.size()) {
            end -= back;
            break;
        }
    return text.left(end).toString();
}
} // namespace

QString filename_fit(const QString &name, int maxbytes)
{
    if (name.size() * 3 <= maxbytes || name.toUtf8().size() <= maxbytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype extsize = dot >= 0 ? name.size() - dot : 0;
    if (dot > 0 && extsize <= 16) {
        const QStringView ext = QStringView(name).mid(dot);
        const qsizetype extbytes = ext.toUtf8().size();
        if (extbytes < maxbytes)
            return utf8_head(QStringView(name).left(dot), maxbytes - extbytes) + ext.toString();
    }
    return utf8_head(name, maxbytes);
}

QString filename_noext(const QString &name)
{
    const QString trimmed = name.trimmed();
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? trimmed.left(dot) : trimmed;
}

QString folder_slash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('\\')) ? folder : addsuffix(folder, QStringLiteral("/"));
}

bool dir_ensure(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

bool file_same(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    if (!fa.exists() || !fb.exists())
        return false;
    if (fa.canonicalFilePath() == fb.canonicalFilePath())
        return true;
    // Hard links (and other names of one file) share device and inode.
    std::error_code ec;
    const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                                  std::filesystem::path(b.toStdU16String()), ec);
    return !ec && same;
}

bool file_copy(const QString &source, const QString &target, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(source);
    if (!in.exists())
        return fail(QStringLiteral("源文件不存在"));
    if (in.size() <= 0)
        return fail(QStringLiteral("源文件为空"));
    // Opening the target for writing would empty the very file that is to be read.
    if (file_same(source, target))
        return fail(QStringLiteral("源文件与目标文件是同一个文件"));
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取源文件"));
    // The bytes go into a temporary file beside the target, which replaces the target only when
    // it is complete: a failure never leaves a half-written target behind.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法写入目标文件"));
    // A copy is open to no one the original keeps out (a backup of the database with the
    // accounts, its safety copy).
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A copy that cannot be closed to them is no copy: it would lie open without a word.
    if (const QFileDevice::Permissions denied = others & ~in.permissions();
        denied && !out.setPermissions(out.permissions() & ~denied)) {
        out.cancelWriting();
        return fail(QStringLiteral("无法写入目标文件"));
    }
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return fail(QStringLiteral("读取源文件出错"));
        }
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            return fail(QStringLiteral("写入目标文件出错"));
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return fail(QStringLiteral("读取源文件出错"));
    }
    if (!out.commit())
        return fail(QStringLiteral("写入目标文件出错"));
    return true;
}

void files_delete(const QString &mask)
{
    // By full path: the process's current folder stays where it is.
    for (const QFileInfo &f : mask_files(mask))
        QFile::remove(f.absoluteFilePath());
}

qint64 file_size(const QString &name)
{
    // The name may hold wildcards: the first entry it finds counts.
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        const QFileInfoList found = mask_files(name);
        return found.isEmpty() ? -1 : found.first().size();
    }
    const QFileInfo fi(name);
    return fi.exists() && fi.isFile() ? fi.size() : -1;
}
