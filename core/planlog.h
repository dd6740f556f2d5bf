#pragma once
#include <QDate>
#include <QString>

// Plan log files: one file per plan and day in the plan's log folder, rolled over by
// size, old days deleted, entries written as the plan's log type allows.

// Appends the text to the file in UTF-8 (no byte-order mark), creating it when missing.  A file
// left cut by a killed run (NUL padding, a line without its end) is mended first: the padding
// goes and the text begins a line of its own.
// False when it could not be written whole (no folder, no right to write, a full disk).
bool file_append(const QString &path, const QString &text);

// The day's file name without folder: file-safe plan name, "_", year, month and day
// without leading zeros, then "_" n for a roll-over file, then ".log".
QString planlog_name(const QString &planname, const QDate &day, int rollover = 0);

// Chooses the day's file (rolling over when it is at least maxsize KB), deletes the files
// of the day that the cycle lets go, clears warnseen and errseen.  False when the folder
// cannot be made or an error occurs (a folder that cannot be made is reported in the work log
// in purple); the marks are cleared all the same.
bool planlog_open(const QString &planname, const QString &path, int maxsize, int cycle, QString &currfile,
                  const QDate &today = QDate::currentDate());

struct PlanLogSwitches {
    int type = 0;        // 0 all, 1 with a warning or an error, 2 with an error
    bool datainfo = false;
    bool datapost = false;
    bool dataresult = false;
};

// kind "list" (a list run) or "file" (an article).  Writes the entry when the type allows
// it, then empties the three buffers; otherwise changes nothing.  An entry that cannot be
// written is reported in the work log in purple and the work goes on.
void planlog_write(const QString &kind, const QString &title, const QString &planname, const PlanLogSwitches &sw,
                   const QString &currfile, QString &logresult, QString &logpost, QString &loginfo);

// The secrets a publishing rule carries (the passwords of its account queue, the FTP and FTP
// proxy passwords, its cookies) and the proxy password of the settings: they never reach a log
// file.  In the sent code the lines of the password parameter keep their name and lose their
// value; the secrets are masked wherever they stand, whichever parts of the entry the plan
// logs.  Called before the rule's post is logged; each call replaces the secrets of
// the rule before.
struct TRDataPost;
void planlog_secrets(const TRDataPost &rule);
inline constexpr const char *kLogMask = "******";

// The plan record form used by the engine: any record with the plan's log fields.
template <class Plan>
bool log_open(Plan &plan)
{
    return planlog_open(plan.name, plan.log_path, plan.log_maxsize, plan.log_cycle, plan.log_currfile);
}

template <class Plan>
void log_write(const QString &kind, const QString &title, const Plan &plan, QString &logresult, QString &logpost,
               QString &loginfo)
{
    planlog_write(kind, title, plan.name, {plan.log_type, plan.log_datainfo, plan.log_datapost, plan.log_dataresult},
                  plan.log_currfile, logresult, logpost, loginfo);
}
