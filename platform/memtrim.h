#pragma once

// Gives memory the process no longer uses back to the system (the working set on Windows,
// the allocator's free pages on Linux).  Best effort; never fails.
void trim_working_set();

// Sets the allocator up for a process that handles pages of several megabytes in a row: memory
// freed below 32 MB is kept for the next page instead of being given back and faulted in again
// (zeroed page by page) each time.  trim_working_set still gives it all back.  Called once, first
// thing in main.
void tune_allocator();
