#include "engine/windows.h"
#include "engine/articlelists.h"
#include "engine/work.h"

void engine_windows_init()
{
    // Each window registers its opener here, under its menu item's handler name
    // (TFrm_work::register_window).
    articlelists_register();
}
