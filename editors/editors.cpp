#include "editors/editors.h"
#include "editors/pz_plan.h"
#include "engine/work.h"

void editors_init()
{
    // Each editor window registers its opener here, under its menu item's handler name
    // (TFrm_work::register_window).
    pz_plan_register();
}
