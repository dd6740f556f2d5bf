#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QStringList>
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

// --- Reading: every rule text comes from a file or a paste, so none of these trusts it ---

// The text between the first "# 版本号：" and the next "#", trimmed; empty when there is none.
QString text_version(const QString &text);
// The raw content of the first "[column]" ... "[/column]" block (column matched ignoring
// case) with at least one character between the markers; false when there is none.
bool text_block(const QString &text, const QString &column, QString &value);
// A block's value: Base64 of UTF-8 (texts newer than 3.1.9) or of the system code page's bytes.
QString value_decode(const QString &base64, bool utf8);
// The column values of a rule text of this kind as they go into the row (lower-cased column
// names), the migrations of older texts applied.  A column missing in the text is missing here.
QMap<QString, QString> text_values(const QString &text, const QString &kind, const QStringList &columns);
// The addresses a collection rule's list lines (column Urllist) ask for, with their tags
// expanded, that read a file of this machine instead of a page of the web, trimmed; one a line.  A rule from elsewhere that reads local files
// may cut them up into the addresses it requests.
QStringList listurls_local(const QString &urllist);
// A file's text: a byte-order mark chooses UTF-8 or UTF-16, otherwise the system code page.
// codepage: the encoding found (65001, 1200, 1201 or 936).
QString iofile_read(const QByteArray &bytes, int *codepage = nullptr);
