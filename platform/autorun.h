#pragma once
#include <QString>

// Starting the program when the user logs in.  On Windows this is a value of the Run key
// (RunOnce for a single start) under HKEY_LOCAL_MACHINE, named title and holding the command
// line; elsewhere an XDG autostart entry in $XDG_CONFIG_HOME/autostart (default ~/.config),
// whose file name is made from title, so that each installation keeps its own entry.

// Writes (on) or removes (not on) the entry.  A missing entry counts as removed.  False when
// the entry cannot be written or removed (on Windows typically missing administrator rights).
bool autorun_set(const QString &title, const QString &cmdline, bool on, bool once = false);
// Where the entry for title lives: the registry value's name on Windows, the file elsewhere.
QString autorun_entry(const QString &title);
