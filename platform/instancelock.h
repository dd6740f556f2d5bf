#pragma once
#include <QString>

// One running copy per program folder.  The name is the folder path with every "/" and
// "\" removed, so a copy of the folder elsewhere gets a name of its own.
QString instance_name(const QString &folder);

// Takes the lock for the life of the process; false when another process of the same user holds
// it.  The lock is one per user and folder for the whole machine, whatever the process's
// temporary folder, so that another local user's process holding a folder's name does not keep
// the owner's program from starting; it ends with its process.
bool instance_acquire(const QString &name);
// Whether a process holds the lock of that name (tests wait for a start with it).
bool instance_running(const QString &name);
// Where the lock file lives on systems that lock with a file.
QString instance_lockpath(const QString &name);
