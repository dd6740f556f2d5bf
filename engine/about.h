#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The about box: product name and version.  Made on demand, shown modally, freed when it closes.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *owner = nullptr);
    ~TAboutBox() override;

    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QPushButton *OKButton = nullptr;
};

extern TAboutBox *AboutBox;

// "关于 QX": makes the box when there is none and shows it modally.
void QX2Click();
// Registers the command with the main window.
void about_register();
