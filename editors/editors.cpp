#include "editors/editors.h"
#include "editors/cj_zhengli.h"
#include "editors/pz_base.h"
#include "editors/pz_cj.h"
#include "editors/pz_mg.h"
#include "editors/pz_plan.h"
#include "editors/pz_post.h"
#include "editors/ruletest.h"
#include "editors/win_io.h"
#include "engine/work.h"
#include <QTreeWidget>

void editors_init()
{
    // The middle rule editor's export and import go through the rule text window.
    TFrm_pz_mg::io_show = [](TFrm_pz_mg *owner, int mode, const QString &text) {
        if (mode == 5)
            IO_export(owner, 5, text);
        else if (IO_importrule(owner, owner->T_key, QStringLiteral("key")))
            owner->T_keyChange(owner->T_key->currentItem());
    };
    // The collection rule editor's cleanup-group tab and step tests live in their own files.
    TFrm_pz_cj::zhengli_page = cj_zhengli_page;
    TFrm_pz_cj::zhengli_init = cj_zhengli_init;
    TFrm_pz_cj::runtest = cj_runtest;
    // Each editor window registers its opener here, under its menu item's handler name
    // (TFrm_work::register_window).
    pz_base_register();
    pz_cj_register();
    pz_mg_register();
    pz_post_register();
    pz_plan_register();
}
