#pragma once
#include <QString>
#include <QStringList>

// Section blocks "<@name@>value<@/name@>" as the records, the article and the checks
// read them.  Kept private to those three until the tag language offers them.
namespace sectionblocks {

// The value of the first block of that name (compared without regard to case and
// matched literally); empty when there is none.
QString get(const QString &name, const QString &text);
// The names and values of a section list; blocks parted by nothing or line breaks.
void split(const QString &text, QStringList &names, QStringList &values);

} // namespace sectionblocks
