// The C interface of link.h: a thin layer over one Port, the one object
// whose state lives as long as the program. It adds what C callers rely on:
// COMn numbers, the registered callback, and results posted to a window.
#include <cstring>

#include "link/c_interface.h"
#include "link/command_codes.h"
#include "link/link_internal.h"
#include "link/window_post.h"

namespace talonar::link {
namespace {

// Registered values up to this are not taken for a function address.
constexpr std::uintptr_t HighestNonCallback = 0xFFFF;

// The link held for the scope, when Take succeeded.
class Hold {
public:
    explicit Hold(CInterface &link) : link_(link), held_(link.Take()) {}
    ~Hold() {
        if (held_) link_.Release();
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    explicit operator bool() const { return held_; }

private:
    CInterface &link_;
    const bool held_;
};

}  // namespace

CInterface &TheCInterface() {
    // The one object behind the C interface; C callers have no other handle.
    static CInterface link;
    return link;
}

bool CInterface::Take() {
    const std::thread::id self = std::this_thread::get_id();
    // Only the holder can find its own id here, and it can only be back from
    // inside a delivery, its transaction over: a command the callback starts
    // runs, nested.
    if (holder.load(std::memory_order_acquire) == self) {
        ++holds;
        return true;
    }
    std::thread::id none{};
    if (!holder.compare_exchange_strong(none, self, std::memory_order_acq_rel)) return false;
    holds = 1;
    return true;
}

void CInterface::Release() {
    if (--holds == 0) holder.store(std::thread::id{}, std::memory_order_release);
}

std::int32_t CInterface::Execute(WindowHandle window, ResultCallback callback, std::int32_t userValue,
                                 std::int32_t command, const char *data) {
    // Too long to send, or a code that is no command: refused before anything changes.
    if (data != nullptr && ::strnlen(data, MaxDataText + 1) > MaxDataText) return -1;
    if (!IsCommandCode(command)) return -1;
    const Hold hold(*this);
    if (!hold) return -1;
    // No open port: nothing to send on.
    if (!port.IsOpen()) return -1;
    if (window == nullptr) this->callback = callback;
    if (port.Send(command, data, userValue) != PortResult::Ok) return -1;
    // The record stays the port's; a posted address is read before the next
    // command, as a callback's is. Held through the delivery: another
    // thread's command would overwrite the record being handed over.
    Deliver(window, command, const_cast<RetData *>(&port.Record()));
    return 0;
}

std::int32_t CInterface::Open(std::int32_t number, std::uint32_t baud) {
    // Reopening under a waiting command would cut its answer off.
    const Hold hold(*this);
    if (!hold) return -1;
    return port.OpenCom(number, baud) == PortResult::Ok ? port.Handle() : -1;
}

void CInterface::Close() {
    const Hold hold(*this);
    if (hold) port.Close();
}

void CInterface::Deliver(WindowHandle window, std::int32_t command, RetData *record) {
    if (reinterpret_cast<std::uintptr_t>(callback) > HighestNonCallback) {
        callback(record);
        return;
    }
    const auto wParam = static_cast<std::uintptr_t>(command);
    const auto lParam = reinterpret_cast<std::intptr_t>(record);
    // The hook, when installed, takes the place of the system's posting.
    if (postHook != nullptr)
        postHook(window, ResultMessage, wParam, lParam);
    else
        platform::PostToWindow(window, ResultMessage, wParam, lParam);
}

}  // namespace talonar::link

using talonar::link::TheCInterface;

// Opens COM<port>: closes the port open before, then opens the new one.
extern "C" int32_t TALONAR_CALL OpenPort(int32_t port, uint32_t baud) { return TheCInterface().Open(port, baud); }

// Closes the port; commands are refused until the next OpenPort.
extern "C" void TALONAR_CALL ClosePort(void) { TheCInterface().Close(); }

// Runs one command and delivers its record to the callback or the window.
extern "C" int32_t TALONAR_CALL ExecuteCommand(WindowHandle window, ResultCallback callback, int32_t userValue,
                                               int32_t command, const char *data) {
    return TheCInterface().Execute(window, callback, userValue, command, data);
}

// Installs (or with null removes) the hook that takes posted results.
extern "C" void TALONAR_CALL SetPostMessageHook(PostMessageHook hook) { TheCInterface().postHook = hook; }
