#include "ui/busy_cursor.h"

#include <QApplication>
#include <QCursor>

namespace talonar::ui {

namespace {
int gBusyDepth = 0;
}  // namespace

BusyCursor::BusyCursor() {
    ++gBusyDepth;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    --gBusyDepth;
    QApplication::restoreOverrideCursor();
}

bool BusyCursor::active() { return gBusyDepth > 0; }

BusyCursor::Lift::Lift() {
    while (QApplication::overrideCursor() != nullptr) {
        QApplication::restoreOverrideCursor();
        ++lifted_;
    }
}

BusyCursor::Lift::~Lift() {
    for (int i = 0; i < lifted_; ++i) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

}  // namespace talonar::ui
