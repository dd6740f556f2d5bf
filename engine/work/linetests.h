#pragma once
#include <QString>

// The keyword and sensitive-word tests of titles and contents.  The lines are parted at CR,
// LF or CR LF; a line that is blank after trimming never matches; matching ignores the case of
// A-Z only.

// True when lines is empty or one of its non-blank lines occurs in text.
bool matchanyline(const QString &lines, const QString &text);
// The first non-blank line of lines that occurs in text, handed back untrimmed; false and an
// empty line when there is none.
bool findline(const QString &lines, const QString &text, QString &line);
