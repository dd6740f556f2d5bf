#pragma once
#include <QDateTime>
#include <QString>

// Timed plans and the small pieces of the scheduler that need no window.

// How [planday] "plantime" + id stores the moment of a plan's last counted run.
inline const QString kPlanTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Whether now lies inside a timing window "hh:nn;hh:nn;,weekday,weekday," (weekdays 1 Sunday
// to 7 Saturday).  A window whose end is not after its start never matches.
bool timewindow_inside(const QString &autotime, const QDateTime &now);
// The list of timed plans ",a,b," without the id (only whole entries).
QString autoplan_remove(const QString &list, const QString &id);
// Ticks the timed plans that are inside their window (switching automatic mode on) and
// unticks those that left it.
void chktimeplan();

// A work step (automatic or by hand) is under way: it may be waiting inside a transfer.
bool step_running();

// The application title: the caption of every message box that brings none of its own.  It
// follows the plan at work (a list run) and falls back to the product's name.
void set_apptitle(const QString &title);
QString apptitle();
