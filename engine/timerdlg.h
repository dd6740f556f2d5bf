#pragma once

// Makes the next modal message box close itself.  The caller arms the watch and then shows any
// modal box at once; on the first tick (100 ms later) the watch takes the new active window as
// its box, and closes it when the time is up, counting the remaining seconds down in its title
// when asked to.  A box that has not appeared by then is not watched.  One box at a time; arming
// again ends the previous watch.  GUI thread only.
void ArmTimedDialog(int timeoutms, bool countdown);
// Ends the watch: the box gets its own title back and the timer goes.
void DisarmTimedDialog();
// The watch is armed (its timer runs).
bool TimedDialogArmed();
