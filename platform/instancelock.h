#pragma once
#include <QString>

// One running copy per program folder.  The name is the folder path with every "/" and
// "\" removed, so a copy of the folder elsewhere gets a name of its own.
QString instance_name(const QString &folder);

// Takes the lock for the life of the process; false when another process holds it.  The lock is
// one per user and folder for the whole machine, whatever the process's temporary folder, and
// ends with its process.  The user id in its name keeps the copies of different users apart, so
// that one user's copy of a folder does not by chance keep another user's from starting; it does
// not stop a local user who sets out to take another user's name from doing so.
bool instance_acquire(const QString &name);
// Whether a process holds the lock of that name (tests wait for a start with it).
bool instance_running(const QString &name);
// Where the lock file lives on systems that lock with a file.
QString instance_lockpath(const QString &name);
