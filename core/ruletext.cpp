#include "core/ruletext.h"
#include "core/dm.h"
#include "core/grouptree.h"
#include "core/hashtext.h"
#include "core/sqldb.h"
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

QString kind_word(const QString &kind)
{
    const QString k = kind.toLower();
    if (k == QLatin1String("cj")) return QStringLiteral("采集");
    if (k == QLatin1String("key")) return QStringLiteral("中间");
    if (k == QLatin1String("post")) return QStringLiteral("发布");
    return {};
}

QString rule_totext(const QSqlRecord &row, const QString &kind, const QDateTime &when)
{
    const QString w = kind_word(kind);
    const QLocale loc = QLocale::system();
    // The long time without the zone name.
    QString timefmt = loc.timeFormat(QLocale::LongFormat);
    timefmt.remove(QStringLiteral(" t")).remove(QLatin1Char('t'));
    QStringList lines;
    lines << QStringLiteral("# QX") + w + QStringLiteral("规则文本")
          << QStringLiteral("# ") + w + QStringLiteral("规则名称：") + row.value(QStringLiteral("name")).toString()
          << QStringLiteral("# 版本号：3.1.11")
          << QStringLiteral("# 生成时间：") + loc.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                 loc.toString(when.time(), timefmt)
          << QStringLiteral("#");
    for (int i = 1; i < row.count(); ++i) {
        const QString name = row.fieldName(i).toLower();
        const QVariant v = row.value(i);
        lines << QLatin1Char('[') + name + QLatin1Char(']') << base64_encode(v.isNull() ? QString() : v.toString())
              << QStringLiteral("[/") + name + QLatin1Char(']');
    }
    QString out;
    for (const QString &l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

QString rule_totext(const QString &kind, const QString &id)
{
    const QString t = kind_table(kind);
    if (t.isEmpty())
        return {};
    QSqlQuery q(sql::db(TDM::base_connection()));
    if (!sql::exec(q, QStringLiteral("select * from %1 where id=:id").arg(t), {{QStringLiteral(":id"), id.toLongLong()}}) ||
        !q.next())
        return {};
    return rule_totext(q.record(), kind);
}
