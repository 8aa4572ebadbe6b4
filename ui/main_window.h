// The application's main window: closing it ends the message loop, whatever
// kind of frame it has (a tool-window frame does not count as a last window
// for Qt).
#pragma once

class QWidget;

namespace talonar::ui {

void MakeMainWindow(QWidget *window);

}  // namespace talonar::ui
