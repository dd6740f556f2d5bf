#include "engine/manadb.h"
#include "core/appdir.h"
#include "core/dm.h"
#include "core/files.h"
#include "core/json.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/fonts.h"
#include "core/version.h"
#include "engine/start.h"
#include "engine/work.h"
#include "platform/accessdb.h"
#include <QApplication>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <functional>

Tfrm_manadb *frm_manadb = nullptr;

namespace {

const QString kHint = QStringLiteral("提示");

QString qx_sdb() { return app_dir() + QStringLiteral("qx.sdb"); }
QString qx_imbak() { return app_dir() + QStringLiteral("qx.sdb.imbak"); }

void close_base() { sql::close(TDM::base_connection()); }

void close_old()
{
    sql::close(Tfrm_manadb::old_connection());
}

// The status texts and the failure message of each version-2 table.
struct Qx2Table {
    const char *name;
    const char *start, *row, *done, *failed, *message;
};
const Qx2Table kQx2Tables[] = {
    {"glist", "正在导入glist表", "正在导入 glist 表: 第", "glist 表导入完成", "glist 表导入失败", "glist 表异常，导入失败！"},
    {"plan", "正在导入plan表", "正在导入plan表: 第", "plan表导入完成", "plan表导入失败", "数据库异常，导入失败！"},
    {"rule_c", "正在导入 rule_c 表", "正在导入rule_c 表: 第", "rule_c 表导入完成", "rule_c 表导入失败",
     "数据库异常，导入失败！"},
    {"rule_key", "正在导入 rule_key 表", "正在导入 rule_key 表: 第", "rule_key 表导入完成", "rule_key 表导入失败",
     "数据库异常，导入失败！"},
    {"rule_post", "正在导入 rule_post 表", "正在导入 rule_post 表: 第", "rule_post 表导入完成",
     "rule_post 表导入失败", "数据库异常，导入失败！"},
};

QString filesubpath(const QString &pattern)
{
    JsonValue o = JsonValue::object();
    o.set(QStringLiteral("filesubpath"), JsonValue::string(pattern));
    return json_write(o);
}

// Folders by date (ymdir of downloads, ymupdir of uploads) became sub-folder patterns, written
// with the separator of their side: a backslash on the local disk, "/" on the server.
QString dated_configs(int ym, QChar separator)
{
    static const char *const kForms[] = {"yyyy|mm|", "yyyymm|dd|", "yyyy|mm|dd|", "yyyy|mmdd|"};
    if (ym < 1 || ym > 4)
        return filesubpath(QString());
    const QString form = QString::fromLatin1(kForms[ym - 1]).replace(QLatin1Char('|'), separator);
    return filesubpath(QStringLiteral("<[time=") + form + QStringLiteral("]>"));
}

int charset_of(int old)
{
    switch (old) {
    case 1: return 65001;
    case 2: return 936;
    default: return 0;
    }
}

int codepage_of(int old)
{
    switch (old) {
    case 0: case 3: return 936;
    case 1: case 4: case 5: case 6: case 7: case 8: case 9: return 65001;
    case 2: return 950;
    default: return 0;
    }
}

QString translang(const char *from, const char *to)
{
    JsonValue o = JsonValue::object();
    o.set(QStringLiteral("slang"), JsonValue::string(QLatin1String(from)));
    o.set(QStringLiteral("dlang"), JsonValue::string(QLatin1String(to)));
    return json_write(o);
}

// The translation of a publishing rule: code pages 8 and 9 were script conversions, which are
// now translation mode 3; otherwise the old mode and language pair.
void translation_of(int codepage, int transmod, int lang, int &newmod, QString &newlang)
{
    if (codepage == 8 || codepage == 9) {
        newmod = 3;
        newlang = codepage == 8 ? translang("zh-CN", "zh-TW") : translang("zh-TW", "zh-CN");
        return;
    }
    if (transmod >= 2 || transmod < 0) {
        newmod = 3;
        newlang = lang == 1 ? translang("zh-CN", "zh-TW") : lang == 2 ? translang("zh-TW", "zh-CN") : translang("", "");
        return;
    }
    newmod = transmod;
    switch (lang) {
    case 1: newlang = translang("zh-CN", "en"); break;
    case 2: newlang = translang("en", "zh-CN"); break;
    case 3: newlang = translang("en", "zh-TW"); break;
    case 6: newlang = translang("zh-CN", "ja"); break;
    case 7: newlang = translang("ja", "zh-CN"); break;
    default: newlang = translang("", ""); break;
    }
}

int index_of(const QStringList &names, const QString &name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void pump() { QCoreApplication::processEvents(); }

// The steps of the version-2 import inside its one transaction; the names are fixed words.
bool savepoint(const QSqlDatabase &d, const QString &name)
{
    return sql::exec(d, QStringLiteral("SAVEPOINT qx2_") + name);
}
bool release(const QSqlDatabase &d, const QString &name)
{
    return sql::exec(d, QStringLiteral("RELEASE SAVEPOINT qx2_") + name);
}
void rollback_to(const QSqlDatabase &d, const QString &name)
{
    sql::exec(d, QStringLiteral("ROLLBACK TO SAVEPOINT qx2_") + name);
    sql::exec(d, QStringLiteral("RELEASE SAVEPOINT qx2_") + name);
}

// Asks for an old configuration file and whether it may replace the current one, then imports it.
// An import that throws leaves the form as it was: its own guards have already reopened the database.
void import_old(QWidget *parent, const QString &filter, const std::function<void(const QString &)> &import)
{
    const QString file = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    if (!msgbox(QStringLiteral("旧版配置将会完全替代当前方案、规则，是否继续导入？"), QStringLiteral("询问"),
                MsgKind::Question))
        return;
    try {
        import(file);
    } catch (...) {
    }
}

} // namespace

Tfrm_manadb::Tfrm_manadb(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_manadb"));
    setWindowTitle(QStringLiteral("配置管理"));
    QFont f = font();
    f.setFamilies(display_families(datafont));
    setFont(f);

    auto *root = new QVBoxLayout(this);
    auto button = [this](const QString &name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setMinimumSize(140, 48);
        return b;
    };

    pan_import = new QWidget(this);
    pan_import->setObjectName(QStringLiteral("pan_import"));
    auto *li = new QHBoxLayout(pan_import);
    btn_importqx3 = button(QStringLiteral("btn_importqx3"), QStringLiteral("导入QX3配置"),
                           QStringLiteral("选择Wordharvest3配置数据库文件qx.sdb，导入到软件内并覆盖当前配置"));
    btn_importqx2 = button(QStringLiteral("btn_importqx2"), QStringLiteral("导入QX2配置"),
                           QStringLiteral("导入QX2的系统、规则、方案等配置，并覆盖当前配置"));
    li->addWidget(btn_importqx3);
    li->addWidget(btn_importqx2);
    root->addWidget(pan_import);

    pan_backup = new QWidget(this);
    pan_backup->setObjectName(QStringLiteral("pan_backup"));
    auto *lb = new QHBoxLayout(pan_backup);
    btn_restore = button(QStringLiteral("btn_restore"), QStringLiteral("恢复配置"), QStringLiteral("从备份文件中恢复配置"));
    btn_backup = button(QStringLiteral("btn_backup"), QStringLiteral("备份配置"), QStringLiteral("建立备份文件保存配置"));
    lb->addWidget(btn_restore);
    lb->addWidget(btn_backup);
    // Enter makes a backup, which harms nothing; a restore overwrites the configuration.
    btn_backup->setDefault(true);
    setTabOrder(btn_backup, btn_restore);
    root->addWidget(pan_backup);

    Pan_status = new QWidget(this);
    Pan_status->setObjectName(QStringLiteral("Pan_status"));
    auto *ls = new QVBoxLayout(Pan_status);
    l_title = new QLabel(QStringLiteral("开始导入"), Pan_status);
    l_title->setObjectName(QStringLiteral("l_title"));
    l_status = new QLabel(QStringLiteral("开始导入"), Pan_status);
    l_status->setObjectName(QStringLiteral("l_status"));
    // The status repeats words of the imported file (its version, names in an error): as text.
    for (QLabel *l : {l_title, l_status})
        l->setTextFormat(Qt::PlainText);
    ls->addWidget(l_title);
    ls->addWidget(l_status);
    Pan_status->hide();
    root->addWidget(Pan_status);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    btn_close = new QPushButton(QStringLiteral("关闭"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    bottom->addWidget(btn_close);
    root->addLayout(bottom);

    connect(btn_backup, &QPushButton::clicked, this, &Tfrm_manadb::btn_backupClick);
    connect(btn_restore, &QPushButton::clicked, this, &Tfrm_manadb::btn_restoreClick);
    connect(btn_importqx3, &QPushButton::clicked, this, &Tfrm_manadb::btn_importqx3Click);
    connect(btn_importqx2, &QPushButton::clicked, this, &Tfrm_manadb::btn_importqx2Click);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(360, 150);
    if (Frm_work)
        move(Frm_work->geometry().center() - rect().center());

    // The article query reads data.sdb only, but the window owns the databases while it shows.
    if (DM && DM->FQwork)
        DM->FQwork->clear();
}

Tfrm_manadb::~Tfrm_manadb()
{
    close_old();
    // The main window's article grid shows again what it showed before, which need not be the
    // current plan's articles (a plan picked in the tree, or every plan's).
    if (Frm_work)
        Frm_work->refreshworkquery();
    if (frm_manadb == this)
        frm_manadb = nullptr;
}

void Tfrm_manadb::init(const QString &atype)
{
    if (atype == QLatin1String("import")) {
        pan_import->show();
        pan_backup->hide();
    } else if (atype == QLatin1String("backup")) {
        pan_import->hide();
        pan_backup->show();
    }
}

void Tfrm_manadb::done(int r)
{
    if (m_importing)
        return;
    QDialog::done(r);
}

// The import pumps messages to paint its status line: until it ends the window cannot be closed,
// so that it is never closed (and freed) under the running import.
void Tfrm_manadb::status_panel(bool shown)
{
    m_importing = shown;
    btn_close->setEnabled(!shown);
    if (shown) {
        pan_import->hide();
        Pan_status->show();
    } else {
        Pan_status->hide();
        pan_import->show();
    }
    pump();
}

void Tfrm_manadb::after_change()
{
    base_load();
    if (Frm_work) {
        Frm_work->CT_work_init();
        Frm_work->init_work(true);
    }
}

// ---- Backup and restore -------------------------------------------------------------------

// The chosen file is a database in use (under its own or another name): copying the
// configuration onto itself, or onto the articles, would only destroy it.
bool Tfrm_manadb::refuse_live(const QString &file)
{
    if (file_same(file, qx_sdb())) {
        msgbox(QStringLiteral("所选文件就是正在使用的配置数据库qx.sdb，请选择其他文件！"), kHint);
        return true;
    }
    // The article database is open all the while: a copy over it would take every article.
    if (file_same(file, app_dir() + QStringLiteral("data.sdb"))) {
        msgbox(QStringLiteral("所选文件就是正在使用的文章数据库data.sdb，请选择其他文件！"), kHint);
        return true;
    }
    return false;
}

void Tfrm_manadb::btn_backupClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("qxbakup.sdb"),
                                                      QStringLiteral("配置数据库 (*.sdb);;所有文件 (*)"));
    if (!file.isEmpty())
        backup(file);
}

bool Tfrm_manadb::backup(const QString &file)
{
    if (refuse_live(file))
        return false;
    close_base();
    const bool ok = file_copy(qx_sdb(), file);
    if (!ok) {
        db_openbase();
        msgbox(QStringLiteral("备份数据库失败！"), kHint);
        return false;
    }
    after_change();
    msgbox(QStringLiteral("备份完成！"), kHint);
    return true;
}

void Tfrm_manadb::btn_restoreClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("配置数据库 (*.sdb);;所有文件 (*)"));
    if (!file.isEmpty())
        restore(file);
}

