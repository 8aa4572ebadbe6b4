#include "ui/main_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace talonar::ui {

namespace {

class CloseEndsLoop : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Close) {
            // After the window has handled the close; a refused close keeps it.
            QMetaObject::invokeMethod(
                this,
                [window = static_cast<QWidget *>(watched)] {
                    if (!window->isVisible()) QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void MakeMainWindow(QWidget *window) { window->installEventFilter(new CloseEndsLoop(window)); }

}  // namespace talonar::ui
