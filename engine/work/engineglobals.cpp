/*
 * Gives three of the work engine's shared run-state variables their starting values.
 */
#include "engine/work/engineglobals.h"

bool nextplanflag = false;
int failcount = 0;
bool timedpause = false;
