#pragma once

// Registers the openers of the configuration windows with the main window's menu.  The
// program's main block calls it once, before the main window is made.
void editors_init();
