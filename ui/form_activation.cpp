/*
 * Filters the window's events and runs the function from inside the first activation event.
 */
#include "form_activation.h"

#include <QEvent>
#include <QWidget>

namespace talonar::ui {

FirstActivation::FirstActivation(QWidget *window, std::function<void()> onFirst)
    : QObject(window), onFirst_(std::move(onFirst)) {
    window->installEventFilter(this);
}

bool FirstActivation::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::WindowActivate && !happened_) {
        // Set before the call, since a box opened there can activate the window again.
        happened_ = true;
        onFirst_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace talonar::ui
