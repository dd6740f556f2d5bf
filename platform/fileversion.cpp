/*
 * Finds the version text stored inside a program file. Windows asks the file's version resource;
 * elsewhere file_version searches the bytes for the mark that file_version_mark puts before the
 * version, so both must agree on the mark and the closing null. A failed lookup gives an empty
 * string.
 */
#include "platform/fileversion.h"
#include <QFile>
#ifdef Q_OS_WIN
#include <windows.h>
#include <vector>
#endif

QByteArray file_version_mark(const QString &version)
{
    return QByteArray(kFileVersionMark) + version.toUtf8() + '\0';
}

QString file_version(const QString &path)
{
#ifdef Q_OS_WIN
    const std::wstring p = path.toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(p.c_str(), &handle);
    if (size > 0) {
        std::vector<char> data(size);
        void *value = nullptr;
        UINT len = 0;
        if (GetFileVersionInfoW(p.c_str(), 0, size, data.data())
            && VerQueryValueW(data.data(), L"\\StringFileInfo\\080403A8\\FileVersion", &value, &len) && len > 0)
            return QString::fromWCharArray(static_cast<const wchar_t *>(value)).trimmed();
    }
    return QString();
#else
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Programs are small; reading the whole file keeps the search simple.
    const QByteArray data = f.readAll();
    const QByteArray mark(kFileVersionMark);
    const qsizetype at = data.indexOf(mark);
    if (at < 0)
        return QString();
    const qsizetype from = at + mark.size();
    const qsizetype end = data.indexOf('\0', from);
    // The closing null may come at most 64 bytes after the mark: "1.2.0" ends after 5. A longer or
    // unended text counts as no version.
    if (end < 0 || end - from > 64)
        return QString();
    return QString::fromUtf8(data.mid(from, end - from)).trimmed();
#endif
}
