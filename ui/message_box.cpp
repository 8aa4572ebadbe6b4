/*
 * Turns each message into a request that goes either to the installed hook or to a modal
 * QMessageBox.
 */
#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "busy_cursor.h"
#include "main_window.h"

namespace talonar::ui {

namespace {

// Built at first use, so it exists however early a hook is set.
MessageBoxHook &Hook() {
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

void ShowBox(BoxKind kind, const QString &text) {
    const BoxRequest request{kind, QCoreApplication::applicationName(), text};
    if (Hook()) {
        Hook()(request);
        return;
    }
    // Lives until exec returns, so the wait cursors come back only after the box is closed; a
    // hooked request leaves them alone.
    BusyCursor::Lift lift;
    // Owned by the main window: kept above it and centred on it.
    const QMessageBox::Icon icon = kind == BoxKind::Error     ? QMessageBox::Critical
                                   : kind == BoxKind::Warning ? QMessageBox::Warning
                                                              : QMessageBox::NoIcon;
    QMessageBox box(icon, request.caption, request.text, QMessageBox::Ok, MainWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void ShowException(const std::exception &error) {
    ShowBox(BoxKind::Error, QString::fromUtf8(error.what()));
}

}  // namespace talonar::ui
