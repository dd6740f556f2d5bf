#pragma once
#include <QString>

// The program folder: the folder of the program file, with its trailing separator.
// Every data file (qx.sdb, data.sdb, qxmain.sql, Wordharvest.ini ...) lies there.
QString app_dir();
// Tests and tools point the program folder elsewhere.
void set_app_dir(const QString &dir);

// The program's own files hold account and FTP passwords, cookies and the sent posts: they are
// for the user who runs the program alone.  Creates the file empty when it is missing, readable
// and writable by its owner only; an existing one loses every right of the group and of others
// (a file of another owner is left as it is).  False when it can be neither made nor tightened.
bool file_keepprivate(const QString &path);
// The rights a new private file is created with.
constexpr int kPrivateFileMode = 0600;