bool Tfrm_manadb::restore(const QString &file)
{
    if (refuse_live(file))
        return false;
    close_base();
    struct Reopen {
        ~Reopen()
        {
            if (!sql::db(TDM::base_connection()).isOpen())
                db_openbase();
        }
    } reopen;
    // Read-only, so that the backup is never touched and a missing file is not created.
    QSqlDatabase old = sql::db(old_connection());
    old.close();
    old.setDatabaseName(file);
    old.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!QFileInfo(file).isFile() || !old.open()) {
        msgbox(QStringLiteral("文件类型错误，请选择正确的备份文件！"), kHint);
        return false;
    }
    QString softver;
    {
        QSqlQuery q(old);
        if (!sql::exec(q, QStringLiteral("select * from base limit 1"))) {
            q = QSqlQuery();
            close_old();
            msgbox(QStringLiteral("所选文件不是备份文件，请重新选择！"), kHint);
            return false;
        }
        if (q.next())
            softver = var_text(q.record().value(QStringLiteral("softver")));
        // The copy replaces qx.sdb whole and keeps no safety copy: a file whose settings row
        // reads but whose other pages are damaged would leave a configuration that cannot be
        // read in place of a sound one.
        q = QSqlQuery();
        QSqlQuery check(old);
        bool sound = sql::exec(check, QStringLiteral("pragma integrity_check")) && check.next() &&
                           check.value(0).toString() == QLatin1String("ok") && !check.next();
        check = QSqlQuery();
        // The program's schema has no triggers and no views: a file that holds one is no backup
        // of it, and copied whole it would run its own statements on the configuration (a
        // trigger that writes one rule's values into another's each time that one is saved).
        const QVariant extra = sql::scalar(old, QStringLiteral("select count(*) from sqlite_master "
                                                               "where type in ('trigger','view')"));
        if (!extra.isValid() || extra.toLongLong() != 0)
            sound = false;
        if (!sound) {
            close_old();
            msgbox(QStringLiteral("所选文件不是备份文件，请重新选择！"), kHint);
            return false;
        }
    }
    if (softver != kSoftVer) {
        close_old();
        msgbox(QStringLiteral("备份文件版本与软件不符，请使用导入配置功能升级数据！"), kHint);
        return false;
    }
    close_old();
    close_base();
    if (!file_copy(file, qx_sdb())) {
        msgbox(QStringLiteral("恢复配置数据失败！"), kHint);
        return false;
    }
    after_change();
    msgbox(QStringLiteral("恢复完成！"), kHint);
    return true;
}

