#include "editors/editors.h"
#include "editors/pz_base.h"
#include "editors/pz_mg.h"
#include "editors/pz_plan.h"
#include "editors/pz_post.h"
#include "engine/work.h"

void editors_init()
{
    // Each editor window registers its opener here, under its menu item's handler name
    // (TFrm_work::register_window).
    pz_base_register();
    pz_mg_register();
    pz_post_register();
    pz_plan_register();
}
