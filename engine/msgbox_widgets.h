#pragma once
// Installs the window form of the one message routine.
class QWidget;

// The window a message box belongs to and is centred over.
QWidget *msgowner();
void install_widget_msgbox();

// The toolkit's own texts (file dialogs, standard buttons, context menus) and its dates in
// Chinese, whatever the system's language: the program speaks Chinese throughout.
void install_translations();
