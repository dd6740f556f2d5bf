#include "core/settings.h"
#include "core/appdir.h"
#include "core/dm.h"
#include "core/runstate.h"
#include "core/sqldb.h"
#include <QCoreApplication>
#include <climits>
#include <cmath>
#include <QSqlQuery>
#include <QSqlRecord>

TRDATABASE rdatabase;
TRdataconfig rdataconfig;

int var_int(const QVariant &v, int def)
{
    if (v.isNull() || !v.isValid())
        return def;
    // A number too long for 64 bits is stored as a real one; converted to a whole number it
    // would come out as the most negative one, whatever its sign.  It is as large as the field
    // allows, like a long whole number.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (std::isnan(d))
            return def;
        return int(qBound(double(-INT_MAX), std::round(d), double(INT_MAX)));
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    // A stored number beyond 32 bits (an editor allows ten digits for the content
    // length) keeps its sign and magnitude as far as the field can hold them, instead
    // of wrapping around to an unrelated value.
    if (ok)
        return int(qBound(qlonglong(-INT_MAX), n, qlonglong(INT_MAX)));
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return 1;
    const double d = s.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return def;
    return int(qBound(double(-INT_MAX), d, double(INT_MAX)));
}

bool var_bool(const QVariant &v, bool def)
{
    if (v.isNull() || !v.isValid())
        return def;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // A whole number (how the database gives a Boolean column) is true when it is not 0, as
    // its text would read.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toLongLong() != 0;
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return def;
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok ? d != 0 : def;
}

QString var_text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

void base_load()
{
    QSqlDatabase d = sql::db(TDM::base_connection());
    if (!d.isOpen())
        db_openbase();
    {
        QSqlQuery q(d);
        if (sql::exec(q, QStringLiteral("select * from base limit 1")) && q.next()) {
            const QSqlRecord r = q.record();
            auto v = [&](const char *name) { return r.value(QLatin1String(name)); };
            TRDATABASE &b = rdatabase;
            b.have = true;
            b.errmsg.clear();
            b.lockpwd = var_text(v("lockpwd"));
            b.Trojancode = var_text(v("Trojancode"));
            b.userAgent = var_text(v("userAgent"));
            // Kept inside the settings window's range like the counts below.
            b.delaytime = qBound(0, var_int(v("delaytime"), 30), 99999);
            // The retries and the time-out stay inside the ranges of the settings window (0 to 99,
            // 0 to 99999 seconds): a row from elsewhere may hold any number, and a negative
            // time-out would have the watchdog break off every transfer at once, a huge one
            // overflow the milliseconds of the transfer clients.
            b.trymax = qBound(0, var_int(v("trymax"), 1), 99) + 1;
            b.isproxy = var_int(v("isproxy"));
            b.proxyURL = var_text(v("proxyURL"));
            b.proxyport = var_int(v("proxyport"));
            b.proxyuser = var_text(v("proxyuser"));
            b.proxypwd = var_text(v("proxypwd"));
            b.proxyget = var_bool(v("proxyget"));
            b.recplansel = var_text(v("recplansel"));
            // The timed plans that their windows have ticked stay known: a plan whose window
            // closes while the settings are read again (Start, or a configuration window open
            // over the window's end) must still be unticked at the next look, or it would go on
            // working outside its window.
            if (b.autoplan.isEmpty())
                b.autoplan = QStringLiteral(",");
            b.isloginrun = var_bool(v("isloginrun"));
            b.ismini = var_bool(v("ismini"));
            b.isauto = var_bool(v("isauto"));
            b.autoupdate = var_bool(v("autoupdate"));
            b.reccj = var_int(v("reccj"));
            b.recmg = var_int(v("recmg"));
            b.recpost = var_int(v("recpost"));
            b.recplan = var_int(v("recplan"));
            b.readtimeout = qBound(0, var_int(v("readtimeout"), 60), 99999);
            b.transruleyd = var_text(v("transruleyd"));
            if (b.transruleyd.isEmpty())
                b.transruleyd = kTransRuleYdDefault;
            b.istrimrule = var_bool(v("istrimrule"));
            b.acceptlan = var_text(v("acceptlan"));
            trycount = b.trymax;
            nettimeout = b.readtimeout;
        } else {
            // No settings row (or none readable): the previous values stay in force.
            rdatabase.have = false;
            // A database held by another program refuses the next statement too, after
            // waiting its full time again.
            if (sql::is_connection_error(q.lastError()))
                return;
        }
    }
    QSqlQuery q(d);
    QString list = QStringLiteral(",");
    // The flag is read as the plan loader reads it: an imported or hand-edited plan may
    // hold -1, 'True' or 2 for a timed plan.
    if (sql::exec(q, QStringLiteral("select id,istime from plan"))) {
        while (q.next()) {
            if (var_bool(q.value(1)))
                list += q.value(0).toString() + QLatin1Char(',');
            QCoreApplication::processEvents();
        }
    }
    rdatabase.allautoplan = list;
}

void config_init()
{
    rdataconfig.islock = !rdatabase.lockpwd.trimmed().isEmpty();
    rdataconfig.inipathname = app_dir() + QStringLiteral("Wordharvest.ini");
    rdataconfig.postsucceed = 0;
}
