#pragma once
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The JSON of the rule and plan columns (configs, logs, TransLang) and of the
// multi-level list pages.
//
// Stored texts come from several writers, so the reader is lenient: raw control
// characters (line breaks above all) may stand inside strings, and numbers and
// Booleans are often stored as strings ("1", "True", "").  The writer is compact and
// escapes only the double quote, the backslash, the slash and NUL; everything else,
// line breaks and characters beyond ASCII included, is written as it is.
//
// Objects keep their keys in stored order and numbers keep their stored text, so a
// text that is read, changed in one key and written again differs only in that key.
class JsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    JsonValue() = default;
    static JsonValue boolean(bool b);
    static JsonValue number(qint64 n);
    static JsonValue number(double d);
    static JsonValue numberText(const QString &raw); // raw must be a JSON number
    static JsonValue string(const QString &s);
    static JsonValue array();
    static JsonValue object();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isObject() const { return m_type == Type::Object; }
    bool isArray() const { return m_type == Type::Array; }
    bool isString() const { return m_type == Type::String; }

    // The scalar as stored: the string, the number's text, "true"/"false", "" for null.
    QString scalarText() const;
    bool boolValue() const { return m_bool; }

    // Arrays.
    qsizetype size() const;
    const JsonValue &at(qsizetype i) const { return m_items[size_t(i)]; }
    void append(const JsonValue &v) { m_items.push_back(v); }

    // Objects: keys in their order; lookups are exact and take the first such key.
    QStringList keys() const;
    const JsonValue *find(const QString &key) const;
    bool contains(const QString &key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, else appends the key; a value
    // that is no object becomes an empty object first.
    void set(const QString &key, const JsonValue &v);
    // Appends a member even when the key exists (a stored duplicate is kept as it is).
    void appendMember(const QString &key, const JsonValue &v);
    const std::vector<std::pair<QString, JsonValue>> &members() const { return m_members; }

    bool operator==(const JsonValue &o) const;
    bool operator!=(const JsonValue &o) const { return !(*this == o); }

private:
    Type m_type = Type::Null;
    bool m_bool = false;
    QString m_text; // string value or number text
    std::vector<JsonValue> m_items;
    std::vector<std::pair<QString, JsonValue>> m_members;
};

// Parses a whole text; false (and a message) for malformed text.  Never throws.
bool json_parse(const QString &text, JsonValue &out, QString *error = nullptr);
// The object of a text, or false when the text is no JSON object.
bool json_object(const QString &text, JsonValue &out);
// The compact form.
QString json_write(const JsonValue &v);

// Lenient typed reads of one member of an object.  A missing key or null reads as
// empty, false or 0.  ok turns false for a value of the wrong type (an object or
// array where a scalar is meant, a text that is no number or Boolean).
QString json_text(const JsonValue &obj, const QString &key, bool *ok = nullptr);
bool json_bool(const JsonValue &obj, const QString &key, bool *ok = nullptr);
int json_int(const JsonValue &obj, const QString &key, int def = 0, bool *ok = nullptr);

// Reads several members in turn and stops at the first of the wrong type: the fields
// read before it keep what was read, the later ones keep the values they had.
class JsonFields {
public:
    explicit JsonFields(const JsonValue &obj) : m_obj(obj) {}
    JsonFields &text(const QString &key, QString &field);
    JsonFields &boolean(const QString &key, bool &field);
    JsonFields &integer(const QString &key, int &field);
    bool failed() const { return m_failed; }

private:
    const JsonValue &m_obj;
    bool m_failed = false;
};
