#pragma once
#include <QDialog>
#include <QSqlDatabase>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;
class TableReader;

// "配置管理": backs up the configuration database qx.sdb, restores a backup, replaces it by a
// configuration database of this generation (upgrading it) or fills it from a version-2
// (Access) configuration.  Every change of qx.sdb is preceded by the safety copy
// qx.sdb.imbak and undone from it when the change fails.
class Tfrm_manadb : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_manadb(QWidget *parent = nullptr);
    ~Tfrm_manadb() override;

    // "import" shows the import panel, "backup" the backup panel; anything else changes nothing.
    void init(const QString &atype);

    QWidget *pan_import = nullptr;
    QPushButton *btn_importqx3 = nullptr;
    QPushButton *btn_importqx2 = nullptr;
    QWidget *pan_backup = nullptr;
    QPushButton *btn_restore = nullptr;
    QPushButton *btn_backup = nullptr;
    QWidget *Pan_status = nullptr;
    QLabel *l_title = nullptr;
    QLabel *l_status = nullptr;
    QPushButton *btn_close = nullptr;

    // The buttons ask for a file (and, for the imports, a confirmation), then run these.
    bool backup(const QString &file);
    bool restore(const QString &file);
    bool importqx3(const QString &file);
    bool importqx2(const QString &file);
    // The version-2 import from an opened old database.
    bool importqx2_from(TableReader &old);

    // Closing is refused while an import runs (its status panel shows).
    void done(int r) override;

    // The window's own connection on the file being imported or restored.
    static QString old_connection() { return QStringLiteral("fconnold"); }

private:
    void btn_backupClick();
    void btn_restoreClick();
    void btn_importqx3Click();
    void btn_importqx2Click();
    void status_panel(bool shown);
    void after_change();
    bool refuse_live(const QString &file);
    bool base_copy(TableReader &old);
    bool table_copy(TableReader &old, int which);

    bool m_importing = false;
};

extern Tfrm_manadb *frm_manadb;

// Registers the two menu openers ("N18" import, "N19" backup) with the main window.
void manadb_register();
