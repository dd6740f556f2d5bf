// GUI side of the rewrite: hands one job to the worker and waits for it with events pumped.
#include "engine/work/dosynword.h"
#include "core/logsink.h"
#include "core/net/netstate.h"
#include "core/random.h"
#include "core/runstate.h"
#include "core/text.h"
#include "engine/rewrite.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

Tsynthread *synworker()
{
    static Tsynthread *worker = nullptr;
    if (!worker)
        worker = new Tsynthread(QCoreApplication::instance());
    return worker;
}

QString dosynword(Tsynthread *worker, const QString &text, const QString &synwords, const QString &wordsplit,
                  int psortlevel)
{
    if (!worker || is_blank(text) || (synwords.isEmpty() && psortlevel <= 0))
        return text;
    netstate_begin();
    TRsynword job;
    job.sourcetxt = text;
    job.synwords = synwords;
    job.psortlevel = psortlevel;
    if (!wordsplit.isEmpty())
        job.wordsplit = wordsplit;
    const quint64 id = worker->beginsyn(job, quint32(random_draw(0xFFFFFFFFu)));
    QElapsedTimer waited;
    waited.start();
    // The watchdog counts idle seconds while it runs; the wait keeps its own clock as well.
    auto timedout = [&] { return idlecount > nettimeout || waited.elapsed() > qint64(nettimeout) * 1000 + 1000; };
    QString result;
    bool done = false;
    while (!(done = worker->take(id, result))) {
        delay(20);
        if (!timedout() && !stopflag)
            continue;
        worker->giveup(id);
        const bool stopped = stopflag && !timedout();
        if (stopped) {
            // The worker gives up quickly; its text as far as it got is still the answer.
            while (!(done = worker->take(id, result)) && !timedout()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                QThread::msleep(5);
            }
        }
        addlog(LogView::Info, stopped ? QStringLiteral("警告：运行中止") : QStringLiteral("警告：伪原创超时"),
               logcolor::purple);
        break;
    }
    netstate_end();
    return done ? result : text;
}
