#pragma once
// Installs the window form of the one message routine.
void install_widget_msgbox();
