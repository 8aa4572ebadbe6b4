/*
 * Keeps wait cursors on the application's override cursor stack, one for each living BusyCursor.
 */
#include "busy_cursor.h"

#include <QApplication>
#include <QCursor>

namespace talonar::ui {

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

BusyCursor::Lift::Lift() {
    // Empties the whole stack and counts, so the destructor pushes back as many.
    while (QApplication::overrideCursor() != nullptr) {
        QApplication::restoreOverrideCursor();
        ++lifted_;
    }
}

BusyCursor::Lift::~Lift() {
    for (int i = 0; i < lifted_; ++i) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

}  // namespace talonar::ui
