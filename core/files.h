#pragma once
#include <QString>

// File names and the small file chores around downloads.

// Each double quote, each of * / : < > ? \ | and each control character written as "%" and two
// lower-case hex digits.
QString filename_encode(const QString &text);
// The trimmed name is not empty, the name is at most 250 characters long and holds no double
// quote and none of * : < > ? | (slashes and backslashes are allowed: names may hold folders).
bool filename_valid(const QString &name);
// The text names no file or folder of its own: dots and blanks only, with a dot at least ("."
// and "..", and the forms with blanks or more dots that some file systems and servers read
// alike).
bool dots_only(QStringView text);
// A part of the path (parted by "/" or "\\") is dots and blanks only, with two dots or more: the
// path may lead above the folder it is put under.
bool path_climbs(const QString &path);
// The name cut to at most maxbytes bytes of UTF-8, so that a folder accepts it (file systems
// take 255 bytes; 250 leave room for a changed extension of up to five characters).  A short
// extension (16 characters at most) is kept and the part before it shortened; a character
// (a surrogate pair) and a "%" escape of filename_encode are never cut in two.  A name that
// fits comes back unchanged.
QString filename_fit(const QString &name, int maxbytes = 250);
// The trimmed name without its last "." and what follows.
QString filename_noext(const QString &name);

// A folder as a prefix of its file names: "/" appended unless the text is empty or already ends
// with "/" or "\\".
QString folder_slash(const QString &folder);
// The folder exists, created with all missing parents when needed; false for an empty path.
bool dir_ensure(const QString &path);
// Both names exist and reach one file (the same canonical path, or the same device and inode).
bool file_same(const QString &a, const QString &b);
// The source copied over the target.  The copy is written beside the target and renamed into
// place when complete, so the target is either the whole copy or untouched.  False (with the
// reason in error) when the source is missing or empty, when source and target are one file, and
// on any error; the target is then left as it was.
bool file_copy(const QString &source, const QString &target, QString *error = nullptr);
// How this system's folders compare file names: ignoring case on Windows (and macOS), exactly
// elsewhere.  Masks and the names a routine picks out of a folder by hand follow it.
Qt::CaseSensitivity filename_case();
// Every file matching the mask ("folder/*.jpg") deleted; the mask knows "*" and "?" only, and
// compares case as the folders do (filename_case).  Errors are ignored.
void files_delete(const QString &mask);
// The size of the file in bytes, -1 when it does not exist.
qint64 file_size(const QString &name);
