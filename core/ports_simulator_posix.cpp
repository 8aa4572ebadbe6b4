/*
 * Makes a simulator's device known to other processes through a small file that holds a process id
 * and a device path. Publish writes the file, Published accepts it only while that process exists
 * and the path is a character device, and Withdraw removes it. A file left behind by a process
 * that ended is therefore ignored.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "core/journal_file.h"
#include "core/ports_simulator.h"

namespace talonar::core::simulator_port {
namespace {

constexpr char kFileName[] = "simulator";
constexpr char kDevicePrefix[] = "/dev/";

std::string FileIn(const std::string &folder) { return folder + "/" + kFileName; }

struct Named {
    pid_t pid = 0;
    std::string device;
};

// The file's process id and device; none when it is missing or not such.
std::optional<Named> Read(const std::string &folder) {
    std::istringstream in(journal_file::ReadWhole(FileIn(folder)));
    Named named;
    // Zero and negative ids are refused because kill would take them for process groups.
    if (!(in >> named.pid) || named.pid <= 0 || !(in >> named.device) || named.device.empty()) return std::nullopt;
    return named;
}

// Signal 0 sends nothing and only checks the process. EPERM means it exists but belongs to another
// user.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

bool Publish(const std::string &folder, const std::string &device, int *systemCode) {
    // Renamed into place: a reader never sees half a file.
    const std::string file = FileIn(folder);
    // The process id in the name keeps two publishers from writing the same partial file.
    const std::string part = file + "." + std::to_string(::getpid());
    std::FILE *out = std::fopen(part.c_str(), "w");
    if (out == nullptr) {
        *systemCode = errno;
        return false;
    }
    const bool written = std::fprintf(out, "%ld\n%s\n", static_cast<long>(::getpid()), device.c_str()) > 0;
    // Kept because fclose may overwrite errno.
    const int writeError = errno;
    // Closing comes first in the condition, so the file is closed even after a failed write.
    // Buffered data may also fail only here.
    if (std::fclose(out) != 0 || !written) {
        *systemCode = written ? errno : writeError;
        std::remove(part.c_str());
        return false;
    }
    if (!journal_file::Replace(part, file)) {
        *systemCode = errno;
        std::remove(part.c_str());
        return false;
    }
    return true;
}

void Withdraw(const std::string &folder) {
    // The id check spares a file that another simulator has published since.
    if (const auto named = Read(folder); named && named->pid == ::getpid()) std::remove(FileIn(folder).c_str());
}

std::optional<SerialDevice> Published(const std::string &folder) {
    const auto named = Read(folder);
    struct stat info {};
    if (!named || !Alive(named->pid) || ::stat(named->device.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        return std::nullopt;
    std::string name = named->device;
    // "/dev/pts/5" becomes "pts/5"; sizeof counts the terminating zero, hence the 1 taken off.
    if (name.rfind(kDevicePrefix, 0) == 0) name.erase(0, sizeof kDevicePrefix - 1);
    return SerialDevice{named->device, name, kDescription};
}

}  // namespace talonar::core::simulator_port
