/*
 * Plays a registrar on the master side of a pseudo-terminal, with one background thread that reads
 * requests and sends their answers. Bytes read go through the parser to handle(), which keeps the
 * request, picks a fault, runs the receipt model and queues the output; pump() sends each queued
 * piece when it is due. The public methods run on the caller's thread and share model, faults,
 * overrides and kept requests with it under one mutex. An eventfd wakes the thread at once for a
 * stop or a vanish. The thread starts last in the constructor and is joined before the destructor
 * closes anything.
 */
#include "sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "sim/frames.h"
#include "sim/registrar.h"

namespace talonar::sim {

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// A frame left half-way is forgotten after this much silence, so a cut-off
// request cannot swallow the next one as its data.
constexpr Ms kFrameGap{1000};
// Longest a write waits for room in the line before the bytes are dropped
// (nobody reading the slave).
constexpr Ms kWriteLimit{1000};

// Keeps a log entry on one line of plain ASCII. The backslash is escaped too, so an escape can't
// be confused with the same text in the data. The loop variable is unsigned so that 0xE9 prints as
// \xE9 and is not sign-extended.
std::string Printable(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Baud rate of a termios speed code; 0 for a rate outside the link's list.
std::uint32_t BaudOf(speed_t code) {
    // The B constants are codes and need not equal the rates. The 0 for an unlisted rate never
    // equals a set onlySpeed, so such a line counts as not understood.
    switch (code) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

// What output looks like to a receiver at the wrong rate: stray frame
// bytes, then the bytes mangled (a stream's filler only mangled).
void Garble(Output &out) {
    std::vector<std::uint8_t> bytes;
    if (out.stream) {
        // pump() would send a plain 0x55 for an empty stream, so the default is filled in here to
        // be mangled as well: 0x55 becomes 0xF0.
        if (out.bytes.empty()) out.bytes = {0x55};
    } else {
        // A lone NAK, 0x15, thus goes out as 01 E6 03 B0.
        bytes = {0x01, 0xE6, 0x03};
    }
    for (std::uint8_t b : out.bytes) bytes.push_back(static_cast<std::uint8_t>(b ^ 0xA5));
    out.bytes = std::move(bytes);
}

std::string Hex(const std::vector<std::uint8_t> &bytes) {
    std::string hex;
    for (auto b : bytes) {
        char buf[4];
        std::snprintf(buf, sizeof buf, " %02X", b);
        hex += buf;
    }
    return hex;
}

// What the log tells of an answer: its data text and status bytes.
std::string AnswerLog(const Answer &answer) {
    // The text takes 25 characters and its terminator, so it fits.
    char st[40];
    const auto &b = answer.status;
    std::snprintf(st, sizeof st, " status %02X %02X %02X %02X %02X %02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return " -> \"" + Printable(answer.data) + "\"" + st;
}

std::string FaultLog(const FaultRule &fault) {
    std::string log = std::string(" [") + RowOf(fault.kind).name;
    if (fault.kind == FaultKind::Keyed) log += " " + std::to_string(fault.amount);
    return log + "]";
}

// Does nothing without a file. One line per call, such as "reply 15" for a NAK, flushed at once so
// that the record can be followed while the simulator runs.
void RecordBytes(std::FILE *file, const char *what, const std::uint8_t *bytes, std::size_t n) {
    if (file == nullptr || n == 0) return;
    std::fputs(what, file);
    for (std::size_t i = 0; i < n; ++i) std::fprintf(file, " %02X", bytes[i]);
    std::fputc('\n', file);
    std::fflush(file);
}

// Forks the process that holds `path` as the controlling terminal of its own
// session. It lives until it is stopped, or until `*lifeline` (returned)
// reads end of file because this process has ended. Returns its pid, or -1
// with errno set.
pid_t StartTerminalHolder(const char *path, int *lifeline) {
    // The pair serves both ways: the child sends one byte to say whether it got the terminal, then
    // reads until the parent's end closes.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        // close() may overwrite the errno the caller is to see.
        const int e = errno;
        ::close(sv[0]);
        ::close(sv[1]);
        errno = e;
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here: the parent may have threads.
        // Nothing of the parent's is kept open, the line's master least of
        // all (the simulator closes it to make the device vanish).
        const int keep = sv[1];
        ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
        ::close_range(static_cast<unsigned>(keep) + 1, ~0u, 0);
        // Keeping the parent's standard streams open would stop a reader of its piped output from
        // seeing end of file.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2) ::close(null);
        }
        char ok = 0;
        // Only a session leader without a controlling terminal may take one, hence setsid first.
        // O_NOCTTY leaves the taking to the ioctl, whose result decides ok. The descriptor stays
        // open for the life of the holder.
        if (::setsid() >= 0) {
            const int fd = ::open(path, O_RDWR | O_NOCTTY);
            if (fd >= 0 && ::ioctl(fd, TIOCSCTTY, 0) == 0) ok = 1;
        }
        [[maybe_unused]] auto w = ::write(keep, &ok, 1);
        char b;
        // The parent writes nothing here, so read blocks until end of file; an interrupted read is
        // tried again.
        while (ok) {
            const ssize_t n = ::read(keep, &b, 1);
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
        ::_exit(ok ? 0 : 1);
    }
    ::close(sv[1]);
    char ok = 0;
    // The child's end is closed in this process first, so a child that dies before reporting gives
    // 0 bytes here and not an endless wait.
    ssize_t n;
    do {
        n = ::read(sv[0], &ok, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1 || !ok) {
        ::close(sv[0]);
        ::waitpid(pid, nullptr, 0);
        // The child's own errno does not cross the socket, so one fixed code is reported for each
        // failure on its side.
        errno = EPERM;
        return -1;
    }
    *lifeline = sv[0];
    return pid;
}

}  // namespace

struct Simulator::Impl {
    // The master is the registrar's end, the slave our own hold on the other end, wake the
    // eventfd. A descriptor of -1 is not open, and a master of -1 is how the sending and reading
    // code knows that the line is gone.
    int master = -1;
    int slave = -1;
    int wake = -1;
    std::string path;
    pid_t holder = -1;    // holds the line as its controlling terminal
    int lifeline = -1;    // the holder lives until this is closed

    void stopHolder();

    // Mutable, so that the const getters can lock and wait.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stop = false;
    bool vanishNow = false;
    // Armed by vanish(true); the line closes at the next finished frame, good or bad.
    bool vanishAfterRequest = false;
    bool vanished = false;

    ReceiptModel model;
    // By command code: replaces the data text alone, the status bytes stay the model's.
    std::map<int, std::string> overrides;
    std::vector<FaultRule> faults;
    std::vector<Request> requests;
    std::function<void(const std::string &)> logger;
    // 0 accepts a request at whatever speed the line is set to.
    std::uint32_t onlySpeed = 0;
    std::FILE *record = nullptr;

    // Touched by the simulator's thread only.
    RequestParser parser;
    Clock::time_point lastByte{};
    // Output in sending order. frontDue belongs to the first entry alone; the delay of each later
    // one starts when the one before it is done.
    std::deque<Output> pending;
    Clock::time_point frontDue{};
    Clock::time_point streamEnd{};
    bool streamStarted = false;
    std::size_t streamIndex = 0;

    std::thread thread;

    void run();
    void closeLine();                                     // mutex held
    void writeLine(const std::vector<std::uint8_t> &b);   // mutex held
    void queue(Output out);
    // Each request in turn, mutex held: kept and recorded, the fault that
    // applies taken, the command run, its answer queued; gives the log line.
    std::string handle(Request request);
    void keep(const Request &request);
    std::optional<FaultRule> takeFault(int command);
    std::uint32_t lineSpeed() const;
    Answer execute(const Request &request, bool takesEffect);
    void pump();
    void signal();
};

void Simulator::Impl::stopHolder() {
    // Both the constructor's failure path and the destructor call this, so it must do nothing when
    // there is no holder.
    if (holder < 0) return;
    // A child forked meanwhile may share the lifeline: stop the holder outright.
    ::kill(holder, SIGTERM);
    ::close(lifeline);
    ::waitpid(holder, nullptr, 0);
    holder = -1;
    lifeline = -1;
}

void Simulator::Impl::signal() {
    // An eventfd takes an eight-byte count. Callers set their flag under the mutex before they
    // signal, so the woken thread finds it.
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
}

void Simulator::Impl::closeLine() {
    // Setting master to -1 ends the loops in pump() and writeLine() and stops run() from feeding
    // the rest of its buffer. The notify releases a caller waiting in vanish().
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    master = slave = -1;
    vanished = true;
    pending.clear();
    parser.reset();
    changed.notify_all();
}

void Simulator::Impl::writeLine(const std::vector<std::uint8_t> &bytes) {
    std::size_t done = 0;
    // One limit for the whole call, not for each write. The mutex is held meanwhile, so other
    // callers may wait as long.
    auto limit = Clock::now() + kWriteLimit;
    while (master >= 0 && done < bytes.size()) {
        ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // Records what the line accepted, piece by piece: ten bytes taken as six and four give
            // two reply lines.
            RecordBytes(record, "reply", bytes.data() + done, static_cast<std::size_t>(n));
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        if (Clock::now() >= limit || stop) return;
        pollfd p{master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}

void Simulator::Impl::queue(Output out) {
    // With nothing pending the delay runs from now. Otherwise pump() sets the time once this piece
    // reaches the front, so a delay of 200 behind a stream starts when the stream ends.
    if (pending.empty()) {
        frontDue = Clock::now() + out.delay;
        streamStarted = false;
    }
    pending.push_back(std::move(out));
}

// Sends whatever output is due; called with the mutex held.
void Simulator::Impl::pump() {
    while (!pending.empty() && master >= 0) {
        auto now = Clock::now();
        if (now < frontDue) return;
        Output &out = pending.front();
        if (out.stream) {
            if (!streamStarted) {
                streamStarted = true;
                streamIndex = 0;
                streamEnd = now + out.duration;
            }
            // One byte a round, then back to run() so that the mutex is released and requests are
            // still read. Bytes are at least 1 ms apart, so a duration of 20 sends at most 20,
            // cycling through out.bytes.
            if (now < streamEnd) {
                std::uint8_t b = out.bytes.empty() ? 0x55 : out.bytes[streamIndex++ % out.bytes.size()];
                writeLine({b});
                frontDue = now + Ms(1);
                return;
            }
        } else {
            writeLine(out.bytes);
            if (out.keyed != 0) KeyPayment(model, out.keyed);
        }
        pending.pop_front();
        streamStarted = false;
        // The clock is read again because the write may have taken a while; the next pause counts
        // from its end.
        if (!pending.empty()) frontDue = Clock::now() + pending.front().delay;
    }
}

// handle() calls this before it looks at the frame, so damaged requests are kept and counted too.
void Simulator::Impl::keep(const Request &request) {
    requests.push_back(request);
    changed.notify_all();
    RecordBytes(record, "request", request.raw.data(), request.raw.size());
}

// The first rule that matches, counted down (and dropped once spent).
std::optional<FaultRule> Simulator::Impl::takeFault(int command) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->times == 0 || (it->command != 0 && it->command != command)) continue;
        // A skip is used up only by a matching request, and the search goes on, so a later rule
        // may still act on it. With skip 1 and times 2 the first match passes, the second and
        // third get the fault, and the rule is gone.
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        // Copied first, since erase destroys the rule. A times of -1 is never counted down.
        FaultRule rule = *it;
        if (it->times > 0 && --it->times == 0) faults.erase(it);
        return rule;
    }
    return std::nullopt;
}

// The rate the line is set to: a pty's master sees the slave's termios.
std::uint32_t Simulator::Impl::lineSpeed() const {
    termios t{};
    return ::tcgetattr(master, &t) == 0 ? BaudOf(::cfgetospeed(&t)) : 0;
}

// The model's answer, the model itself changed only when the command takes
// effect; answer overrides applied.
Answer Simulator::Impl::execute(const Request &request, bool takesEffect) {
    // The command runs either way, so even one without effect gets a realistic answer; its changes
    // then go into the copy and are lost.
    ReceiptModel scratch = model;
    Reply reply = Execute(takesEffect ? model : scratch, request.command, request.data);
    // Applied after the command has run, so an override changes what the host reads but not what
    // the command does to the model.
    if (auto o = overrides.find(request.command); o != overrides.end()) reply.data = o->second;
    // SEQ is the third byte of the frame and is echoed as received; 0x20 stands in when the frame
    // is too short to have one.
    Answer answer{request.raw.size() > 2 ? request.raw[2] : std::uint8_t{0x20}, request.command,
                  std::move(reply.data), reply.status};
    for (auto &b : answer.status) b |= 0x80;
    return answer;
}

std::string Simulator::Impl::handle(Request request) {
    keep(request);
    std::string log = "cmd " + std::to_string(request.command) + " \"" + Printable(request.data) + "\"";
    // Checked ahead of validity, faults and the model: the request is kept, but it is not carried
    // out and gets no answer.
    if (vanishAfterRequest) {
        closeLine();
        return log + " -> vanished";
    }
    // Returns before takeFault(), so skip and times count only well-formed requests.
    if (!request.valid) {
        queue({Ms(0), {kNak}});
        return "bad frame" + Hex(request.raw) + " -> NAK";
    }
    const std::optional<FaultRule> fault = takeFault(request.command);
    const FaultRow *row = fault ? &RowOf(fault->kind) : nullptr;
    // Asked anew for each request, as the host can change the speed at any time. A pseudo-terminal
    // passes bytes unharmed at unequal rates, so the mismatch has to be played.
    const std::uint32_t baud = onlySpeed != 0 ? lineSpeed() : 0;
    const bool understood = onlySpeed == 0 || baud == onlySpeed;

    // At the wrong speed the model stays as it was, though a matching fault has been counted down
    // already.
    Answer answer = execute(request, understood && (row == nullptr || row->takesEffect));
    std::vector<Output> outputs = row ? row->render(answer, *fault) : PlainAnswer(answer);
    for (Output &out : outputs) {
        if (!understood) Garble(out);
        queue(std::move(out));
    }

    // Built after rendering, so it shows data or status that the fault has changed.
    return log + (understood ? AnswerLog(answer) : " -> garbage (line at " + std::to_string(baud) + " baud)") +
           (fault ? FaultLog(*fault) : "");
}

void Simulator::Impl::run() {
    std::uint8_t buf[256];
    for (;;) {
        // Without a wake-up the loop still comes round every 50 ms, which is what lets a
        // half-received frame be timed out.
        int timeout = 50;
        {
            std::unique_lock lock(mutex);
            if (stop) return;
            if (vanishNow) {
                vanishNow = false;
                closeLine();
            }
            pump();
            if (!pending.empty()) {
                // Rounded down to whole milliseconds: with 0.6 ms left poll returns at once and
                // the loop goes round until the piece is due. An overdue piece gives 0, never a
                // negative timeout, which would wait for ever.
                auto left = std::chrono::duration_cast<Ms>(frontDue - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<long long>(left, 0, 50));
            }
        }
        pollfd fds[2] = {{wake, POLLIN, 0}, {-1, POLLIN, 0}};
        int masterFd;
        {
            std::lock_guard lock(mutex);
            masterFd = master;
        }
        fds[1].fd = masterFd;  // only this thread closes it, so it stays valid
        // Once the line is gone only the eventfd is watched; the thread lives on until stop.
        int n = ::poll(fds, masterFd >= 0 ? 2 : 1, timeout);
        if (n < 0) {
            if (errno != EINTR) std::this_thread::sleep_for(Ms(10));
            continue;
        }
        if (fds[0].revents & POLLIN) {
            // Reading sets the counter back to zero; left set, it would make every later poll
            // return at once.
            std::uint64_t v;
            [[maybe_unused]] auto r = ::read(wake, &v, sizeof v);
        }
        if (masterFd < 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (masterFd >= 0 && parser.inFrame() && Clock::now() - lastByte > kFrameGap) parser.reset();
            continue;
        }
        ssize_t got = ::read(masterFd, buf, sizeof buf);
        if (got <= 0) continue;
        lastByte = Clock::now();
        // Log lines are collected under the mutex and handed over after it is released, so a
        // logger may call the getters without deadlock. The logger is copied because setLogger()
        // may replace it meanwhile.
        std::vector<std::string> lines;
        std::function<void(const std::string &)> logger;
        {
            std::lock_guard lock(mutex);
            // handle() may close the line in the middle of the buffer; the bytes after that
            // request are then dropped. Answers queued here go out at the pump() of the next
            // round.
            for (ssize_t i = 0; i < got && master >= 0; ++i) {
                if (auto req = parser.feed(buf[i])) lines.push_back(handle(std::move(*req)));
            }
            logger = this->logger;
        }
        if (logger)
            for (auto &l : lines) logger(l);
    }
}

Simulator::Simulator(const Options &options) : impl_(std::make_unique<Impl>()) {
    Impl &d = *impl_;
    d.model = {options.receipt, options.accumulated, options.paid, options.closeOnFullPayment};
    d.onlySpeed = options.onlySpeed;
    d.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (d.master < 0) throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
    char name[128];
    // Always throws. A constructor that throws gets no destructor call, so what is open by then is
    // closed here, with errno saved before the cleanup can change it.
    auto fail = [&](const char *what) {
        int e = errno;
        d.stopHolder();
        if (d.slave >= 0) ::close(d.slave);
        ::close(d.master);
        if (d.wake >= 0) ::close(d.wake);
        throw std::runtime_error(std::string(what) + ": " + std::strerror(e));
    };
    if (::grantpt(d.master) != 0) fail("grantpt");
    if (::unlockpt(d.master) != 0) fail("unlockpt");
    if (::ptsname_r(d.master, name, sizeof name) != 0) fail("ptsname");
    d.path = name;
    // Our own slave descriptor keeps the line alive between the link's opens
    // and makes it raw before anyone else sees a byte.
    d.slave = ::open(name, O_RDWR | O_NOCTTY);
    if (d.slave < 0) fail("open slave");
    // In the default mode the terminal would echo answers back to the registrar and take 0x03,
    // 0x04 and 0x15 as interrupt, end of file and line kill, all of which are frame bytes here.
    termios t{};
    if (::tcgetattr(d.slave, &t) != 0) fail("tcgetattr");
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(d.slave, TCSANOW, &t) != 0) fail("tcsetattr");
    // Non-blocking, so that a full line gives EAGAIN and writeLine() can keep its time limit
    // instead of hanging with the mutex held.
    int flags = ::fcntl(d.master, F_GETFL);
    if (flags < 0 || ::fcntl(d.master, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");
    d.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d.wake < 0) fail("eventfd");
    ::fcntl(d.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(d.slave, F_SETFD, FD_CLOEXEC);
    if (options.ownTerminal) {
        d.holder = StartTerminalHolder(name, &d.lifeline);
        if (d.holder < 0) fail("controlling terminal");
    }
    if (!options.recordPath.empty()) {
        // Opened for appending, so earlier recordings in the same file stay.
        d.record = std::fopen(options.recordPath.c_str(), "a");
        if (d.record == nullptr) fail(options.recordPath.c_str());
    }
    // Started last, because run() uses the descriptors, model and record set up above. The
    // reference stays good since impl_ is freed only after the join.
    d.thread = std::thread([&d] { d.run(); });
}

Simulator::~Simulator() {
    {
        // The thread must be over before the descriptors and the record are closed, as it uses
        // them without asking; after the join no lock is needed.
        std::lock_guard lock(impl_->mutex);
        impl_->stop = true;
    }
    impl_->signal();
    if (impl_->thread.joinable()) impl_->thread.join();
    // The holder goes first, so that closing the line hangs up nobody.
    impl_->stopHolder();
    if (impl_->master >= 0) ::close(impl_->master);
    if (impl_->slave >= 0) ::close(impl_->slave);
    ::close(impl_->wake);
    if (impl_->record != nullptr) std::fclose(impl_->record);
}

// Needs no lock: the path is set before the thread starts and not changed later, not even when the
// line vanishes.
const std::string &Simulator::devicePath() const { return impl_->path; }

void Simulator::setReceipt(Receipt receipt, long accumulated, long paid) {
    std::lock_guard lock(impl_->mutex);
    // The closing rule from the options is carried over; the rest is replaced at once, so no
    // command sees half of the change.
    impl_->model = {receipt, accumulated, paid, impl_->model.closeOnFullPayment};
}

Receipt Simulator::receipt() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.receipt;
}

// Each getter locks on its own, so a command may run between two calls and their values need not
// belong together.
long Simulator::accumulated() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.accumulated;
}

long Simulator::paid() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.paid;
}