// ---- Import of a configuration database of this generation ---------------------------------

void Tfrm_manadb::btn_importqx3Click()
{
    import_old(this, QStringLiteral("配置数据库 (qx.sdb *.sdb);;所有文件 (*)"),
               [this](const QString &file) { importqx3(file); });
}

bool Tfrm_manadb::importqx3(const QString &file)
{
    if (refuse_live(file))
        return false;
    status_panel(true);
    // The import is made on a work copy in the program's work folder, which replaces qx.sdb
    // whole once it is upgraded: a program stopped halfway leaves the configuration as it was,
    // and its work copy to the next start, which empties the folder.
    QDir().mkpath(work_dir());
    QTemporaryFile work(work_dir() + QStringLiteral("qx.sdb.XXXXXX"));
    struct Done {
        Tfrm_manadb *w;
        ~Done()
        {
            close_old();
            if (!sql::db(TDM::base_connection()).isOpen())
                db_openbase();
            w->status_panel(false);
        }
    } done{this};
    l_title->setText(QStringLiteral("导入Wordharvest 3 配置数据"));
    close_base();
    // The chosen file is read first: it may be the safety copy of an earlier import, which the
    // next step renews.
    work.setAutoRemove(true);
    const bool staged = work.open();
    work.close();
    if (!staged || !file_copy(file, work.fileName())) {
        msgbox(QStringLiteral("文件复制失败！"), kHint);
        return false;
    }
    l_status->setText(QStringLiteral("正在备份数据库"));
    pump();
    if (!file_copy(qx_sdb(), qx_imbak())) {
        msgbox(QStringLiteral("备份数据库失败！"), kHint);
        return false;
    }
    auto undo = [&](const QString &status) {
        delay(500);
        l_status->setText(status.isEmpty() ? QStringLiteral("导入失败，正在恢复数据库") : status);
        pump();
        close_old();
        close_base();
        if (file_copy(qx_imbak(), qx_sdb()))
            msgbox(QStringLiteral("导入失败"), kHint);
        else
            msgbox(QStringLiteral("数据库自动恢复失败，请关闭软件后复制qx.sdb.imbak文件为qx.sdb文件！"), kHint);
    };
    QString error;
    if (!sql::open(old_connection(), work.fileName(), &error)) {
        msgbox(QStringLiteral("所选文件类型错误！"), kHint);
        undo(QString());
        return false;
    }
    l_status->setText(QStringLiteral("正在导入"));
    pump();
    error.clear();
    if (!db_upgrade(sql::db(old_connection()), error)) {
        undo(error);
        return false;
    }
    close_old();
    if (!file_copy(work.fileName(), qx_sdb())) {
        msgbox(QStringLiteral("文件复制失败！"), kHint);
        undo(QString());
        return false;
    }
    l_status->setText(QStringLiteral("导入完成。"));
    after_change();
    msgbox(QStringLiteral("导入完成！"), kHint);
    return true;
}

