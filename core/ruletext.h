#pragma once
#include <QDateTime>
#include <QString>

class QSqlRecord;

// The rule text: one rule row as an exchange text.  Header lines beginning with "#",
// then one block per column but the first (id): "[column]", the value as Base64 of its
// UTF-8 bytes in lines of 76 characters, "[/column]".  Lines end with CR LF.

// "采集", "中间", "发布" for the kinds cj, key, post; empty otherwise.
QString kind_word(const QString &kind);

QString rule_totext(const QSqlRecord &row, const QString &kind, const QDateTime &when = QDateTime::currentDateTime());
// The rule text of the item with this id, read from the configuration database; empty when missing.
QString rule_totext(const QString &kind, const QString &id);
