#pragma once
#include <QString>

// One running copy per program folder.  The name is the folder path with every "/" and
// "\" removed, so a copy of the folder elsewhere gets a name of its own.
QString instance_name(const QString &folder);

// Takes the lock for the life of the process; false when another process holds it.
bool instance_acquire(const QString &name);
// Where the lock lives (tests look for it).
QString instance_lockpath(const QString &name);
