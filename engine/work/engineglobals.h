#pragma once

// Run-state of the work engine shared by the scheduler, list collection and article processing.
extern bool nextplanflag; // the current plan has nothing left or reached its publishing limit
extern int failcount;     // page fetches that brought nothing since Stop last cleared it
extern bool timedpause;   // timed plans paused ("暂停定时")
extern int stepcounter;    // seconds since the last automatic step
extern int timedtick;      // ticks since timed plans were last looked at
