#include "engine/work.h"
#include "core/dm.h"
#include "core/settings.h"

TFrm_work *Frm_work = nullptr;

TFrm_work::TFrm_work(QWidget *parent) : QMainWindow(parent)
{
    Frm_work = this;
    setWindowTitle(QStringLiteral("Wordharvest3 基础版 v3.1.11"));
    resize(1000, 680);
    base_load();
    config_init();
}

TFrm_work::~TFrm_work()
{
    if (Frm_work == this)
        Frm_work = nullptr;
}
