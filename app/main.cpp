// talonar: recovers a receipt left open on the fiscal registrar.
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "app/info_options.h"
#include "ui/Unit1.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/protocol_trace.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// A terminate request (logout, shutdown, kill) closes the window the way the
// operator would, so the program ends normally.
void CloseOnTerminate(QWidget *window) {
    if (::pipe(gSignalPipe) != 0) return;
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &byte, 1);
        window->close();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
    if (auto code = talonar::app::AnswerInfoOption(argc, argv, std::cout)) return *code;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talonar"));
    try {
        TForm1 form;
        talonar::ui::MakeMainWindow(&form);
        CloseOnTerminate(&form);
        form.show();
        // Once the loop runs, so that a box about the trace file has its window.
        QTimer::singleShot(0, &form, [] { talonar::ui::StartTraceFromEnvironment(); });
        QApplication::exec();
    } catch (const std::exception &error) {
        talonar::ui::ShowException(error);
    }
    return 0;
}
