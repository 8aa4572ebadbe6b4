// talonar-sim: a registrar on a pseudo-terminal, for trying the utility and
// the link without the hardware.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/amount_text.h"
#include "core/journal_file.h"
#include "core/ports_simulator.h"
#include "sim/command_line.h"
#include "sim/registrar.h"
#include "sim/simulator.h"
#include "talonar/version.h"

using namespace talonar::sim;
namespace core = talonar::core;

namespace {

// The handler does nothing but set this flag, which is all it can portably do. It is never
// cleared, so main's wait loop ends at the first signal and a second one changes nothing.
volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

// The device named where the window's port list looks, while the simulator
// serves.
class Publication {
public:
    // A failure is only a warning: folder_ is emptied, the simulator serves on, and the destructor
    // then has nothing to withdraw.
    explicit Publication(const std::string &device) {
        int code = 0;
        folder_ = core::journal_file::Folder(&code);
        if (!folder_.empty() && core::simulator_port::Publish(folder_, device, &code)) return;
        folder_.clear();
        std::cerr << "talonar-sim: окно не найдёт имитатор в списке портов: " << core::journal_file::ErrorText(code)
                  << std::endl;
    }
    ~Publication() {
        if (!folder_.empty()) core::simulator_port::Withdraw(folder_);
    }
    // A copy would withdraw the device in its own destructor while the first object still stands
    // for it.
    Publication(const Publication &) = delete;
    Publication &operator=(const Publication &) = delete;

private:
    std::string folder_;
};

}  // namespace

int main(int argc, char **argv) {
    CommandLine line;
    try {
        line = ParseCommandLine({argv + 1, argv + argc});
    } catch (const UsageError &e) {
        std::cerr << "talonar-sim: " << e.what() << "\n(см. talonar-sim --help)\n";
        // Exit status 2 means a bad command line, 1 a failure while setting up or serving, 0 help,
        // version or a stop by signal.
        return 2;
    }
    if (line.then == CommandLine::Then::Help) {
        std::cout << HelpText();
        return 0;
    }
    if (line.then == CommandLine::Then::Version) {
        std::cout << "talonar-sim " TALONAR_VERSION "\n";
        return 0;
    }
    const Options &options = line.options;

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // Block them so only the wait below sees them, not the serving thread.
    sigset_t block, old;
    ::sigemptyset(&block);
    ::sigaddset(&block, SIGINT);
    ::sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);

    try {
        // Built after the mask is set, because the thread its constructor starts inherits that
        // mask. A signal that comes between the test of gStop and sigsuspend stays pending until
        // the old mask is back, so it is not missed.
        Simulator sim(options);
        // Order matters: the first matching rule is taken, so one for every command hides those
        // behind it until it is spent.
        for (const auto &f : line.faults) sim.addFault(f);
        if (!line.quiet) sim.setLogger([](const std::string &text) { std::cerr << text << std::endl; });

        // Named for the port list before anyone is told the device.
        const Publication publication(sim.devicePath());
        // While serving, standard output carries just these two lines and the rest goes to
        // standard error, so a script can read the device from the first line. The endl flushes
        // them through a pipe at once.
        std::cout << sim.devicePath() << "\n"
                  << "export TALONAR_COM1=" << sim.devicePath() << std::endl;
        // Written aside and renamed, so whoever waits for the file never reads half a path. The
        // stream is closed before it is tested, because a failed flush may show only then.
        if (!line.pathFile.empty()) {
            const std::string tmp = line.pathFile + ".tmp";
            std::ofstream out(tmp);
            out << sim.devicePath() << "\n";
            out.close();
            if (!out || std::rename(tmp.c_str(), line.pathFile.c_str()) != 0) {
                std::cerr << "talonar-sim: не удалось записать " << line.pathFile << ": " << std::strerror(errno)
                          << "\n";
                // Leaving the block destroys publication before sim, so the port list loses the
                // device before the line closes.
                return 1;
            }
        }
        if (!line.quiet)
            std::cerr << "talonar-sim: регистратор на " << sim.devicePath() << ", " << options.onlySpeed
                      << " бод, чек " << ReceiptName(options.receipt) << ", накоплено "
                      << core::KopecksText(options.accumulated) << ", оплачено " << core::KopecksText(options.paid)
                      << (options.closeOnFullPayment ? ", закрывается при полной оплате" : "") << std::endl;
        while (!gStop) ::sigsuspend(&old);
    } catch (const std::exception &e) {
        std::cerr << "talonar-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
