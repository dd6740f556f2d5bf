#pragma once
#include <QString>
#include <atomic>
#include <functional>

// Run state of the one GUI thread.  Work runs inside event handlers that pump events
// while they wait, so these flags (not locks) keep a second job from starting and make
// a running job stop.
extern bool stopflag;     // stop requested
extern bool workflag;     // a job runs
extern bool automode;     // automatic mode of the main window
extern bool netflag;      // a transfer runs
extern bool timeoutflag;  // the watchdog aborted the current transfer
extern int idlecount;     // seconds since the last transfer event
extern int trycount;      // attempts per page request
extern int nettimeout;    // transfer time-out in seconds
extern QString curplanid; // id of the current plan
extern int articledelay;  // seconds before the next article
// A stop that lets the transfers in flight end (the program was asked to end while a step
// ran): everything after them sees stopflag, but a transfer already on its way is not broken
// off.  The watchdog still breaks it off.
extern bool letfinish;

// Whether a running transfer is to be broken off: a stop (unless it lets transfers end) or the
// watchdog.  The transfer clients ask this rather than the flags themselves.
bool transfer_halted();

void run_start();
void run_stop();
bool run_stopped(bool flag);

// The main window resets the article grid's busy cursor through this hook.
extern std::function<void(bool)> setbusycursor_hook;

// Waits ms milliseconds while pumping events; returns early when stopflag is set.
void delay(int ms);

// Long loops on the GUI thread call this once per step: it lets the window handle its events,
// but at most every 50 ms, so a quick step costs only a glance at a coarse clock.  Off the GUI
// thread it does nothing.
void pump_events();

// Runs work on a thread of its own while the window's thread waits for it and handles its events
// (pump_events); off the window's thread work simply runs.  When Stop is pressed during the
// wait, *stopped (if given) is set, for work that can end early.  Work must not touch widgets.
void run_aside(const std::function<void()> &work, std::atomic<bool> *stopped = nullptr);
