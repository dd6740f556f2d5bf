#include "engine/windows.h"
#include "engine/about.h"
#include "engine/articlelists.h"
#include "engine/lockwin.h"
#include "engine/manadb.h"
#include "engine/work.h"

void engine_windows_init()
{
    // Each window registers its opener here, under its menu item's handler name
    // (TFrm_work::register_window).
    manadb_register();
    articlelists_register();
    lock_windows_register();
    about_register();
}
