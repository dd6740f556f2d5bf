#pragma once
#include <QByteArray>
#include <QString>

// The "FileVersion" of a program file, empty when the file has none (or cannot be read).
// On Windows the version resource (StringFileInfo, language 0804, code page 03A8).  Elsewhere
// programs carry no such resource, so the build embeds a version mark into the binary: the
// text below followed by the version and a NUL byte; the first mark in the file counts.
QString file_version(const QString &path);

// The mark that precedes the version inside a program file.
inline constexpr char kFileVersionMark[] = "\x01WH-FileVersion:";
// The bytes a program embeds to carry version (mark, version, NUL).
QByteArray file_version_mark(const QString &version);
