#include "editors/editors.h"
#include "editors/pz_base.h"
#include "editors/pz_cj.h"
#include "editors/pz_mg.h"
#include "editors/pz_plan.h"
#include "editors/pz_post.h"
#include "editors/win_io.h"
#include "engine/work.h"
#include <QTreeWidget>

void editors_init()
{
    // The middle rule editor's export and import go through the rule text window.
    TFrm_pz_mg::io_show = [](TFrm_pz_mg *owner, int mode, const QString &text) {
        if (mode == 5)
            IO_export(owner, 5, text);
        else if (IO_importrule(owner, nullptr, owner->T_key, QStringLiteral("key")))
            owner->T_keyChange(owner->T_key->currentItem());
    };
    // Each editor window registers its opener here, under its menu item's handler name
    // (TFrm_work::register_window).
    pz_base_register();
    pz_cj_register();
    pz_mg_register();
    pz_post_register();
    pz_plan_register();
}
