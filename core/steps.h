#pragma once
#include <QString>

// Counters of list URL lines.  A step counter "<%s=mode,start,end,step,current%>" may appear
// several times in a line; one sub-loop counter "<%l=...%>" runs inside them like an inner
// loop.  Each visit of a line gives one address and writes the advanced counters back into
// the line, so the rule carries the state of its counters.  A field that is not a whole
// number is read through the time tags first (a field such as "<[time=yyyymmdd]>").

// The decimal value left-padded with zeros to width (at most 20 zeros added); the zeros of a
// negative value follow its sign.
QString num_pad(int width, qint64 value);

// Reads a counter form (time tags resolved); false unless it has exactly five non-empty fields
// with whole numbers for start, end, step and current.  current comes back clamped into the
// range; width is the shorter length of the start and end texts.
bool steploop_parse(const QString &form, qint64 &start, qint64 &end, bool &loops, bool &upwards, int &width,
                    qint64 &current, qint64 &step);

// The counter's current value (padded) and the form rewritten with the next value.  Empty
// value and unchanged form when the form is no counter.  With alwaysloop it wraps whatever
// its mode says.  A step of zero or below holds the counter where it is.  A counter whose
// current field is a time tag is never rewritten and so follows the clock.
QString steploop_next(QString &form, bool alwaysloop);

// One visit of a list URL line: the address, with the counters advanced inside line.
QString tag_steps(QString &line);

// The addresses that successive visits would produce, at most maxcount, each followed by
// CR LF; the line is not changed.  A line without counters comes back with its time tags
// resolved and no line break.
QString tag_stepspreview(const QString &line, int maxcount);
