// talonar.exe, the Win32 window, as its operator meets it: the real program
// under Wine on a real X server (Xvfb) against the simulator, Wine's COM1
// pointing at the simulator's pseudo-terminal. driver.exe, under the same
// Wine server, reads and works the window from outside (see driver.cpp);
// xdotool gives real pointer and keyboard input. One X server and one Wine
// session serve every case; each case starts the program anew. The
// programs are the 64-bit build's, or those of the build that
// TALONAR_CROSS_DIR names (the 32-bit one for win32.window_x86).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/form_controls.h"
#include "form_description.h"
#include "sim/frames.h"
#include "sim/simulator.h"
#include "tests/support/verdict_cases.h"

namespace talonar::win32test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Form;
using test::FormControl;

const fs::path kCross = [] {
    const char *dir = std::getenv("TALONAR_CROSS_DIR");
    return fs::path(dir != nullptr && *dir != '\0' ? dir : TALONAR_CROSS_DIR);
}();
const fs::path kPrefix = kCross / "wine-window";
const std::string kWindowExe = (kCross / "win32" / "talonar.exe").string();
const std::string kDriverExe = (kCross / "tests" / "win32" / "driver.exe").string();
// Generous: a first start in a fresh Wine session takes several seconds.
constexpr int kStartMs = 90000;
constexpr int kUiMs = 20000;
// A command with no answer ends after about 5 s.
constexpr int kCommandMs = 20000;

const std::string kAnalysis = "Анализ открытого чека";
const std::string kCancel = "Аннулирование чека";
const std::string kClose = "Закрытие чека";

