// The rule-text reader: a pasted or imported exchange text read into column values, with the
// migrations of older texts; and a rule written as text reads back to the same values.
#include "core/article.h"
#include "core/records.h"
#include "core/ruletext.h"
#include "fuzzinput.h"
#include <QSqlField>
#include <QSqlRecord>

namespace {

const char *const kKinds[] = {"cj", "key", "post"};

// Columns whose old values the reader migrates, and two plain ones.
const QStringList kColumns = {QStringLiteral("name"),     QStringLiteral("charset"),  QStringLiteral("codepage"),
                              QStringLiteral("transmod"), QStringLiteral("translang"), QStringLiteral("ymupdir"),
                              QStringLiteral("configs"),  QStringLiteral("body")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString kind = QString::fromLatin1(kKinds[in.selector() % 3]);

    // Any bytes as a file, any text as a paste.
    int cp = 0;
    const QString text = iofile_read(in.rest(), &cp);
    FUZZ_CHECK(cp != 0);
    (void)text_version(text);
    const QMap<QString, QString> values = text_values(text, kind, kColumns);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        FUZZ_CHECK(kColumns.contains(it.key()) || it.key() == QLatin1String("configs"));

    // A middle rule (no migrations) written as text reads back to what was written, for every
    // value that UTF-8 can carry and that is not blank at its ends.
    QSqlRecord row;
    const QStringList plain = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("body")};
    for (int i = 0; i < plain.size(); ++i) {
        QSqlField f(plain.at(i), QMetaType(QMetaType::QString));
        f.setValue(i == 0 ? QStringLiteral("1") : in.text(i));
        row.append(f);
    }
    const QString written = rule_totext(row, QStringLiteral("key"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    const QMap<QString, QString> back = text_values(written, QStringLiteral("key"), plain.mid(1));
    for (int i = 1; i < plain.size(); ++i) {
        const QString v = in.text(i);
        if (v.isEmpty() || QString::fromUtf8(v.toUtf8()) != v)
            continue;
        FUZZ_CHECK(back.value(plain.at(i)) == v);
    }
    // The option list of a data item, as an imported rule holds it: split into fields that
    // give the text back, whatever quotes it holds.
    const QString flags = in.text(3);
    FUZZ_CHECK(itemflags_fields(flags).join(QLatin1Char(',')) == flags);
    TRParaItem item;
    itemflags_read(flags, item);
    // Any separator the editor writes reads back as it was, with the options after it.
    TRParaItem options;
    options.splitcode = in.text(5);
    options.noreferer = true;
    options.cutlen = 7;
    TRParaItem reread;
    itemflags_read(itemflags_write(options), reread);
    FUZZ_CHECK(reread.splitcode == options.splitcode && reread.noreferer && reread.cutlen == 7);
    for (const QString &line : text_lines(in.text(4)))
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    return 0;
}