// ---- Import of a version-2 configuration ----------------------------------------------------

void Tfrm_manadb::btn_importqx2Click()
{
    import_old(this, QStringLiteral("Access 数据库 (*.mdb);;所有文件 (*)"),
               [this](const QString &file) { importqx2(file); });
}

bool Tfrm_manadb::importqx2(const QString &file)
{
    std::unique_ptr<TableReader> old = access_open(file);
    if (!old) {
        msgbox(QStringLiteral("无法打开数据库文件！"), kHint);
        return false;
    }
    return importqx2_from(*old);
}

bool Tfrm_manadb::importqx2_from(TableReader &old)
{
    close_base();
    struct Reopen {
        ~Reopen()
        {
            if (!sql::db(TDM::base_connection()).isOpen())
                db_openbase();
        }
    } reopen;
    QString softver;
    {
        QStringList cols;
        QList<QVariantList> rows;
        if (!old.columns(QStringLiteral("base"), cols) || !old.rows(QStringLiteral("base"), cols, rows)) {
            msgbox(QStringLiteral("无效的数据库文件！"), kHint);
            return false;
        }
        const int v = index_of(cols, QStringLiteral("softver"));
        if (!rows.isEmpty() && v >= 0)
            softver = var_text(rows.first().value(v)).trimmed();
    }
    if (softver.isEmpty()) {
        msgbox(QStringLiteral("无效的数据库文件！"), kHint);
        return false;
    }
    if (ver_compare(softver, QStringLiteral("2.6")) < 0) {
        msgbox(QStringLiteral("QX2数据库版本过低，请先升级到QX2最新版！"), kHint);
        return false;
    }

    status_panel(true);
    struct Panel {
        Tfrm_manadb *w;
        ~Panel() { w->status_panel(false); }
    } panel{this};
    l_title->setText(QStringLiteral("导入Wordharvest v") + softver + QStringLiteral("配置数据"));
    l_status->setText(QStringLiteral("正在备份数据库"));
    pump();
    if (!file_copy(qx_sdb(), qx_imbak())) {
        msgbox(QStringLiteral("备份数据库失败！"), kHint);
        return false;
    }
    db_openbase();
    // The settings and the five tables go in as one transaction, each step in its own
    // savepoint: a program stopped halfway leaves the configuration as it was, never half
    // imported.
    QSqlDatabase d = sql::db(TDM::base_connection());
    if (!d.transaction()) {
        msgbox(QStringLiteral("无效的QX2数据库文件！"), kHint);
        return false;
    }
    bool ok = true;
    try {
        if (!base_copy(old)) {
            d.rollback();
            return false;
        }
        for (int i = 0; i < int(std::size(kQx2Tables)) && ok; ++i)
            ok = table_copy(old, i);
        if (ok && !d.commit())
            ok = false;
    } catch (...) {
        // Whatever stops the import halfway (the old file's reader running out of memory, say)
        // ends it as a failed table does: the transaction must not stay open under the program.
        ok = false;
    }
    if (!ok)
        d.rollback();
    if (ok) {
        l_status->setText(QStringLiteral("导入完成。"));
        after_change();
        msgbox(QStringLiteral("导入完成！"), kHint);
        return true;
    }
    delay(500);
    l_status->setText(QStringLiteral("导入失败，正在恢复数据库"));
    pump();
    close_base();
    if (file_copy(qx_imbak(), qx_sdb()))
        msgbox(QStringLiteral("导入失败"), kHint);
    else
        msgbox(QStringLiteral("导入失败，数据库自动恢复异常，请关闭软件后复制qx.sdb.imbak文件为qx.sdb文件！"), kHint);
    return false;
}

