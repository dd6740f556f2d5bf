#pragma once

class QWidget;

// Ends the program's windows as a termination request (SIGTERM, the end of the session)
// asks: every modal window is closed first, the topmost first, as its close button would;
// one that refuses to close (a failed check) is hidden all the same, which ends its modal
// loop.  Then the main window closes.  Without this a modal editor's own loop would keep
// the program running after the main window had gone.
void close_for_termination(QWidget *mainwindow);
