// Calls a function once, when the watched window first becomes the active
// window. Later activations (a message box closing, coming back from another
// application) do not call it again.
#pragma once

#include <functional>

#include <QObject>

namespace talonar::ui {

class FirstActivation : public QObject {
public:
    FirstActivation(QWidget *window, std::function<void()> onFirst);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> onFirst_;
    bool happened_ = false;
};

}  // namespace talonar::ui
