#pragma once
#include <QSqlError>
#include <QString>

// The database refused a write (locked by another program, read-only, full, or a check of the
// database itself): the user is told what was not saved and why in the program's words, with
// the database's own text as the detail.  One routine for every window that writes.
QString refusal_text(const QString &what, const QSqlError &error);
// Shows it through the one message routine.
void report_refused(const QString &what, const QSqlError &error);
