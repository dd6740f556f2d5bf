#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QTemporaryDir>
#include <functional>

// Helpers shared by the test suites.
namespace testsupport {

QString source_dir();   // the repository
QString program_dir();  // the built program folder (program, schema script, fresh databases)

// Copies the built program folder (or only the named files) into dir.
bool copy_program_folder(const QString &dir, const QStringList &only = {});

// Runs a statement list on a SQLite file through a private connection; true on success.
bool sql_on_file(const QString &file, const QStringList &statements, QString *error = nullptr);
// The first `columns` values of every row a query on a SQLite file returns, row after row,
// read through a private connection (so a program working on the file is not disturbed).
QVariantList query_file(const QString &file, const QString &statement, int columns);

QByteArray read_file(const QString &path);
bool write_file(const QString &path, const QByteArray &data);

// What the code wrote to standard error while f ran (the message routine writes its boxes
// there on the offscreen platform).
QString stderr_of(const std::function<void()> &f);

} // namespace testsupport
