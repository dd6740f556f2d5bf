#pragma once

// Gives memory the process no longer uses back to the system (the working set on Windows,
// the allocator's free pages on Linux).  Best effort; never fails.
void trim_working_set();