void Simulator::overrideAnswer(int command, const std::string &data) {
    std::lock_guard lock(impl_->mutex);
    impl_->overrides[command] = data;
}

void Simulator::clearAnswerOverrides() {
    std::lock_guard lock(impl_->mutex);
    impl_->overrides.clear();
}

void Simulator::addFault(const FaultRule &rule) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back(rule);
}

void Simulator::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

std::vector<Request> Simulator::requests() const {
    std::lock_guard lock(impl_->mutex);
    // A copy, so the caller can go through it while new requests come in.
    return impl_->requests;
}

void Simulator::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

bool Simulator::waitForRequests(std::size_t n, int timeoutMs) const {
    std::unique_lock lock(impl_->mutex);
    // Counts all requests kept since the last clearRequests(), not just new ones. The waiter needs
    // the mutex to return, so by then the request has been handled, but its answer may still be
    // pending.
    return impl_->changed.wait_for(lock, Ms(timeoutMs), [&] { return impl_->requests.size() >= n; });
}

void Simulator::sendRaw(const std::vector<std::uint8_t> &bytes) {
    std::lock_guard lock(impl_->mutex);
    // Goes straight to the line on the caller's thread, past the queue, so it may land between two
    // pieces of a pending answer. Nothing is sent once the line has vanished.
    impl_->writeLine(bytes);
}

// Without afterRequest it returns when the line is closed. The serving thread does the closing, so
// this form must not be called from the logger, which runs on that thread and would wait for
// itself.
void Simulator::vanish(bool afterRequest) {
    std::unique_lock lock(impl_->mutex);
    if (impl_->vanished) return;
    if (afterRequest) {
        impl_->vanishAfterRequest = true;
        return;
    }
    impl_->vanishNow = true;
    lock.unlock();
    impl_->signal();
    lock.lock();
    impl_->changed.wait(lock, [&] { return impl_->vanished; });
}

void Simulator::setLogger(std::function<void(const std::string &)> logger) {
    std::lock_guard lock(impl_->mutex);
    impl_->logger = std::move(logger);
}

}  // namespace talonar::sim
