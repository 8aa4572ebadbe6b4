// talonar: recovers a receipt left open on the fiscal registrar.
#include <csignal>
#include <iostream>

#include <QApplication>
#include <QTimer>

#include "info_options.h"
#include "terminate.h"
#include "Unit1.h"
#include "main_window.h"
#include "message_box.h"

int main(int argc, char **argv) {
    if (auto code = talonar::app::AnswerInfoOption(argc, argv, std::cout)) return *code;
    // A trace FIFO whose reader went away fails the write (told once)
    // instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talonar"));
    try {
        TForm1 form;
        talonar::ui::MakeMainWindow(&form);
        talonar::app::CloseOnTerminate(&form);
        form.show();
        // Once the loop runs, so that a box about the trace file has its window.
        QTimer::singleShot(0, &form, [&form] { form.StartTrace(); });
        QApplication::exec();
    } catch (const std::exception &error) {
        talonar::ui::ShowException(error);
    }
    return 0;
}
