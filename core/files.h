#pragma once
#include <QString>

// File-name helpers.
// The size of the file in bytes, -1 when it does not exist.
qint64 file_size(const QString &name);