// The settings row: every old column the new table also has, but the id and the versions.
bool Tfrm_manadb::base_copy(TableReader &old)
{
    QSqlDatabase d = sql::db(TDM::base_connection());
    l_status->setText(QStringLiteral("正在导入base表"));
    pump();
    const QStringList newcols = sql::columns(d, QStringLiteral("base"));
    QStringList oldcols;
    QList<QVariantList> rows;
    bool ok = !newcols.isEmpty() && old.columns(QStringLiteral("base"), oldcols) &&
              old.rows(QStringLiteral("base"), oldcols, rows) && !rows.isEmpty();
    if (!ok || !savepoint(d, QStringLiteral("base"))) {
        msgbox(QStringLiteral("无效的QX2数据库文件！"), kHint);
        return false;
    }
    QStringList sets{QStringLiteral("id=1")};
    sql::Params params;
    for (int i = 0; i < oldcols.size(); ++i) {
        const QString lower = oldcols[i].toLower();
        if (lower == QLatin1String("id") || lower == QLatin1String("softver") || lower == QLatin1String("productver"))
            continue;
        const int n = index_of(newcols, lower);
        // The statement names the column as the schema spells it, never as the old file does.
        const QString name = n < 0 ? QString() : newcols[n].toLower();
        if (name.isEmpty() || params.contains(QLatin1Char(':') + name))
            continue;
        sets << name + QStringLiteral("=:") + name;
        params.insert(QLatin1Char(':') + name, rows.first().value(i));
    }
    QString error;
    ok = sql::exec(d, QStringLiteral("UPDATE base SET ") + sets.join(QLatin1Char(',')), params, &error) &&
         release(d, QStringLiteral("base"));
    if (!ok) {
        rollback_to(d, QStringLiteral("base"));
        l_status->setText(QStringLiteral("base表导入失败"));
        msgbox(QStringLiteral("配置导入失败，请检查数据库文件！"), kHint);
        return false;
    }
    l_status->setText(QStringLiteral("base表导入完成"));
    pump();
    return true;
}

