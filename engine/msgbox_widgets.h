#pragma once
// Installs the window form of the one message routine.
class QWidget;

// The window a message box belongs to and is centred over.
QWidget *msgowner();
void install_widget_msgbox();
