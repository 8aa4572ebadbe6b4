// A terminate request from the system (logout, shutdown, kill) closes the
// window the way the operator would, so the program ends normally. One
// implementation file per platform.
#pragma once

class TForm1;

namespace talonar::app {

void CloseOnTerminate(TForm1 *window);

}  // namespace talonar::app
