#pragma once
#include <QString>

// File names and the small file chores around downloads.

// Each double quote and each of * / : < > ? \ | written as "%" and two lower-case hex digits.
QString filename_encode(const QString &text);
// The trimmed name is not empty, the name is at most 250 characters long and holds no double
// quote and none of * : < > ? | (slashes and backslashes are allowed: names may hold folders).
bool filename_valid(const QString &name);
// The trimmed name without its last "." and what follows.
QString filename_noext(const QString &name);

// The folder exists, created with all missing parents when needed; false for an empty path.
bool dir_ensure(const QString &path);
// The source copied over the target (created anew).  False when the source is missing or
// empty (the target is then left alone) and on any error.
bool file_copy(const QString &source, const QString &target);
// Every file matching the mask ("folder/*.jpg") deleted; errors are ignored.
void files_delete(const QString &mask);
// The size of the file in bytes, -1 when it does not exist.
qint64 file_size(const QString &name);
