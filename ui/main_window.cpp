#include "main_window.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace talonar::ui {

namespace {

QPointer<QWidget> gMainWindow;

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

void MakeMainWindow(QWidget *window) {
    gMainWindow = window;
    // Qt's own rule would end the loop when the last counted window closes,
    // and which windows count depends on their kind: a box left as the only
    // counted window would end the program when the operator presses OK.
    QApplication::setQuitOnLastWindowClosed(false);
    window->installEventFilter(new CloseEndsLoop(window));
}

QWidget *MainWindow() { return gMainWindow.data(); }

}  // namespace talonar::ui
