// A terminate request from the system (logout, shutdown, kill) closes the
// window the way the operator would, so the program ends normally. One
// implementation file per platform.
#pragma once

class QWidget;

namespace talonar::app {

void CloseOnTerminate(QWidget *window);

}  // namespace talonar::app
