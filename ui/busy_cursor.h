// Wait cursor while a command blocks the window. A message box shown in the
// meantime lifts it, so the operator sees a normal pointer on the box.
#pragma once

namespace talonar::ui {

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

    // Lifts every wait cursor for the life of this object.
    class Lift {
    public:
        Lift();
        ~Lift();
        Lift(const Lift &) = delete;
        Lift &operator=(const Lift &) = delete;

    private:
        int lifted_ = 0;
    };
};

}  // namespace talonar::ui
