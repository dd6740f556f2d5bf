#pragma once

// Registers the openers of the engine's own windows reached from the main menu (article lists,
// database management, the lock and the about box).  The program's main block calls it once,
// before the main window is made.
void engine_windows_init();
