#pragma once

// The restart limit of automatic mode, checked at the start of every list run and article:
// after `accerr` failed fetches, or after `reboot` hours of running, the restart is armed (when
// the restart program agrees), the configuration connection is closed and the main window is
// asked to close; the restart program then starts the program again.  The running step goes on.
void restartlimit();
