#include "engine/start.h"
#include "core/appdir.h"
#include "core/dm.h"
#include "core/files.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/schema.h"
#include "core/sqldb.h"
#include "platform/instancelock.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QTemporaryFile>
#include <QVBoxLayout>

QString work_dir() { return app_dir() + QStringLiteral("qxwork/"); }

void work_dir_clear()
{
    QDir dir(work_dir());
    if (!dir.exists())
        return;
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(f.filePath());
}

namespace {
// The places of the program folder that this process cannot write: the folder itself (SQLite
// writes its journal beside each database) and the two databases.  The program still starts (it
// reads them), but every save would fail.
QStringList unwritable_places(const QString &dir)
{
    QStringList out;
    QTemporaryFile probe(dir + QStringLiteral("qxprobe.XXXXXX"));
    if (!probe.open())
        out << QStringLiteral("程序文件夹 ") + QDir::toNativeSeparators(dir);
    for (const QString &name : {QStringLiteral("qx.sdb"), QStringLiteral("data.sdb")}) {
        // No connection is open now: closing this handle releases no lock of theirs.
        QFile f(dir + name);
        if (!f.open(QIODevice::ReadWrite))
            out << QStringLiteral("文件 ") + QDir::toNativeSeparators(dir + name);
    }
    return out;
}
} // namespace

TFrm_start::TFrm_start(QWidget *parent)
    // A plain single border with its caption and without any border buttons.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Wordharvest launcher"));
    setFixedSize(344, 55);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    auto *frame = new QFrame(this);
    frame->setGeometry(0, 0, 344, 55);
    // The frame's pen colour E9AE78 is given blue first: red 0x78, green 0xAE, blue 0xE9.
    frame->setStyleSheet(QStringLiteral("QFrame { border: 1px solid #78aee9; background: white; }"));
    Panel1 = new QLabel(QStringLiteral("Wordharvest 正在启动......"), frame);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setStyleSheet(QStringLiteral("QLabel { border: none; background: transparent; }"));
    auto *lay = new QVBoxLayout(frame);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->addWidget(Panel1);
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        QRect r = rect();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

QString TFrm_start::status() const { return Panel1->text(); }

void TFrm_start::setStatus(const QString &text)
{
    Panel1->setText(text);
    Panel1->repaint();
}

bool TFrm_start::refuse(const QString &status, const QString &message)
{
    setStatus(status);
    msgbox(message, QStringLiteral("Wordharvest3"), MsgKind::Error);
    delay(1000);
    return false;
}

bool TFrm_start::start()
{
    const QString dir = app_dir();
    delay(500);

    if (!instance_acquire(instance_name(dir)))
        return refuse(QStringLiteral("程序不能重复执行，Wordharvest启动失败"),
                      QStringLiteral("程序不能重复执行，请复制程序文件夹到他处另行执行"));
    // What a run stopped halfway left in the work folder is no use to anyone now.
    work_dir_clear();

    try {
        if (file_size(dir + QStringLiteral("qx.sdb")) < 1000)
            return refuse(QStringLiteral("缺少数据库文件，Wordharvest启动失败"), QStringLiteral("\"qx.sdb\"文件丢失或无效"));
        if (file_size(dir + QStringLiteral("data.sdb")) < 1000)
            return refuse(QStringLiteral("缺少数据库文件，Wordharvest启动失败"), QStringLiteral("\"data.sdb\"文件丢失或无效"));
        if (!QFileInfo::exists(dir + QStringLiteral("qxmain.sql")))
            return refuse(QStringLiteral("缺少文件，Wordharvest启动失败"), QStringLiteral("\"qxmain.sql\"文件丢失"));
    } catch (...) {
        return refuse(QStringLiteral("自检未完成，Wordharvest启动失败"), QStringLiteral("程序文件自检失败"));
    }

    if (!db_openbase())
        return refuse(QStringLiteral("Wordharvest数据库连接失败，无法启动"), QStringLiteral("数据库连接失败，无法启动"));
    sql::close(TDM::base_connection());
    if (!db_opendata())
        return refuse(QStringLiteral("Wordharvest数据库连接失败，无法启动"), QStringLiteral("无法连接文章数据库！"));
    // An article database of an older version lacks indexes; without them every duplicate test
    // of a list run reads the whole table.  A file that cannot take them (read-only, locked)
    // still starts: it is only slower.
    db_checkdata(sql::db(TDM::data_connection()));
    sql::close(TDM::data_connection());
    // Said once, here, rather than as a failed save at every step of the work.
    if (const QStringList places = unwritable_places(dir); !places.isEmpty())
        msgbox(QStringLiteral("以下位置不能写入，配置和文章将无法保存，请取消只读属性或检查访问权限：\n") +
                   places.join(QLatin1Char('\n')),
               QStringLiteral("Wordharvest3"), MsgKind::Warning);

    setStatus(QStringLiteral("Wordharvest 正在检查数据库版本，请耐心等候......"));
    bool ok = false;
    try {
        ok = db_checkver();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // An error inside the check ends the start with the upgrade message, like a failed upgrade.
        setStatus(QStringLiteral("升级数据出错，Wordharvest启动失败"));
        msgbox(QStringLiteral("升级数据失败，请恢复数据库文件qx.sdb的备份重新运行"), QStringLiteral("Wordharvest3"),
               MsgKind::Error);
        delay(1000);
    }
    setStatus(QStringLiteral("Wordharvest 正在初始化......"));
    return ok;
}
