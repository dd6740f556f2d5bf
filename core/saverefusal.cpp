/*
 * Builds the message for a failed write: reason picks a sentence from the error code, refusal_text
 * adds the database's own words, and report_refused shows the result as a warning.
 */
#include "core/saverefusal.h"
#include "core/msg.h"
#include <sqlite3.h>

namespace {

QString reason(const QSqlError &error)
{
    bool ok = false;
    // The low byte is the primary SQLite code, so extended codes fall into the same cases: 2067
    // (unique constraint) & 0xff gives 19, SQLITE_CONSTRAINT.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (ok) {
        switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("数据库正被其他程序使用，请关闭该程序或稍后重试");
        case SQLITE_READONLY:
            return QStringLiteral("数据库文件为只读，无法写入");
        case SQLITE_FULL:
            return QStringLiteral("磁盘空间已满，无法写入");
        case SQLITE_CONSTRAINT:
            return QStringLiteral("数据库拒绝了本次修改");
        default:
            break;
        }
    }
    // Reached when the code is not a number or not listed above.
    if (error.type() == QSqlError::ConnectionError)
        return QStringLiteral("无法连接数据库");
    return QStringLiteral("数据库拒绝了本次修改");
}

} // namespace

QString refusal_text(const QString &what, const QSqlError &error)
{
    QString detail = error.databaseText().trimmed();
    if (detail.isEmpty())
        detail = error.text().trimmed();
    QString text = what + QStringLiteral("：") + reason(error);
    if (!detail.isEmpty())
        text += QStringLiteral("\n详细信息：") + detail;
    return text;
}

void report_refused(const QString &what, const QSqlError &error)
{
    msgbox(refusal_text(what, error), QString(), MsgKind::Warning);
}
