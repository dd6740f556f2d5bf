#include "core/downloadfile.h"
#include "core/json.h"
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString g_storefailed;

// The record of a partial file lies beside it and goes with it: its name ends as a partial
// file's does, so that the clean-up of an article's partial files takes it too.
QString record_path(const QString &part)
{
    const QString stem = part.endsWith(QLatin1String("._tmp")) ? part.chopped(5) : part;
    return stem + QStringLiteral(".src._tmp");
}

// Any entry of that name, a dangling link included (which QFileInfo::exists does not see).
bool entry_exists(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

void note_failure(const QString &path)
{
    g_storefailed = QFileInfo(path).path();
}

} // namespace

QString part_source(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString part_path(const QString &folder, const QString &name)
{
    return folder + name + QStringLiteral("._tmp");
}

bool part_origin(const QString &part, PartOrigin &origin)
{
    const QString rec = record_path(part);
    if (!download_isfile(rec))
        return false;
    QFile f(rec);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.read(4096);
    JsonValue obj;
    if (!json_object(QString::fromUtf8(bytes), obj))
        return false;
    origin.source = json_text(obj, QStringLiteral("source"));
    bool ok = false;
    origin.size = json_text(obj, QStringLiteral("size")).toLongLong(&ok);
    if (!ok)
        origin.size = -1;
    origin.validator = json_text(obj, QStringLiteral("validator"));
    return !origin.source.isEmpty();
}

void part_record(const QString &part, const PartOrigin &origin)
{
    JsonValue obj = JsonValue::object();
    obj.set(QStringLiteral("source"), JsonValue::string(origin.source));
    obj.set(QStringLiteral("size"), JsonValue::number(origin.size));
    obj.set(QStringLiteral("validator"), JsonValue::string(origin.validator));
    const QString rec = record_path(part);
    // A link in the record's place is replaced, not written through.
    if (QFileInfo(rec).isSymLink())
        QFile::remove(rec);
    QSaveFile f(rec);
    if (f.open(QIODevice::WriteOnly) && f.write(json_write(obj).toUtf8()) >= 0)
        f.commit();
}

void part_remove(const QString &part)
{
    QFile::remove(part);
    QFile::remove(record_path(part));
}

bool part_open(QFile &f, const QString &part, bool keep)
{
    const QFileInfo fi(part);
    if (fi.isSymLink() || (fi.exists() && !fi.isFile())) {
        if (!QFile::remove(part)) {
            note_failure(part);
            return false;
        }
        keep = false;
    }
#ifdef Q_OS_UNIX
    // O_NOFOLLOW: a link put there after the check above is refused, never followed.
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        note_failure(part);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !f.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        note_failure(part);
        return false;
    }
#else
    f.setFileName(part);
    if (!f.open(QIODevice::ReadWrite)) {
        note_failure(part);
        return false;
    }
#endif
    if (!keep && !f.resize(0)) {
        f.close();
        note_failure(part);
        return false;
    }
    f.seek(keep ? f.size() : 0);
    return true;
}

bool part_place(const QString &part, const QString &target)
{
    // A rename replaces the entry itself (a link too) in one step, so there is never a moment
    // without the target, and never a write into what a link points at.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(part.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), ec);
    bool ok = !ec;
    if (!ok) {
        // Where a rename cannot replace an existing entry, the entry goes first.
        if (entry_exists(target) && !QFile::remove(target)) {
            note_failure(target);
            return false;
        }
        ok = QFile::rename(part, target);
    }
    if (!ok) {
        note_failure(target);
        return false;
    }
    QFile::remove(record_path(part));
    return true;
}

bool download_isfile(const QString &path)
{
    const QFileInfo fi(path);
    return !fi.isSymLink() && fi.isFile();
}

QString download_freename(const QString &folder, const QString &name)
{
    if (!entry_exists(folder + name))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + ext;
        if (!entry_exists(folder + candidate) && !entry_exists(part_path(folder, candidate)))
            return candidate;
    }
}

QString download_storefailed()
{
    return g_storefailed;
}

void download_storeclear()
{
    g_storefailed.clear();
}
