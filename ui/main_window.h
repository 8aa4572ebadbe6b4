// The application's main window: closing it ends the message loop, and
// nothing else does (a message box or any other window closing never ends
// the program). Message boxes are owned by it, so a window manager keeps
// them above the form and centred on it.
#pragma once

class QWidget;

namespace talonar::ui {

void MakeMainWindow(QWidget *window);

// The window made main, or null (none yet, or it is gone).
QWidget *MainWindow();

}  // namespace talonar::ui
