#include "ui/message_box.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>

#include "ui/busy_cursor.h"

namespace talonar::ui {

namespace {

MessageBoxHook &Hook() {
    static MessageBoxHook hook;
    return hook;
}

int gBusyDepth = 0;

void Show(BoxKind kind, const QString &text) {
    const BoxRequest request{kind, QCoreApplication::applicationName(), text};
    if (Hook()) {
        Hook()(request);
        return;
    }
    BusyCursor::Lift lift;
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    request.caption, request.text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void ShowMessage(const QString &text) { Show(BoxKind::Plain, text); }

void ShowException(const std::exception &error) {
    Show(BoxKind::Error, QString::fromUtf8(error.what()));
}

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
