/*
 * Compares failures and uptime with their limits and, once one is reached, begins an orderly
 * shutdown.
 */
#include "engine/work/restartlimit.h"
#include "core/dm.h"
#include "core/runstate.h"
#include "core/sqldb.h"
#include "core/update.h"
#include "engine/work.h"
#include "engine/work/engineglobals.h"
#include <QElapsedTimer>
#include <QMetaObject>

void restartlimit()
{
    if (!automode)
        return;
    QElapsedTimer clock;
    clock.start();
    const qint64 running = clock.msecsSinceReference() - starttick;
    // A limit of zero is off; in 32 bits the millisecond product would overflow from 597 hours.
    const bool due = (accerr >= 1 && failcount >= accerr) || (reboot > 0 && running > qint64(reboot) * 3600000);
    if (due && restart_check()) {
        sql::close(TDM::base_connection());
        // Queued, so the close never runs inside this call.
        if (Frm_work)
            QMetaObject::invokeMethod(Frm_work, "close", Qt::QueuedConnection);
    }
}