fs::path WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("talonar-win32-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Starts `argv` with standard input and output as given (-1: /dev/null)
// and standard error to `log`.
pid_t Spawn(const std::vector<std::string> &argv, int in, int out, const fs::path &log,
            const std::vector<std::pair<std::string, std::string>> &env = {}, int keep = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setpgid(0, 0);
    for (const auto &[name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(in >= 0 ? in : null, 0);
    ::dup2(out >= 0 ? out : err, 1);
    ::dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep) ::close(fd);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// The exit status of `pid` once it has ended within `ms`; -1 if it has not.
int WaitExit(pid_t pid, int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

int RunToEnd(const std::vector<std::string> &argv) {
    const pid_t pid = Spawn(argv, -1, -1, WorkDir() / "commands.log");
    return WaitExit(pid, 60000);
}

const char kDpiKey[] = "HKCU\\Control Panel\\Desktop";

// One X server and the driver, for the whole run.
class Desktop : public ::testing::Environment {
public:
    void SetUp() override {
        int display[2];
        ASSERT_EQ(::pipe(display), 0);
        xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(display[1]), "-screen", "0", "1024x768x24", "-nolisten",
                       "tcp"},
                      -1, -1, WorkDir() / "xvfb.log", {}, display[1]);
        ::close(display[1]);
        std::string number;
        char c;
        while (::read(display[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(display[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb gave no display (see " << (WorkDir() / "xvfb.log") << ")";
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("WINEPREFIX", kPrefix.c_str(), 1);
        ::setenv("WINEDEBUG", "-all", 1);
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        // A Wine session of this prefix started on another display would
        // put the windows there.
        RunToEnd({"wineserver", "-k"});
        // The system's DPI, should a run of the DPI case have been cut short.
        RunToEnd({"wine", "reg", "delete", kDpiKey, "/v", "LogPixels", "/f"});
        StartDriver();
    }

    void TearDown() override {
        if (driverPid_ > 0) {
            Send("quit");
            WaitExit(driverPid_, 10000);
        }
        RunToEnd({"wineserver", "-k"});
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            WaitExit(xvfb_, 10000);
        }
    }

    static Desktop &Get() { return *instance_; }

    // A driver that reads the system's settings anew (its DPI).
    void RestartDriver() {
        Send("quit");
        WaitExit(driverPid_, 10000);
        ::close(toDriver_);
        ::close(fromDriver_);
        StartDriver();
    }
    Desktop() { instance_ = this; }

    // One command to the driver and its answer.
    std::string Ask(const std::string &command) {
        Send(command);
        std::string line;
        for (;;) {
            pollfd p{fromDriver_, POLLIN, 0};
            if (::poll(&p, 1, 180000) <= 0) return "no answer to " + command;
            char c;
            if (::read(fromDriver_, &c, 1) != 1) return "driver ended at " + command;
            if (c == '\n') break;
            if (c != '\r') line += c;
        }
        return line;
    }

private:
    void StartDriver() {
        int in[2], out[2];
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe(out), 0);
        driverPid_ = Spawn({"wine", kDriverExe}, in[0], out[1], WorkDir() / "driver.log");
        ::close(in[0]);
        ::close(out[1]);
        toDriver_ = in[1];
        fromDriver_ = out[0];
    }

    void Send(const std::string &command) {
        const std::string line = command + "\n";
        [[maybe_unused]] const auto n = ::write(toDriver_, line.data(), line.size());
    }

    static inline Desktop *instance_ = nullptr;
    pid_t xvfb_ = -1;
    pid_t driverPid_ = -1;
    int toDriver_ = -1, fromDriver_ = -1;
};

std::string Ask(const std::string &command) { return Desktop::Get().Ask(command); }

// What the driver says of a control.
struct State {
    bool visible = false, enabled = false, checked = false;
    int x = 0, y = 0, width = 0, height = 0;
};

State StateOf(const std::string &name) {
    std::istringstream in(Ask("state " + name));
    std::string word;
    State s;
    int visible = 0, enabled = 0, checked = 0;
    in >> word >> visible >> enabled >> checked >> s.x >> s.y >> s.width >> s.height;
    EXPECT_EQ(word, "state") << name;
    s.visible = visible != 0;
    s.enabled = enabled != 0;
    s.checked = checked != 0;
    return s;
}

// The text after the answer's first word.
std::string After(const std::string &answer, const std::string &word) {
    EXPECT_EQ(answer.rfind(word, 0), 0u) << answer;
    return answer.size() > word.size() ? answer.substr(word.size() + 1) : std::string();
}

std::string Text(const std::string &name) { return After(Ask("text " + name), "text"); }
// "selected|caption|caption..."
std::string Tabs() { return After(Ask("tabs"), "tabs"); }
std::string TabList(int selected, const std::vector<std::string> &captions) {
    std::string s = std::to_string(selected);
    for (const auto &c : captions) s += "|" + c;
    return s;
}

struct Box {
    std::string caption, text;
    std::string icon;  // the system icon shown ("stop", "warning"...), "-" for none
};

void xdotool(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(RunToEnd(argv), 0);
}

// A real pointer click where the driver places `where` ("screen NAME",
// "tabat I").
void ClickAt(const std::string &where) {
    std::istringstream at(Ask(where));
    std::string word;
    int x = 0, y = 0;
    at >> word >> x >> y;
    ASSERT_EQ(word, "screen");
    // A pointer already there would never report the move --sync waits for.
    xdotool({"mousemove", std::to_string(x + 1), std::to_string(y + 1), "mousemove", "--sync", std::to_string(x),
             std::to_string(y), "click", "1"});
}

void ClickOn(const std::string &name) { ClickAt("screen " + name); }

// Real input is taken in its own time: true once `done` holds.
bool Eventually(const std::function<bool()> &done) {
    for (int i = 0; i < kUiMs / 50; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class WindowTest : public ::testing::Test {
protected:
    // The next start keeps the journal an earlier one of this case left.
    bool keepJournal_ = false;

    // The registrar and the program. Wine's COM1 is the simulator's line.
    void Start(sim::Receipt receipt, long accumulated, long paid, const std::vector<sim::FaultRule> &faults = {},
               std::vector<std::pair<std::string, std::string>> env = {}) {
        sim::Options options;
        options.receipt = receipt;
        options.accumulated = accumulated;
        options.paid = paid;
        options.ownTerminal = true;
        sim_ = std::make_unique<sim::Simulator>(options);
        for (const auto &f : faults) sim_->addFault(f);
        const fs::path com1 = kPrefix / "ports" / "COM1";
        const fs::path tmp = com1.string() + ".new";
        fs::remove(tmp);
        fs::create_symlink(sim_->devicePath(), tmp);
        fs::rename(tmp, com1);
        StartProgram(std::move(env));
    }

    void StartProgram(std::vector<std::pair<std::string, std::string>> env = {}) {
        // A journal of the case's own (Wine keeps the prefix's own
        // LOCALAPPDATA): nothing an earlier case left is told.
        if (!keepJournal_)
            for (const auto &user : fs::directory_iterator(kPrefix / "drive_c" / "users"))
                fs::remove_all(user.path() / "AppData" / "Local" / "Talonar");
        // None unless the case asks for one.
        env.insert(env.begin(), {"TALONAR_TRACE", ""});
        log_ = WorkDir() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
        program_ = Spawn({"wine", kWindowExe}, -1, -1, log_, env);
        ASSERT_EQ(Ask("window " + std::to_string(kStartMs)).rfind("ok ", 0), 0u) << "no window; see " << log_;
    }

    void TearDown() override {
        if (program_ > 0 && WaitExit(program_, 0) == -1) {
            while (Ask("box 0") != "none") Ask("ok");
            Ask("close");
            if (WaitExit(program_, 20000) == -1) {
                ::kill(-program_, SIGKILL);
                WaitExit(program_, 5000);
            }
        }
    }

    sim::Simulator &Sim() { return *sim_; }

    // Waits until what the driver posted has been handled, no command waits
    // and no box is open.
    void Idle(int ms = kCommandMs) { ASSERT_EQ(Ask("idle " + std::to_string(ms)), "idle"); }

    Box NextBox(int ms = kCommandMs) {
        const std::string answer = Ask("box " + std::to_string(ms));
        Box box;
        if (answer == "none") {
            ADD_FAILURE() << "no message box";
            return box;
        }
        std::string rest = After(answer, "box");
        const auto bar1 = rest.find('|');
        const auto bar2 = rest.rfind('|');
        box.caption = rest.substr(0, bar1);
        box.text = rest.substr(bar1 + 1, bar2 - bar1 - 1);
        box.icon = rest.substr(bar2 + 1);
        EXPECT_EQ(box.caption, "talonar");
        return box;
    }

    // Plain boxes with these texts, one after another, each closed with OK;
    // then the handler has ended.
    void ExpectBoxes(const std::vector<std::string> &texts) {
        for (const auto &text : texts) {
            const Box box = NextBox();
            EXPECT_EQ(box.text, text);
            EXPECT_EQ(box.icon, "-") << text;
            EXPECT_EQ(Ask("ok"), "ok");
        }
        Idle();
    }

    void Click(const std::string &name) { ASSERT_EQ(Ask("click " + name), "ok"); }
    // Typed over whatever the field holds, key by key.
    void TypeInto(const std::string &name, const std::string &text) {
        ClickOn(name);
        xdotool({"key", "ctrl+a", "BackSpace"});
        xdotool({"type", "--delay", "30", text});
        ASSERT_TRUE(Eventually([&] { return Text(name) == text; })) << Text(name);
    }
    void PickTab(int index) { ASSERT_EQ(Ask("tab " + std::to_string(index)), "ok"); }

    void Connect() {
        Click("Button2");
        Idle();
        ASSERT_EQ(Text("Label11"), "Порт подключен !");
    }

    void Analyse() {
        Click("Button3");
        Idle();
        ExpectSent({{76, "T"}, {107, "F"}, {74, "X"}});
    }

    // Connected and analysed, then the closing page picked: its refresh sent.
    // `tab`: where the closing page's tab stands (2 behind the
    // cancellation's, shown while nothing is paid).
    void OpenClosingPage(int tab = 1) {
        Connect();
        Analyse();
        PickTab(tab);
        Idle();
        ExpectSent({{76, "T"}});
    }

    // The requests since the last check: commands and data texts, each
    // frame byte for byte as the registrar reads it.
    void ExpectSent(const std::vector<std::pair<int, std::string>> &expected) {
        const auto requests = Sim().requests();
        std::vector<std::pair<int, std::string>> sent;
        for (std::size_t i = seen_; i < requests.size(); ++i) {
            sent.emplace_back(requests[i].command, requests[i].data);
            EXPECT_TRUE(requests[i].valid);
            EXPECT_EQ(requests[i].raw,
                      sim::BuildRequestFrame(requests[i].seq, requests[i].command, requests[i].data));
        }
        seen_ = requests.size();
        EXPECT_EQ(sent, expected);
    }

    // Waits until `command` has gone out since the last check.
    void AwaitSent(int command) {
        ASSERT_TRUE(Eventually([&] {
            const auto requests = Sim().requests();
            return std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(seen_), requests.end(),
                               [&](const sim::Request &r) { return r.command == command; });
        })) << "no command " << command;
    }

    // Every box that comes, closed with OK; then the handler has ended.
    void DismissBoxes() {
        const Box first = NextBox();
        EXPECT_EQ(Ask("ok"), "ok") << first.text;
        while (Ask("box 1000") != "none") EXPECT_EQ(Ask("ok"), "ok");
        Idle();
    }

    // The error box (stop sign) with `text`, closed by OK.
    void ExpectStopBox(const std::string &text) {
        const Box box = NextBox();
        EXPECT_EQ(box.icon, "stop");
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(Ask("ok"), "ok");
    }

    void ExpectTicked(int which) {
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(StateOf("CheckBox" + std::to_string(n)).checked, n == which) << n;
    }

    // Ends the program as its caption's button does; its exit status.
    int CloseWindow() {
        EXPECT_EQ(Ask("close"), "ok");
        const int status = WaitExit(program_, 20000);
        program_ = -1;
        return status;
    }

    std::unique_ptr<sim::Simulator> sim_;
    std::size_t seen_ = 0;
    pid_t program_ = -1;
    fs::path log_;
};

sim::FaultRule Fault(sim::FaultKind kind, int command) {
    sim::FaultRule f;
    f.kind = kind;
    f.command = command;
    return f;
}

// --- the form as it starts ------------------------------------------------

TEST_F(WindowTest, StartsAsTheFormWithEveryControlInPlace) {
    Start(sim::Receipt::None, 0, 0);
    // A normal main window: caption, close only, fixed size, no owner, in
    // the taskbar, centred on the 1024 x 768 screen.
    std::istringstream style(Ask("style"));
    std::string word, owner;
    unsigned long windowStyle = 0, exStyle = 0;
    style >> word >> std::hex >> windowStyle >> exStyle >> owner;
    constexpr unsigned long kCaption = 0x00C00000, kSysMenu = 0x00080000, kThickFrame = 0x00040000,
                            kMinimize = 0x00020000, kMaximize = 0x00010000, kToolWindow = 0x80, kAppWindow = 0x40000;
    EXPECT_EQ(windowStyle & (kCaption | kSysMenu), kCaption | kSysMenu);
    EXPECT_EQ(windowStyle & (kThickFrame | kMinimize | kMaximize), 0u);
    EXPECT_EQ(exStyle & kToolWindow, 0u);
    EXPECT_NE(exStyle & kAppWindow, 0u);
    EXPECT_EQ(owner, "-");
    std::istringstream client(Ask("client"));
    int width = 0, height = 0, fx = 0, fy = 0, fw = 0, fh = 0;
    client >> word >> width >> height >> word >> fx >> fy >> fw >> fh;
    EXPECT_EQ(width, Form().width);
    EXPECT_EQ(height, Form().height);
    EXPECT_NEAR(fx + fw / 2, 512, 1);
    EXPECT_NEAR(fy + fh / 2, 384, 1);

    // The form file's controls, in its order, and no other.
    std::string described = "controls";
    for (const FormControl &c : Form().controls) described += " " + c.name;
    EXPECT_EQ(Ask("controls"), described);
    // Each control of the form file as the file places it at 96 DPI, page
    // controls relative to the page area; check boxes at least as wide as
    // the file's, labels sized to their text (within a fifth of the file's
    // width).
    for (const FormControl &c : Form().controls) {
        if (Form().IsPage(c.name)) continue;
        const State s = StateOf(c.name);
        EXPECT_EQ(s.x, c.x) << c.name;
        EXPECT_EQ(s.y, c.y) << c.name;
        if (c.baseClass == "QCheckBox") {
            EXPECT_GE(s.width, c.width) << c.name;
            EXPECT_EQ(s.height, c.height) << c.name;
        } else if (c.baseClass == "QLabel") {
            EXPECT_NEAR(s.width, c.width, c.width / 5) << c.name;
            EXPECT_NEAR(s.height, c.height, c.height / 5 + 1) << c.name;
        } else {
            EXPECT_EQ(s.width, c.width) << c.name;
            EXPECT_EQ(s.height, c.height) << c.name;
        }
    }
    // The pages: children of the window laid over the tab control's page
    // area, so that nothing of theirs is drawn under it, each with room for
    // its controls.
    const State tabs = StateOf(core::form::kPages);
    ASSERT_FALSE(Form().pages.empty());
    for (const std::string &page : Form().pages) {
        std::istringstream kind(Ask("kind " + page));
        std::string cls, s, ex, parent;
        kind >> word >> cls >> s >> ex >> parent;
        EXPECT_EQ(parent, "Form") << page;
        const State p = StateOf(page);
        EXPECT_GT(p.x, tabs.x);
        EXPECT_GT(p.y, tabs.y + 10);  // below the tabs
        EXPECT_LE(p.x + p.width, tabs.x + tabs.width);
        EXPECT_LE(p.y + p.height, tabs.y + tabs.height);
        for (const FormControl &c : Form().controls) {
            if (c.parent == page) {
                EXPECT_GE(p.width, c.x + c.width) << c.name;
            }
        }
    }

    // Standard controls of the kinds and settings the form file gives.
    constexpr unsigned long kReadOnly = 0x0800, kDisabled = 0x08000000;
    struct Kind {
        const char *cls;
        unsigned long set, clear;  // style bits
    };
    auto kindOf = [&](const FormControl &c) -> Kind {
        if (c.baseClass == "QLabel") return {"Static", 0, 0};
        if (c.baseClass == "QPushButton") return {"Button", 0, 0xF};  // BS_PUSHBUTTON
        if (c.baseClass == "QCheckBox") return {"Button", 0x2, 0xD};  // BS_CHECKBOX
        if (c.baseClass == "QComboBox" && c.editable) return {"ComboBox", 0x2, 0x1};  // CBS_DROPDOWN
        if (c.baseClass == "QComboBox") return {"ComboBox", 0x3, 0};                  // CBS_DROPDOWNLIST
        if (c.baseClass == "QLineEdit" && c.readOnly) return {"Edit", kReadOnly, 0};
        if (c.baseClass == "QLineEdit") return {"Edit", 0, kReadOnly};
        if (c.baseClass == "QTabWidget") return {"SysTabControl32", 0, 0};
        ADD_FAILURE() << c.name << ": a " << c.baseClass << " the window does not make";
        return {"", 0, 0};
    };
    for (const FormControl &c : Form().controls) {
        if (Form().IsPage(c.name)) continue;
        Kind k = kindOf(c);
        (c.enabled ? k.clear : k.set) |= kDisabled;
        std::istringstream kind(Ask("kind " + c.name));
        std::string cls, parent;
        unsigned long s = 0, ex = 0;
        kind >> word >> cls >> std::hex >> s >> ex >> parent;
        EXPECT_EQ(cls, k.cls) << c.name;
        EXPECT_EQ(s & k.set, k.set) << c.name;
        EXPECT_EQ(s & k.clear, 0u) << c.name;
        EXPECT_EQ(parent, c.parent == Form().name ? "Form" : c.parent) << c.name;
    }

    // Texts: the form file's, with CR LF between lines (as the driver
    // writes them, \r\n), or the workflow's for the controls that show one;
    // lists; the start-up step has run: COM1 and 19200 chosen, the tabbed
    // area hidden, the focus on Button2.
    EXPECT_EQ(Text("Form"), "Утилита Talonar");
    for (const FormControl &c : Form().controls) {
        if (Form().IsPage(c.name) || c.baseClass == "QComboBox") continue;
        const char *code = core::form::StartText(c.name);
        std::string expected;
        for (char ch : code != nullptr ? std::string(code) : c.text)
            expected += ch == '\n' ? "\\r\\n" : std::string(1, ch);
        EXPECT_EQ(Text(c.name), expected) << c.name;
    }
    EXPECT_EQ(Text("ComboBox3"), "");
    // COM1..COM8, then the ports present beyond them (Wine numbers the
    // machine's own from COM9 on).
    const std::string ports = After(Ask("items ComboBox2"), "items");
    EXPECT_EQ(ports.rfind("0|COM1|COM2|COM3|COM4|COM5|COM6|COM7|COM8", 0), 0u) << ports;
    const std::string comOneToEight = "0|COM1|COM2|COM3|COM4|COM5|COM6|COM7|COM8";
    EXPECT_TRUE(ports.size() == comOneToEight.size() || ports.compare(comOneToEight.size(), 4, "|COM") == 0)
        << ports;
    EXPECT_EQ(After(Ask("items ComboBox1"), "items"), "1|9600 бод|19200 бод|57600 бод|115200 бод");
    EXPECT_EQ(After(Ask("items ComboBox3"), "items"), "-1|Наличные|Чек|Кредит|Платежная карточка");
    EXPECT_EQ(Tabs(), TabList(0, {kAnalysis, kCancel, kClose}));
    EXPECT_FALSE(StateOf("PageControl1").visible);
    EXPECT_FALSE(StateOf("TabSheet1").visible);
    EXPECT_EQ(Ask("focus"), "focus Button2");

    // The manifest, the icon, and the project's one version in the program file.
    EXPECT_EQ(Ask("resources Z:" + kWindowExe),
              "resources common-controls-6 dpi-aware icon 16 24 32 48 256");
    EXPECT_EQ(Ask("version Z:" + kWindowExe), std::string("version ") + TALONAR_VERSION_TEXT + ".0");
    EXPECT_EQ(CloseWindow(), 0);
}

// --- connecting -------------------------------------------------------------

TEST_F(WindowTest, FailedConnectChangesNothingAndAGoodOneShowsTheAnalysisPage) {
    // COM3 is the simulator's line too, by the name TALONAR_COM3 gives.
    Start(sim::Receipt::None, 0, 0, {}, {{"TALONAR_COM3", "\\\\.\\COM1"}});
    // A speed typed over the list chooses none: nothing happens.
    ASSERT_EQ(Ask("settext ComboBox1 12345"), "ok");
    Click("Button2");
    Idle();
    EXPECT_EQ(Ask("box 0"), "none");
    EXPECT_EQ(Text("Label11"), "                        ");
    ASSERT_EQ(Ask("select ComboBox1 1"), "ok");
    // COM2 leads to no serial line.
    ASSERT_EQ(Ask("select ComboBox2 1"), "ok");
    Click("Button2");
    // The same box names the port, its device and why.
    {
        const Box box = NextBox();
        // Wine's COM2 leads nowhere: whichever reason the system gives.
        EXPECT_EQ(box.text.rfind("Невозможно подключить порт\\n\\nCOM2 (\\\\\\\\.\\\\COM2): ", 0), 0u) << box.text;
        EXPECT_EQ(box.icon, "-");
        EXPECT_EQ(Ask("ok"), "ok");
        Idle();
    }
    EXPECT_EQ(Text("Button2"), "Подключить");
    EXPECT_EQ(Text("Label11"), "                        ");
    EXPECT_TRUE(StateOf("ComboBox2").enabled);
    EXPECT_TRUE(StateOf("ComboBox1").enabled);
    EXPECT_FALSE(StateOf("PageControl1").visible);
    // The start-up step did not run again when the box closed.
    EXPECT_EQ(Text("ComboBox2"), "COM2");

    ASSERT_EQ(Ask("select ComboBox2 2"), "ok");
    Connect();
    EXPECT_EQ(Text("Button2"), "Отключить");
    EXPECT_FALSE(StateOf("ComboBox2").enabled);
    EXPECT_FALSE(StateOf("ComboBox1").enabled);
    EXPECT_TRUE(StateOf("PageControl1").visible);
    EXPECT_TRUE(StateOf("Button3").visible);
    EXPECT_EQ(Tabs(), TabList(0, {kAnalysis}));
    // Label11 in green (0, 128, 0).
    EXPECT_GT(std::stoi(After(Ask("pixels Label11 0 128 0"), "pixels")), 20);
    ExpectSent({});

    Click("Button2");
    Idle();
    EXPECT_EQ(Text("Button2"), "Подключить");
    EXPECT_EQ(Text("Label11"), "Порт отключен !");
    EXPECT_GT(std::stoi(After(Ask("pixels Label11 255 0 0"), "pixels")), 20);
    EXPECT_TRUE(StateOf("ComboBox2").enabled);
    EXPECT_FALSE(StateOf("PageControl1").visible);
    EXPECT_EQ(Text("ComboBox2"), "COM3");
    EXPECT_EQ(Text("ComboBox1"), "19200 бод");
}

// --- the analysis -----------------------------------------------------------

TEST_F(WindowTest, AnalysisOfEachKindOfReceipt) {
    Start(sim::Receipt::None, 0, 0);
    Connect();
    // Label9 keeps the form's text until a fiscal or refund receipt is seen.
    std::string heading = "Фискальный чек";
    for (const testing::VerdictCase &c : testing::kVerdictCases) {
        SCOPED_TRACE(c.name);
        Sim().setReceipt(c.receipt, c.accumulated, c.paid);
        Analyse();
        ExpectTicked(c.checkBox);
        EXPECT_EQ(Text("Edit1"), c.accumulatedText ? c.accumulatedText : "");
        EXPECT_EQ(Text("Edit2"), c.paidText ? c.paidText : "");
        EXPECT_EQ(Text("Edit3"), c.advice);
        if (c.heading) heading = c.heading;
        EXPECT_EQ(Text("Label9"), heading);
        std::vector<std::string> tabs = {kAnalysis};
        if (c.canCancel) tabs.push_back(kCancel);
        if (c.canClose) tabs.push_back(kClose);
        EXPECT_EQ(Tabs(), TabList(0, tabs));
        EXPECT_TRUE(StateOf("Button3").visible);
    }
    // Once enabled by an analysis, Button4 stays so.
    EXPECT_TRUE(StateOf("Button4").enabled);
}

// --- cancellation -----------------------------------------------------------

TEST_F(WindowTest, ClosesAServiceReceiptAndCancelsAnUnpaidFiscalOne) {
    Start(sim::Receipt::Service, 0, 0);
    Connect();
    Analyse();
    PickTab(1);
    Idle();
    EXPECT_EQ(Tabs(), TabList(1, {kAnalysis, kCancel}));
    EXPECT_TRUE(StateOf("Button4").visible);
    EXPECT_FALSE(StateOf("Button3").visible);
    ExpectSent({});  // the cancellation page refreshes nothing
    Click("Button4");
    Idle();
    ExpectSent({{39, ""}});
    EXPECT_EQ(Text("Edit4"), "Успешно !");
    EXPECT_FALSE(StateOf("Button4").enabled);

    Sim().setReceipt(sim::Receipt::Fiscal, 12345, 0);
    PickTab(0);
    Idle();
    ExpectSent({{76, "T"}});
    Analyse();
    PickTab(1);
    Idle();
    Click("Button4");
    Idle();
    ExpectSent({{57, ""}});
    EXPECT_EQ(Text("Edit4"), "Успешно аннулирован!");
    EXPECT_FALSE(StateOf("Button4").enabled);
    // Nothing is left to close: the closing page is not offered.
    EXPECT_EQ(Tabs(), TabList(1, {kAnalysis, kCancel}));
    EXPECT_EQ(Sim().receipt(), sim::Receipt::None);
}

TEST_F(WindowTest, RefusedCommandShowsTwoBoxesThenTheStatusLine) {
    // "Command not allowed" in the answer's status bytes.
    sim::FaultRule refused = Fault(sim::FaultKind::StatusBits, 39);
    refused.status = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
    Start(sim::Receipt::Service, 0, 0, {refused});
    Connect();
    Analyse();
    PickTab(1);
    Idle();
    Click("Button4");
    ExpectBoxes({"Команда не разрешена", "Ошибка регистратора"});
    ExpectSent({{39, ""}});
    EXPECT_EQ(Text("Edit4"), "Ошибка регистратора - обратитесь в сервис !");
    EXPECT_EQ(Tabs(), TabList(1, {kAnalysis, kCancel, kClose}));
    EXPECT_TRUE(StateOf("Button4").enabled);
}

TEST_F(WindowTest, TimedOutCancellationLeavesOnlyTheClosingPage) {
    Start(sim::Receipt::Fiscal, 12345, 0, {Fault(sim::FaultKind::Silence, 57)});
    Connect();
    Analyse();
    PickTab(1);
    Idle();
    const std::string idle = Ask("cursor");
    Click("Button4");
    // While the link waits, the window shows another cursor (the busy one:
    // another program's cursor can only be told by its handle).
    ASSERT_TRUE(Sim().waitForRequests(seen_ + 1, kUiMs));
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(Ask("cursor"), idle);
    ExpectBoxes({"Таймаут", "Чек невозможно аннулировать! Только закрыть"});
    EXPECT_EQ(Ask("cursor"), idle);
    // The status read back: the receipt still open.
    ExpectSent({{57, ""}, {74, "X"}});
    EXPECT_EQ(Text("Edit4"), "Чек невозможно аннулировать! Только закрыть");
    // Brought to the front by the window itself: no refresh.
    EXPECT_EQ(Tabs(), TabList(1, {kAnalysis, kClose}));
    EXPECT_TRUE(StateOf("Button5").visible);
    EXPECT_EQ(Text("Edit6"), "");
    ExpectSent({});
}

// --- payment and closing ----------------------------------------------------

TEST_F(WindowTest, PaysByTheChosenTypeAndAmount) {
    // A Russian system writes decimals with a comma; the window keeps ".".
    Start(sim::Receipt::Fiscal, 12345, 0, {}, {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "ru_RU.UTF-8"}});
    Connect();
    Analyse();
    PickTab(2);
    Idle();
    ExpectSent({{76, "T"}});
    EXPECT_EQ(Text("Edit6"), "123.45");
    EXPECT_EQ(Text("Edit7"), "123.45");
    EXPECT_EQ(Text("ComboBox3"), "Наличные");
    ASSERT_EQ(Ask("select ComboBox3 2"), "ok");  // "Кредит"
    ASSERT_EQ(Ask("settext Edit7 12.5"), "ok");
    Click("Button5");
    ExpectBoxes({"Успешно"});
    // The totals just before the payment, the payment, the refresh.
    ExpectSent({{76, "T"}, {53, "\tN12.50"}, {76, "T"}});
    EXPECT_EQ(Text("Edit5"), "Оплата проведена!");
    EXPECT_EQ(Text("Edit6"), "110.95");
    EXPECT_EQ(Text("Edit7"), "110.95");
    EXPECT_EQ(Text("ComboBox3"), "Наличные");
    // Paid: no longer offered for cancellation.
    EXPECT_EQ(Tabs(), TabList(1, {kAnalysis, kClose}));
    EXPECT_EQ(Sim().paid(), 1250);
}

// The refresh after a part paid by card offers the rest in cash: neither
// the Enter that closes the box nor those after it may pay it. The focus is
// on the amount, which takes the space.
TEST_F(WindowTest, KeysAfterAPartPaidByCardPayNothingMore) {
    Start(sim::Receipt::Fiscal, 10000, 0);
    OpenClosingPage(2);
    ASSERT_EQ(Ask("select ComboBox3 3"), "ok");  // "Платежная карточка"
    ASSERT_EQ(Ask("settext Edit7 30.00"), "ok");
    // A real click: the button takes the focus.
    ClickOn("Button5");
    EXPECT_EQ(NextBox().text, "Успешно");
    xdotool({"key", "Return"});
    EXPECT_TRUE(Eventually([] { return Ask("box 0") == "none"; })) << "Enter left the box open";
    Idle();
    ExpectSent({{76, "T"}, {53, "\tD30.00"}, {76, "T"}});
    EXPECT_EQ(Text("Edit7"), "70.00");
    EXPECT_EQ(Text("ComboBox3"), "Наличные");
    EXPECT_EQ(Ask("focus"), "focus Edit7");

    xdotool({"key", "Return"});
    xdotool({"key", "Return"});
    xdotool({"key", "space"});
    // Taken after the Enters, at the caret after the amount.
    EXPECT_TRUE(Eventually([] { return Text("Edit7") == "70.00 "; })) << Text("Edit7");
    ExpectSent({});
    Idle();
    EXPECT_EQ(Text("Edit5"), "Оплата проведена!");
    EXPECT_EQ(Ask("focus"), "focus Edit7");
    EXPECT_EQ(Sim().paid(), 3000);
}

TEST_F(WindowTest, PaysTheRestAndClosesTheReceipt) {
    Start(sim::Receipt::Fiscal, 8595, 1250);
    OpenClosingPage();
    EXPECT_EQ(Text("Edit7"), "73.45");
    Click("Button6");
    // No box for the payment itself; one for the close.
    ExpectBoxes({"Успешно"});
    ExpectSent({{76, "T"}, {53, "\tP73.45"}, {76, "T"}, {56, ""}});
    EXPECT_EQ(Text("Edit5"), "Оплата проведена, чек закрыт!");
    EXPECT_EQ(Sim().receipt(), sim::Receipt::None);
}

TEST_F(WindowTest, PaysIntoALostAnswerAndShowsTheConfirmedPayment) {
    // The registrar makes the payment, but its answer never arrives.
    sim::FaultRule lost = Fault(sim::FaultKind::Mute, 53);
    lost.times = 1;
    Start(sim::Receipt::Fiscal, 12345, 5000, {lost});
    OpenClosingPage();
    EXPECT_EQ(Text("Edit7"), "73.45");
    Click("Button5");
    // The amounts read back show the payment made: no timeout box, the
    // ordinary success and refresh.
    ExpectBoxes({"Успешно"});
    ExpectSent({{76, "T"}, {53, "\tP73.45"}, {76, "T"}, {76, "T"}});
    EXPECT_EQ(Text("Edit5"), "Оплата проведена!");
    EXPECT_EQ(Text("Edit6"), "0.00");
    EXPECT_EQ(Text("Edit7"), "0.00");
    EXPECT_EQ(Tabs(), TabList(1, {kAnalysis, kClose}));
    EXPECT_EQ(Sim().paid(), 12345);
}

// More kopecks than 32 bits hold.
TEST_F(WindowTest, PaysAndClosesAReceiptOfThirtyMillionOnce) {
    Start(sim::Receipt::Fiscal, 3000000000, 0);
    Connect();
    Analyse();
    EXPECT_EQ(Text("Edit1"), "30000000.00");
    PickTab(2);
    Idle();
    ExpectSent({{76, "T"}});
    EXPECT_EQ(Text("Edit6"), "30000000.00");
    EXPECT_EQ(Text("Edit7"), "30000000.00");
    Click("Button6");
    ExpectBoxes({"Успешно"});
    ExpectSent({{76, "T"}, {53, "\tP30000000.00"}, {76, "T"}, {56, ""}});
    EXPECT_EQ(Text("Edit5"), "Оплата проведена, чек закрыт!");
    // Closed: nothing is left to pay or to cancel.
    EXPECT_EQ(Text("Edit6"), "");
    EXPECT_FALSE(StateOf("Button5").enabled);
    EXPECT_FALSE(StateOf("Button7").enabled);
    EXPECT_EQ(Tabs(), TabList(1, {kAnalysis, kClose}));
    EXPECT_EQ(Sim().receipt(), sim::Receipt::None);
}

TEST_F(WindowTest, PaymentWhoseRefreshFailsIsToldFirstAndNotOfferedAgain) {
    Start(sim::Receipt::Fiscal, 12345, 5000);
    OpenClosingPage();
    // The totals before the payment are read; the refresh after it is refused.
    sim::FaultRule refused = Fault(sim::FaultKind::Nak, 76);
    refused.skip = 1;
    refused.times = 1;
    Sim().addFault(refused);
    Click("Button5");
    ExpectBoxes({"Успешно", "Ошибка приема команды", "Ошибка регистратора"});
    ExpectSent({{76, "T"}, {53, "\tP73.45"}, {76, "T"}});
    EXPECT_EQ(Sim().paid(), 12345);
    EXPECT_EQ(Text("Edit5"), "Оплата проведена!");
    EXPECT_EQ(Text("Edit3"), "Ошибка получения информации о чеке!");
    EXPECT_EQ(Tabs(), TabList(0, {kAnalysis, kClose}));
    EXPECT_EQ(Text("Edit6"), "");
    EXPECT_EQ(Text("Edit7"), "");
    // "Оплатить" pressed all the same (as a tool could, its page hidden):
    // the empty amount is no number, and nothing goes out.
    Click("Button5");
    ExpectStopBox("Неверная сумма оплаты \"\": это не сумма");
    Idle();
    ExpectSent({});
    EXPECT_EQ(Sim().paid(), 12345);
}

TEST_F(WindowTest, PaymentOfUnknownOutcomeWarnsOnceAndTakesNoPaymentUntilReadAnew) {
    Start(sim::Receipt::Fiscal, 12345, 5000);
    OpenClosingPage();
    // The registrar takes the payment but its answer is lost, and so is the
    // answer to the totals read back after it.
    sim::FaultRule lost = Fault(sim::FaultKind::Mute, 53);
    lost.times = 1;
    sim::FaultRule readBack = Fault(sim::FaultKind::Silence, 76);
    readBack.skip = 1;
    readBack.times = 1;
    Sim().addFault(lost);
    Sim().addFault(readBack);
    Click("Button5");
    // Meanwhile the status line says what the window waits for.
    EXPECT_TRUE(Eventually([] { return Text("Edit5") == "Ждём ответа регистратора: оплата 73.45 наличными…"; }))
        << Text("Edit5");
    EXPECT_TRUE(Eventually([] { return Text("Edit5") == "Проверяем, прошла ли оплата…"; })) << Text("Edit5");
    // Two waits of about 5 s, then one box: no timeout, no registrar error.
    const Box box = NextBox(60000);
    EXPECT_EQ(box.icon, "warning");
    EXPECT_EQ(box.text.rfind("Оплата не подтверждена! Проверьте оплаченную сумму на регистраторе, прежде чем платить "
                             "ещё раз.\\n\\n",
                             0),
              0u)
        << box.text;
    EXPECT_NE(box.text.find("Оплата 73.45 "), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Оплачено до этой оплаты: 50.00."), std::string::npos) << box.text;
    EXPECT_EQ(Ask("ok"), "ok");
    Idle();
    ExpectSent({{76, "T"}, {53, "\tP73.45"}, {76, "T"}});
    EXPECT_EQ(Sim().paid(), 12345);
    EXPECT_EQ(Text("Edit5"),
              "Оплата не подтверждена! Проверьте оплаченную сумму на регистраторе, прежде чем платить ещё раз.");
    EXPECT_EQ(Text("Edit7"), "");
    EXPECT_FALSE(StateOf("Button5").enabled);
    EXPECT_FALSE(StateOf("Button6").enabled);
    EXPECT_EQ(Ask("focus"), "focus Edit7");

    // The amount typed again, then Enter, clicks on the payment buttons and
    // Space: the space typed into the amount shows that the input before it
    // has been taken.
    xdotool({"type", "73.45"});
    xdotool({"key", "Return"});
    ClickOn("Button5");
    ClickOn("Button6");
    xdotool({"key", "space"});
    EXPECT_TRUE(Eventually([] { return Text("Edit7") == "73.45 "; })) << Text("Edit7");
    Idle();
    ExpectSent({});

    // A change of tab reads the amounts anew: payment is offered again.
    PickTab(0);
    Idle();
    ExpectSent({{76, "T"}});
    EXPECT_TRUE(StateOf("Button5").enabled);
    EXPECT_TRUE(StateOf("Button6").enabled);
    PickTab(1);
    Idle();
    ExpectSent({{76, "T"}});
    EXPECT_EQ(Text("Edit7"), "0.00");
}

// Killed while its payment's answer is lost (the registrar took it): the
// next start, with the same journal, settles it from the paid amount it
// reads and tells it once, before the analysis result.
TEST_F(WindowTest, PaymentPendingWhenKilledIsSettledByTheNextStartAndToldOnce) {
    sim::FaultRule lost = Fault(sim::FaultKind::Mute, 53);
    lost.times = 1;
    Start(sim::Receipt::Fiscal, 10000, 5000, {lost});
    OpenClosingPage();
    TypeInto("Edit7", "10");
    Click("Button5");
    AwaitSent(53);
    // As a power cut or the task manager ends it: no handler runs.
    ::kill(-program_, SIGKILL);
    ASSERT_NE(WaitExit(program_, 20000), -1) << "still running after SIGKILL";
    program_ = -1;
    // Died before the read-back: only the journal knows of the payment.
    ExpectSent({{76, "T"}, {53, "\tP10.00"}});
    EXPECT_EQ(Sim().paid(), 6000);
    ASSERT_TRUE(Eventually([] { return Ask("window 0") == "none"; })) << "the killed program's window stays";

    keepJournal_ = true;
    StartProgram();
    Connect();
    Click("Button3");
    const Box pending = NextBox();
    EXPECT_EQ(pending.icon, "-");
    const std::string told = "Незавершённая операция из журнала: оплата 10.00 (Наличные), оплачено до неё 50.00, "
                             "отправлена ";
    const std::string outcome = ", прошла: оплаченная сумма это подтверждает.";
    EXPECT_EQ(pending.text.rfind(told, 0), 0u) << pending.text;
    EXPECT_GT(pending.text.size(), told.size() + outcome.size()) << pending.text;
    EXPECT_EQ(pending.text.substr(pending.text.size() - std::min(pending.text.size(), outcome.size())), outcome)
        << pending.text;
    // The result comes after the box.
    ExpectTicked(0);
    EXPECT_EQ(Tabs(), TabList(0, {kAnalysis}));
    EXPECT_EQ(Ask("ok"), "ok");
    Idle();
    ExpectSent({{76, "T"}, {107, "F"}, {74, "X"}});
    ExpectTicked(3);
    EXPECT_EQ(Text("Edit1"), "100.00");
    EXPECT_EQ(Text("Edit2"), "60.00");
    EXPECT_EQ(Tabs(), TabList(0, {kAnalysis, kClose}));

    // Settled for good: the next analysis tells nothing of it.
    Analyse();
    EXPECT_EQ(Ask("box 0"), "none");
    ExpectTicked(3);
    EXPECT_EQ(Text("Edit2"), "60.00");
}

TEST_F(WindowTest, AmountThatDoesNotConvertShowsTheErrorBoxAndSendsNothing) {
    Start(sim::Receipt::Fiscal, 8595, 1250);
    OpenClosingPage();
    // An exponent without its digits is no number.
    ASSERT_EQ(Ask("settext Edit7 1e"), "ok");
    Click("Button5");
    ExpectStopBox("Неверная сумма оплаты \"1e\": это не сумма");
    Idle();
    ExpectSent({});
    EXPECT_EQ(Text("Edit5"), "");
    // The window stays up and works on, with the decimal comma a Russian
    // operator writes.
    ASSERT_EQ(Ask("settext Edit7 1,5"), "ok");
    Click("Button5");
    ExpectBoxes({"Успешно"});
    ExpectSent({{76, "T"}, {53, "\tP1.50"}, {76, "T"}});
}

TEST_F(WindowTest, RefusedAmountsShowTheErrorBoxKeepTheStatusAndPayNothing) {
    Start(sim::Receipt::Fiscal, 12345, 5000);
    OpenClosingPage();
    // A status line of its own first, for the refusals to leave alone.
    ASSERT_EQ(Ask("settext Edit7 10"), "ok");
    Click("Button5");
    ExpectBoxes({"Успешно"});
    ExpectSent({{76, "T"}, {53, "\tP10.00"}, {76, "T"}});
    ASSERT_EQ(Text("Edit5"), "Оплата проведена!");
    ASSERT_EQ(Text("Edit6"), "63.45");

    struct Refusal {
        std::string typed;
        int type;  // item of ComboBox3
        std::string button, why;
        bool byEnter;
        bool againstReceipt;  // refused only once the totals have been read
    };
    const Refusal refusals[] = {
        {"63.46", 1, "Button5", "больше неоплаченной суммы 63.45; сдача выдаётся только с наличных", false, true},
        {"63.44", 0, "Button6", "меньше неоплаченной суммы 63.45, чек не закроется", false, true},
        {"0.004", 0, "Button5", "доли копейки не оплачиваются (не более двух знаков после точки)", false, false},
        {"0", 0, "Button6", "сумма должна быть больше нуля", true, false},
        {"100000000000000000", 0, "Button5", "слишком много цифр", false, false},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.typed + " " + r.button);
        ASSERT_EQ(Ask("select ComboBox3 " + std::to_string(r.type)), "ok");
        ASSERT_EQ(Ask("settext Edit7 " + r.typed), "ok");
        Click(r.button);
        const Box box = NextBox();
        EXPECT_EQ(box.icon, "stop");
        EXPECT_EQ(box.text, "Неверная сумма оплаты \"" + r.typed + "\": " + r.why);
        if (r.byEnter) {
            xdotool({"key", "Return"});
            for (int i = 0; i < kUiMs / 50 && Ask("box 0") != "none"; ++i) std::this_thread::sleep_for(50ms);
            EXPECT_EQ(Ask("box 0"), "none") << "Enter left the box open";
        } else {
            EXPECT_EQ(Ask("ok"), "ok");
        }
        Idle();
        if (r.againstReceipt)
            ExpectSent({{76, "T"}});
        else
            ExpectSent({});
        EXPECT_EQ(Text("Edit5"), "Оплата проведена!");
        EXPECT_EQ(Text("Edit6"), "63.45");
        EXPECT_EQ(Text("Edit7"), r.typed);
        EXPECT_EQ(Tabs(), TabList(1, {kAnalysis, kClose}));
    }
    EXPECT_EQ(Sim().paid(), 6000);

    // The window works on: the rest paid and the receipt closed.
    ASSERT_EQ(Ask("settext Edit7 63.45"), "ok");
    Click("Button6");
    ExpectBoxes({"Успешно"});
    ExpectSent({{76, "T"}, {53, "\tP63.45"}, {76, "T"}, {56, ""}});
    EXPECT_EQ(Text("Edit5"), "Оплата проведена, чек закрыт!");
    EXPECT_EQ(Sim().receipt(), sim::Receipt::None);
}

// A payment type typed over the list: a text that is no item is refused
// before anything is sent, never taken for the item shown before it; an
// item's name in any case, blanks around it, is that item.
TEST_F(WindowTest, TypedPaymentTypePaysOnlyAsAnItem) {
    Start(sim::Receipt::Fiscal, 10000, 0);
    OpenClosingPage(2);
    ASSERT_EQ(Text("ComboBox3"), "Наличные");
    // By the operator's keys, and by a tool's WM_SETTEXT, which leaves the
    // list's selection where it was.
    const struct {
        const char *how;
        std::function<void()> type;
    } ways[] = {
        {"keys", [this] { TypeInto("ComboBox3", "карта"); }},
        {"WM_SETTEXT", [] { ASSERT_EQ(Ask("settext ComboBox3 карта"), "ok"); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        ASSERT_EQ(Ask("select ComboBox3 0"), "ok");
        way.type();
        ASSERT_EQ(Ask("settext Edit7 10"), "ok");
        ClickOn("Button5");
        ExpectStopBox("Неверный тип оплаты «карта»: выберите из списка");
        Idle();
        ExpectSent({});
        EXPECT_EQ(Text("Edit5"), "");
        EXPECT_EQ(Text("Edit6"), "100.00");
        EXPECT_EQ(Ask("focus"), "focus Edit7");
    }

    TypeInto("ComboBox3", " наличные ");
    ClickOn("Button5");
    ExpectBoxes({"Успешно"});
    ExpectSent({{76, "T"}, {53, "\tP10.00"}, {76, "T"}});
    EXPECT_EQ(Text("Edit5"), "Оплата проведена!");
    EXPECT_EQ(Sim().paid(), 1000);
}

TEST_F(WindowTest, ChangingTabRefreshesTheUnpaidAmount) {
    Start(sim::Receipt::Fiscal, 12345, 0);
    Connect();
    Analyse();
    EXPECT_EQ(Text("Edit1"), "123.45");
    Sim().setReceipt(sim::Receipt::Fiscal, 12345, 2345);
    PickTab(2);
    Idle();
    ExpectSent({{76, "T"}});
    EXPECT_EQ(Text("Edit6"), "100.00");
    // The analysis results do not survive a change of tab.
    EXPECT_EQ(Text("Edit1"), "");
    EXPECT_EQ(Text("Edit2"), "");
    EXPECT_EQ(Text("Edit3"), "");
    ExpectTicked(0);
    PickTab(1);
    Idle();
    ExpectSent({});
    Sim().setReceipt(sim::Receipt::Fiscal, 12345, 5);
    PickTab(0);
    Idle();
    ExpectSent({{76, "T"}});
    PickTab(2);
    Idle();
    ExpectSent({{76, "T"}});
    EXPECT_EQ(Text("Edit6"), "123.40");

    // A refused refresh: the two boxes, the analysis page brought up.
    Sim().addFault(Fault(sim::FaultKind::Nak, 76));
    PickTab(0);
    ExpectBoxes({"Ошибка приема команды", "Ошибка регистратора"});
    ExpectSent({{76, "T"}});
    EXPECT_EQ(Text("Edit3"), "Ошибка получения информации о чеке!");
    EXPECT_EQ(Tabs(), TabList(0, {kAnalysis, kCancel, kClose}));
}

// --- while a command waits -------------------------------------------------

// A silent registrar: the analysis waits out its 5 s, and the window
// answers messages all that while.
TEST_F(WindowTest, AnswersMessagesWhileACommandWaitsOnASilentRegistrar) {
    Start(sim::Receipt::Fiscal, 12345, 0);
    Connect();
    sim::FaultRule silent = Fault(sim::FaultKind::Silence, 76);
    silent.times = 1;
    Sim().addFault(silent);
    Click("Button3");
    AwaitSent(76);
    // Probes every 20 ms over most of the wait, each waited out.
    std::istringstream probe(Ask("probe 4000 20"));
    std::string word;
    int count = 0, longest = -1;
    probe >> word >> count >> longest;
    ASSERT_EQ(word, "probe") << probe.str();
    EXPECT_GE(count, 10) << probe.str();
    EXPECT_LT(longest, 500) << probe.str();
    DismissBoxes();
    ExpectSent({{76, "T"}});
}

// The payment's reference read answered late (3 s): a click on "Оплатить и
// закрыть чек" meanwhile, real or sent by a tool, closes nothing afterwards.
TEST_F(WindowTest, ClicksWhileACommandWaitsSendNothing) {
    Start(sim::Receipt::Fiscal, 12345, 5000);
    OpenClosingPage();
    sim::FaultRule late = Fault(sim::FaultKind::LateAnswer, 76);
    late.pauseMs = 3000;
    late.times = 1;
    Sim().addFault(late);
    Click("Button5");
    AwaitSent(76);
    const auto sent = std::chrono::steady_clock::now();
    ClickOn("Button6");
    Click("Button6");
    ASSERT_LT(std::chrono::steady_clock::now() - sent, 2500ms) << "the clicks came after the wait";
    ExpectBoxes({"Успешно"});
    ExpectSent({{76, "T"}, {53, "\tP73.45"}, {76, "T"}});
    EXPECT_EQ(Sim().paid(), 12345);
    EXPECT_EQ(Sim().receipt(), sim::Receipt::Fiscal);
    EXPECT_EQ(Text("Edit5"), "Оплата проведена!");
}

// Closed while a payment's answer is lost: the totals are read back, the
// operator reads the outcome, then the program ends with status 0.
TEST_F(WindowTest, CloseDuringAPaymentOfLostAnswerWaitsForItsReadBack) {
    const struct {
        const char *how;
        std::function<void()> close;
    } ways[] = {
        {"caption's button", [] { EXPECT_EQ(Ask("close"), "ok"); }},
        {"Alt+F4", [] { xdotool({"key", "alt+F4"}); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        seen_ = 0;
        Start(sim::Receipt::Fiscal, 12345, 5000);
        OpenClosingPage();
        sim::FaultRule lost = Fault(sim::FaultKind::Mute, 53);
        lost.times = 1;
        Sim().addFault(lost);
        Click("Button5");
        AwaitSent(53);
        way.close();
        EXPECT_EQ(NextBox().text, "Успешно");
        EXPECT_EQ(Ask("ok"), "ok");
        EXPECT_EQ(WaitExit(program_, 30000), 0);
        program_ = -1;
        ExpectSent({{76, "T"}, {53, "\tP73.45"}, {76, "T"}});
        EXPECT_EQ(Sim().paid(), 12345);
    }
}

// A refused refresh brings the analysis page back; the closing page's tab,
// clicked again, opens it with its refresh.
TEST_F(WindowTest, ClosingPageOpensAgainAfterARefusedRefresh) {
    Start(sim::Receipt::Fiscal, 12345, 5000);
    Connect();
    Analyse();
    sim::FaultRule refused = Fault(sim::FaultKind::Nak, 76);
    refused.times = 1;
    Sim().addFault(refused);
    ClickAt("tabat 1");
    ExpectBoxes({"Ошибка приема команды", "Ошибка регистратора"});
    ExpectSent({{76, "T"}});
    EXPECT_EQ(Tabs(), TabList(0, {kAnalysis, kClose}));
    // Past the double-click time (500 ms): two quick clicks at one place
    // are one double click, which the tab control takes as nothing.
    std::this_thread::sleep_for(1s);
    ClickAt("tabat 1");
    Idle();
    ExpectSent({{76, "T"}});
    EXPECT_EQ(Tabs(), TabList(1, {kAnalysis, kClose}));
    EXPECT_TRUE(StateOf("Button5").visible);
    EXPECT_EQ(Text("Edit6"), "73.45");
}

// --- real input -------------------------------------------------------------

TEST_F(WindowTest, PointerAndKeyboardAsTheOperatorUsesThem) {
    Start(sim::Receipt::Fiscal, 12345, 0);
    // A click that opens a box, which Enter closes.
    ASSERT_EQ(Ask("select ComboBox2 1"), "ok");
    ClickOn("Button2");
    EXPECT_EQ(NextBox().text.rfind("Невозможно подключить порт\\n\\nCOM2 ", 0), 0u);
    xdotool({"key", "Return"});
    EXPECT_TRUE(Eventually([] { return Ask("box 0") == "none"; }));
    EXPECT_TRUE(Eventually([] { return Ask("focus") == "focus Button2"; }));
    ASSERT_EQ(Ask("select ComboBox2 0"), "ok");
    // Enter on the focused button.
    xdotool({"key", "Return"});
    EXPECT_TRUE(Eventually([] { return Text("Label11") == "Порт подключен !"; }));
    // Connected: Enter now asks for the receipt's state.
    EXPECT_TRUE(Eventually([] { return Ask("focus") == "focus Button3"; })) << Ask("focus");
    // Tab goes round the controls in the form file's tab order, into the
    // page on show after the tab control (the port and speed boxes are
    // locked now, the check boxes are indicators, disabled, the status
    // lines are read only): from Button3, once round.
    std::vector<std::string> cycle;
    for (const std::string &name : Form().TabStopsIn(Form().name)) {
        if (name == core::form::ControlOf(core::Choice::Port) || name == core::form::ControlOf(core::Choice::Speed))
            continue;
        cycle.push_back(name);
        if (name == core::form::kPages)
            for (const std::string &inPage : Form().TabStopsIn(core::form::ControlOf(core::Page::Analysis)))
                if (Form().Control(inPage).enabled && !Form().Control(inPage).readOnly) cycle.push_back(inPage);
    }
    const auto button3 = std::find(cycle.begin(), cycle.end(), "Button3");
    ASSERT_NE(button3, cycle.end());
    std::rotate(cycle.begin(), button3 + 1, cycle.end());
    ASSERT_GT(cycle.size(), 3u);
    for (const std::string &next : cycle) {
        xdotool({"key", "Tab"});
        EXPECT_TRUE(Eventually([&] { return Ask("focus") == "focus " + next; })) << next;
    }
    xdotool({"key", "shift+Tab"});
    EXPECT_TRUE(Eventually([&] { return Ask("focus") == "focus " + cycle[cycle.size() - 2]; }));
    // Back to the analysis button: Space presses the focused button.
    xdotool({"key", "Tab"});
    EXPECT_TRUE(Eventually([&] { return Ask("focus") == "focus Button3"; })) << Ask("focus");
    // With one tab there is no other to change to.
    xdotool({"key", "ctrl+Tab"});
    xdotool({"key", "space"});
    EXPECT_TRUE(Eventually([&] { return Sim().requests().size() == 3; }));
    // Input made while a command waits is dropped: each command ends first.
    Idle();
    EXPECT_TRUE(Eventually([] { return Tabs() == TabList(0, {kAnalysis, kCancel, kClose}); }));
    ExpectSent({{76, "T"}, {107, "F"}, {74, "X"}});
    // Ctrl+Tab and Ctrl+Shift+Tab change tab as a click does.
    xdotool({"key", "ctrl+Tab"});
    EXPECT_TRUE(Eventually([] { return Tabs() == TabList(1, {kAnalysis, kCancel, kClose}); }));
    xdotool({"key", "ctrl+Tab"});
    EXPECT_TRUE(Eventually([] { return Text("Edit6") == "123.45"; }));
    Idle();
    ExpectSent({{76, "T"}});
    EXPECT_EQ(Tabs(), TabList(2, {kAnalysis, kCancel, kClose}));
    xdotool({"key", "ctrl+shift+Tab"});
    EXPECT_TRUE(Eventually([] { return Tabs() == TabList(1, {kAnalysis, kCancel, kClose}); }));
    // A click on a tab.
    ClickAt("tabat 0");
    EXPECT_TRUE(Eventually([] { return Tabs() == TabList(0, {kAnalysis, kCancel, kClose}); }));
    EXPECT_TRUE(Eventually([&] { return Sim().requests().size() == seen_ + 1; }));
    Idle();
    ExpectSent({{76, "T"}});
    // A button on a page takes the click where it stands.
    ClickOn("Button3");
    EXPECT_TRUE(Eventually([&] { return Sim().requests().size() == seen_ + 3; }));
    Idle();
    ExpectSent({{76, "T"}, {107, "F"}, {74, "X"}});
    ClickOn("Button2");
    EXPECT_TRUE(Eventually([] { return Text("Label11") == "Порт отключен !"; }));
}

// --- the trace and the way out ----------------------------------------------

TEST_F(WindowTest, TraceRecordsEachCommandAndABadTraceFileIsTold) {
    const fs::path trace = WorkDir() / "trace.txt";
    fs::remove(trace);
    Start(sim::Receipt::Fiscal, 12345, 0, {}, {{"TALONAR_TRACE", "Z:" + trace.string()}});
    Connect();
    Analyse();
    EXPECT_EQ(CloseWindow(), 0);
    std::ifstream in(trace);
    std::string line;
    int records = 0;
    while (std::getline(in, line))
        if (line.rfind("time ", 0) == 0) ++records;
    EXPECT_EQ(records, 3);

    StartProgram({{"TALONAR_TRACE", "Z:" + (WorkDir() / "no such folder" / "trace.txt").string()}});
    const Box box = NextBox();
    EXPECT_EQ(box.text.rfind("Невозможно открыть файл протокола ", 0), 0u) << box.text;
    EXPECT_EQ(Ask("ok"), "ok");
    Idle();
    Connect();
    EXPECT_EQ(CloseWindow(), 0);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
    Start(sim::Receipt::Fiscal, 12345, 0);
    Connect();
    Analyse();
    // By the caption's button, connected.
    EXPECT_EQ(CloseWindow(), 0);
    // By "Закрыть".
    StartProgram();
    Idle();
    Click("Button1");
    EXPECT_EQ(WaitExit(program_, 20000), 0);
    program_ = -1;
}

// At 144 DPI every place and size, and the font, scale by 1.5, rounded as
// MulDiv rounds.
TEST_F(WindowTest, ScalesWithTheSystemDpi) {
    struct Dpi {
        explicit Dpi(const char *dpi) {
            EXPECT_EQ(RunToEnd({"wine", "reg", "add", kDpiKey, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi, "/f"}),
                      0);
            Desktop::Get().RestartDriver();
        }
        ~Dpi() {
            RunToEnd({"wine", "reg", "delete", kDpiKey, "/v", "LogPixels", "/f"});
            Desktop::Get().RestartDriver();
        }
    };
    const Dpi dpi("144");
    Start(sim::Receipt::Fiscal, 12345, 0);
    std::istringstream client(Ask("client"));
    std::string word;
    int width = 0, height = 0;
    client >> word >> width >> height;
    auto scaled = [](int pixels) { return (pixels * 144 + 48) / 96; };
    EXPECT_EQ(width, scaled(Form().width));
    EXPECT_EQ(height, scaled(Form().height));
    // A button, a combo box (its selection field) and, relative to the page
    // area, a page's status line.
    for (const char *name : {"Button1", "ComboBox2", "Edit3"}) {
        const FormControl &c = Form().Control(name);
        const State s = StateOf(name);
        EXPECT_EQ(std::vector<int>({s.x, s.y, s.width, s.height}),
                  std::vector<int>({scaled(c.x), scaled(c.y), scaled(c.width), scaled(c.height)}))
            << name;
    }
    // The font too: the label's text is half as wide again.
    const FormControl &label5 = Form().Control("Label5");
    EXPECT_GT(StateOf("Label5").width, label5.width * 14 / 10);
    EXPECT_GT(StateOf("Label5").height, label5.height * 13 / 10);
    EXPECT_EQ(CloseWindow(), 0);
}

// docs/screenshot-windows.png: the analysis page and the closing page side
// by side, as the README shows them. Run on request only:
//   TALONAR_SCREENSHOT=docs/screenshot-windows.png win32_window_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'
// (one command line).
TEST_F(WindowTest, DISABLED_Screenshot) {
    const char *out = std::getenv("TALONAR_SCREENSHOT");
    ASSERT_NE(out, nullptr) << "TALONAR_SCREENSHOT names the picture to write";
    Start(sim::Receipt::Fiscal, 12345, 5000);
    Connect();
    Analyse();
    auto shoot = [](const fs::path &file) {
        std::istringstream client(Ask("client"));
        std::string word, x, y, w, h;
        client >> word >> word >> word >> word >> x >> y >> w >> h;
        const std::string script = "import sys; from PIL import ImageGrab; x, y, w, h = map(int, sys.argv[2:6]); "
                                   "ImageGrab.grab(xdisplay=sys.argv[1]).crop((x, y, x + w, y + h)).save(sys.argv[6])";
        EXPECT_EQ(RunToEnd({"/usr/bin/python3", "-c", script, std::getenv("DISPLAY"), x, y, w, h, file.string()}), 0);
    };
    shoot(WorkDir() / "analysis.png");
    PickTab(1);
    Idle();
    shoot(WorkDir() / "closing.png");
    const std::string join = "import sys; from PIL import Image; a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2]); "
                             "s = Image.new('RGB', (a.width + b.width + 12, a.height), 'white'); "
                             "s.paste(a, (0, 0)); s.paste(b, (a.width + 12, 0)); s.save(sys.argv[3], optimize=True)";
    EXPECT_EQ(RunToEnd({"/usr/bin/python3", "-c", join, (WorkDir() / "analysis.png").string(),
                   (WorkDir() / "closing.png").string(), out}),
              0);
}

}  // namespace
}  // namespace talonar::win32test

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new talonar::win32test::Desktop);
    return RUN_ALL_TESTS();
}