bool Tfrm_manadb::table_copy(TableReader &old, int which)
{
    const Qx2Table &t = kQx2Tables[which];
    const QString table = QLatin1String(t.name);
    QSqlDatabase d = sql::db(TDM::base_connection());
    l_status->setText(QString::fromUtf8(t.start));
    pump();
    auto fail = [&](bool message) {
        if (message)
            msgbox(QString::fromUtf8(t.message), kHint);
        l_status->setText(QString::fromUtf8(t.failed));
        return false;
    };

    const QStringList newcols = sql::columns(d, table);
    QStringList oldcols;
    if (newcols.isEmpty() || !old.columns(table, oldcols) || oldcols.isEmpty())
        return fail(true);

    // What the migrations write instead of the old values.
    QStringList extra;
    if (table == QLatin1String("plan"))
        extra = {QStringLiteral("configs"), QStringLiteral("logs")};
    else if (table == QLatin1String("rule_c"))
        extra = {QStringLiteral("configs")};
    else if (table == QLatin1String("rule_post"))
        extra = {QStringLiteral("configs"), QStringLiteral("translang")};
    QStringList skip = extra;
    if (table == QLatin1String("glist"))
        skip << QStringLiteral("g_id");
    if (table == QLatin1String("rule_post"))
        skip << QStringLiteral("ymupdir");

    // Named as the schema spells them, never as the old file does.
    const int first = index_of(newcols, oldcols.first());
    if (first < 0)
        return fail(true);
    QStringList cols{newcols[first].toLower()};
    for (int i = 1; i < oldcols.size(); ++i) {
        const int n = index_of(newcols, oldcols[i]);
        const QString name = n < 0 ? QString() : newcols[n].toLower();
        if (!name.isEmpty() && !skip.contains(name) && !cols.contains(name))
            cols << name;
    }
    QList<QVariantList> rows;
    if (!old.rows(table, oldcols, rows))
        return fail(true);

    if (!savepoint(d, table))
        return fail(true);
    QString error;
    if (!sql::exec(d, QStringLiteral("delete from ") + table, {}, &error)) {
        rollback_to(d, table);
        return fail(true);
    }
    QStringList names = cols + extra;
    QStringList params;
    for (const QString &n : names)
        params << QLatin1Char(':') + n;
    const QString insert = QStringLiteral("insert into %1 (%2) values(%3)")
                               .arg(table, names.join(QLatin1Char(',')), params.join(QLatin1Char(',')));
    auto oldint = [&](const QVariantList &row, const char *name) {
        const int i = index_of(oldcols, QLatin1String(name));
        return i < 0 ? 0 : var_int(row.value(i));
    };
    QSqlQuery q(d);
    bool ok = q.prepare(insert);
    int n = 0;
    for (const QVariantList &row : std::as_const(rows)) {
        if (!ok)
            break;
        l_status->setText(QString::fromUtf8(t.row) + QString::number(++n) + QStringLiteral("条记录处理中"));
        pump();
        sql::Params values;
        for (const QString &c : std::as_const(cols))
            values.insert(QLatin1Char(':') + c, row.value(index_of(oldcols, c)));
        if (table == QLatin1String("plan")) {
            if (values.contains(QStringLiteral(":ymdir")))
                values[QStringLiteral(":ymdir")] = 0;
            values[QStringLiteral(":configs")] = dated_configs(oldint(row, "ymdir"), QLatin1Char('\\'));
            values[QStringLiteral(":logs")] = QString();
        } else if (table == QLatin1String("rule_c")) {
            if (values.contains(QStringLiteral(":charset")))
                values[QStringLiteral(":charset")] = charset_of(oldint(row, "charset"));
            values[QStringLiteral(":configs")] = QString();
        } else if (table == QLatin1String("rule_post")) {
            const int codepage = oldint(row, "codepage");
            if (values.contains(QStringLiteral(":codepage")))
                values[QStringLiteral(":codepage")] = codepage_of(codepage);
            int mod = 0;
            QString lang;
            translation_of(codepage, oldint(row, "transmod"), oldint(row, "translang"), mod, lang);
            if (values.contains(QStringLiteral(":transmod")))
                values[QStringLiteral(":transmod")] = mod;
            values[QStringLiteral(":translang")] = lang;
            values[QStringLiteral(":configs")] = dated_configs(oldint(row, "ymupdir"), QLatin1Char('/'));
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            q.bindValue(it.key(), it.value());
        ok = q.exec();
    }
    q = QSqlQuery();
    if (!ok || !release(d, table)) {
        rollback_to(d, table);
        return fail(false);
    }
    l_status->setText(QString::fromUtf8(t.done));
    pump();
    return true;
}

// ---- Opening from the main menu -------------------------------------------------------------

static void manadb_show(const QString &atype)
{
    if (!frm_manadb) {
        frm_manadb = new Tfrm_manadb(nullptr);
        frm_manadb->setAttribute(Qt::WA_DeleteOnClose);
    }
    frm_manadb->init(atype);
    frm_manadb->exec();
}

void manadb_register()
{
    TFrm_work::register_window(QStringLiteral("N18"), [] { manadb_show(QStringLiteral("import")); },
                               TFrm_work::Guard::Full);
    TFrm_work::register_window(QStringLiteral("N19"), [] { manadb_show(QStringLiteral("backup")); },
                               TFrm_work::Guard::Full);
}
