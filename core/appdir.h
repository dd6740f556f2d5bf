#pragma once
#include <QString>

// The program folder: the folder of the program file, with its trailing separator.
// Every data file (qx.sdb, data.sdb, qxmain.sql, Wordharvest.ini ...) lies there.
QString app_dir();
// Tests and tools point the program folder elsewhere.
void set_app_dir(const QString &dir);
