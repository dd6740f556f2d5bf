#pragma once
#include <QString>

// Starts a program the way the shell's "open" verb does.  file may be written in double
// quotes; parameters is one command line (platform/cmdline.h).  Answers 0 when the program
// started (with wait: its exit code once it ended) and 65535 when it could not be started.
// show: a normal window, else hidden (only Windows tells the difference).
int shell_run(const QString &file, const QString &parameters, bool show, bool wait);
