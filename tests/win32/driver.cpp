// driver.exe: drives talonar.exe from outside, as an operator or an
// automation tool would, under the same Wine server. Reads one command a
// line from standard input and answers one line on standard output.
// Controls are named as in the layout (Button2, Edit7, TabSheet3...).
//
//   window MS [CAPTION] wait for the main window (or another program's window
//                      of that caption): "ok PID" or "none"
//   text NAME          "text T" (CR, LF and \ escaped as \r, \n, \\)
//   state NAME         "state VISIBLE ENABLED CHECKED X Y W H" (place in the parent's client area)
//   kind NAME          "kind CLASS STYLE EXSTYLE PARENT" (hex styles, the parent's name)
//   controls           "controls NAME NAME..." of the layout's controls the window has, in the layout's order
//   items NAME         "items SELECTED|ITEM|ITEM..." of a combo box
//   select NAME I      select item I of a combo box
//   settext NAME T     replace the text of an edit or editable combo box
//   click NAME         post BM_CLICK to a button
//   tabs               "tabs SELECTED|CAPTION|CAPTION..."
//   tab I              the operator picks tab I (TCM_SETCURFOCUS)
//   tabat I            "screen X Y", the centre of tab I on the screen
//   focus              "focus NAME" of the control with the keyboard focus
//   box MS             wait for a message box: "box CAPTION|TEXT|ICON" or "none"; ICON is the
//                      system icon shown (stop, warning, information, question, other) or -
//   ok                 press the box's OK: "ok" once it is gone
//   idle MS            wait until what was posted has been handled, no command waits and no box
//                      is open: "idle" or "busy"
//   cursor             "cursor HANDLE" of the cursor on show
//   screen NAME        "screen X Y", the centre of a control on the screen
//   pixels NAME R G B  "pixels N": how many pixels of the control show that colour
//   client             "client W H" of the main window; "frame X Y W H" follows
//   style              "style STYLE EXSTYLE OWNER" of the main window
//   close              close the window as its caption's button does
//   probe MS STEP      for MS ms, WM_NULL to the window every STEP ms, each waited out:
//                      "probe N LONGEST GAP", N probes, the longest one's ms and the
//                      longest ms between two answers
//   version FILE       "version A.B.C.D" of a program file
//   resources FILE     what its manifest asks for and its icon's sizes
//   quit
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/texts.h"
#include "win32/layout.h"
#include "win32/wide.h"

namespace {

using talonar::win32::Find;
using talonar::win32::Utf8;
using talonar::win32::Wide;

constexpr UINT kWait = 5000;

HWND gForm = nullptr;
DWORD gPid = 0;

std::string Escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// Messages wait up to kWait, not SMTO_ABORTIFHUNG: a window whose thread
// has just come out of a long command (a 5 s timeout) counts as hung for a
// moment, though its box is about to pump messages.
std::wstring TextOf(HWND w) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kWait, &length)) return L"?";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, kWait,
                        &got);
    text.resize(got);
    return text;
}

std::wstring ClassOf(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

struct Search {
    int id;
    HWND found;
};

BOOL CALLBACK ById(HWND w, LPARAM param) {
    auto *search = reinterpret_cast<Search *>(param);
    if (GetDlgCtrlID(w) != search->id) return TRUE;
    search->found = w;
    return FALSE;
}

HWND Control(const std::string &name) {
    if (name == "Form") return gForm;
    const auto *entry = Find(name);
    if (entry == nullptr || gForm == nullptr) return nullptr;
    Search search{static_cast<int>(entry->id), nullptr};
    EnumChildWindows(gForm, ById, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string NameOf(HWND w) {
    if (w == nullptr) return "-";
    if (w == gForm) return "Form";
    for (const auto &entry : talonar::win32::Controls())
        if (GetDlgCtrlID(w) == static_cast<int>(entry.id) && GetAncestor(w, GA_ROOT) == gForm) return entry.name;
    // A combo box's own edit.
    if (HWND parent = GetParent(w); parent != nullptr && parent != gForm && ClassOf(parent) == L"ComboBox")
        return NameOf(parent);
    return Utf8(ClassOf(w));
}

struct Boxes {
    std::vector<HWND> found;
};

BOOL CALLBACK CollectBoxes(HWND w, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == gPid && IsWindowVisible(w) && ClassOf(w) == L"#32770")
        reinterpret_cast<Boxes *>(param)->found.push_back(w);
    return TRUE;
}

HWND OpenBox() {
    Boxes boxes;
    EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&boxes));
    return boxes.found.empty() ? nullptr : boxes.found.front();
}

template <typename Ready>
bool WaitFor(int ms, Ready ready) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    for (;;) {
        if (ready()) return true;
        if (static_cast<LONG>(GetTickCount() - end) >= 0) return false;
        Sleep(20);
    }
}

BOOL CALLBACK FindIcon(HWND w, LPARAM param) {
    DWORD_PTR icon = 0;
    if (ClassOf(w) == L"Static" && (GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(w) &&
        SendMessageTimeoutW(w, STM_GETICON, 0, 0, SMTO_NORMAL, kWait, &icon) && icon != 0) {
        *reinterpret_cast<HWND *>(param) = w;
        return FALSE;
    }
    return TRUE;
}

// A 32-bit picture to draw into or copy the screen into.
class Canvas {
public:
    Canvas(int width, int height) : count_(static_cast<std::size_t>(width) * height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    HDC Dc() const { return dc_; }
    std::vector<DWORD> Pixels() const {
        GdiFlush();
        std::vector<DWORD> out(bits_, bits_ + count_);
        for (DWORD &p : out) p &= 0xFFFFFF;
        return out;
    }

private:
    std::size_t count_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    DWORD *bits_ = nullptr;
};

std::vector<DWORD> Drawn(HICON icon, int width, int height, int background) {
    Canvas canvas(width, height);
    RECT all{0, 0, width, height};
    FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(GetStockObject(background)));
    DrawIconEx(canvas.Dc(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    return canvas.Pixels();
}

bool Near(DWORD a, DWORD b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
    return true;
}

// Which system icon an icon control of a box shows, told by its pixels on
// the screen: another process's icon handle cannot be looked into. Each
// candidate is drawn as the control draws it; only the pixels it covers
// wholly (the same on black and on white) are compared.
std::string IconOnScreen(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return "other";
    const struct {
        const char *name;
        LPCWSTR id;
    } candidates[] = {{"stop", IDI_HAND}, {"warning", IDI_EXCLAMATION}, {"information", IDI_ASTERISK},
                      {"question", IDI_QUESTION}};
    std::string found = "other";
    // The box may not have painted yet.
    WaitFor(3000, [&] {
        Canvas screen(width, height);
        HDC desktop = GetDC(nullptr);
        BitBlt(screen.Dc(), 0, 0, width, height, desktop, r.left, r.top, SRCCOPY);
        ReleaseDC(nullptr, desktop);
        const std::vector<DWORD> shown = screen.Pixels();
        for (const auto &c : candidates) {
            HICON icon = LoadIconW(nullptr, c.id);
            const std::vector<DWORD> black = Drawn(icon, width, height, BLACK_BRUSH);
            const std::vector<DWORD> white = Drawn(icon, width, height, WHITE_BRUSH);
            std::size_t covered = 0, same = 0;
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (black[i] != white[i]) continue;
                ++covered;
                if (Near(black[i], shown[i])) ++same;
            }
            if (covered * 4 >= shown.size() && same * 100 >= covered * 95) {
                found = c.name;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool Expired(DWORD end) { return static_cast<LONG>(GetTickCount() - end) >= 0; }

// Whether the window's thread takes input: a key typed into Edit8 (which no
// code of the window reads) and rubbed out, then a new limit for it. While
// a command waits the window drops input but takes the limit; only a loop
// that takes input (the main one, a box's) leaves Edit8 modified. Posted
// messages are taken in order, so each probe ends before the next.
WPARAM gMarker = 1000;

bool TakesInput(DWORD end) {
    HWND edit = Control("Edit8");
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(edit, EM_SETMODIFY, FALSE, 0, SMTO_NORMAL, kWait, &r)) return false;
    PostMessageW(edit, WM_CHAR, L'x', 0);
    PostMessageW(edit, WM_CHAR, L'\b', 0);
    PostMessageW(edit, EM_SETLIMITTEXT, ++gMarker, 0);
    for (;;) {
        DWORD_PTR limit = 0;
        if (SendMessageTimeoutW(edit, EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL, 100, &limit) && limit == gMarker) break;
        if (Expired(end)) return false;
        Sleep(20);
    }
    DWORD_PTR modified = 0;
    return SendMessageTimeoutW(edit, EM_GETMODIFY, 0, 0, SMTO_NORMAL, kWait, &modified) && modified != 0;
}

// No box open and the window taking input, twice in a row: the second time
// after what the window posted itself meanwhile (a change of tab posts its
// refresh).
bool Idle(int ms) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    for (int rounds = 0; rounds < 2;) {
        if (OpenBox() == nullptr && TakesInput(end) && OpenBox() == nullptr) {
            ++rounds;
            continue;
        }
        rounds = 0;
        if (Expired(end)) return false;
        Sleep(20);
    }
    return true;
}

RECT PlaceInParent(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(w), reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// The tab captions, read through the window's own memory as any tool must.
std::string Tabs(HWND tabs) {
    DWORD_PTR count = 0, selected = 0;
    SendMessageTimeoutW(tabs, TCM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, kWait, &count);
    SendMessageTimeoutW(tabs, TCM_GETCURSEL, 0, 0, SMTO_NORMAL, kWait, &selected);
    std::string out = std::to_string(static_cast<int>(selected));
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, gPid);
    if (process == nullptr) return out + "|?";
    constexpr int kChars = 128;
    const SIZE_T room = sizeof(TCITEMW) + kChars * sizeof(wchar_t);
    auto *remote = static_cast<char *>(VirtualAllocEx(process, nullptr, room, MEM_COMMIT, PAGE_READWRITE));
    for (DWORD_PTR i = 0; i < count; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = reinterpret_cast<wchar_t *>(remote + sizeof(TCITEMW));
        item.cchTextMax = kChars;
        WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
        DWORD_PTR ok = 0;
        SendMessageTimeoutW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, kWait, &ok);
        wchar_t text[kChars] = {};
        ReadProcessMemory(process, remote + sizeof(TCITEMW), text, sizeof text - sizeof(wchar_t), nullptr);
        out += '|';
        out += Utf8(text);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return out;
}

// The centre of tab `index` on the screen.
std::string TabAt(HWND tabs, int index) {
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, gPid);
    if (process == nullptr) return "none";
    void *remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    DWORD_PTR ok = 0;
    SendMessageTimeoutW(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, kWait, &ok);
    RECT r{};
    ReadProcessMemory(process, remote, &r, sizeof r, nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    if (!ok) return "none";
    MapWindowPoints(tabs, HWND_DESKTOP, reinterpret_cast<POINT *>(&r), 2);
    return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

std::string Items(HWND box) {
    DWORD_PTR count = 0, selected = 0;
    SendMessageTimeoutW(box, CB_GETCOUNT, 0, 0, SMTO_NORMAL, kWait, &count);
    SendMessageTimeoutW(box, CB_GETCURSEL, 0, 0, SMTO_NORMAL, kWait, &selected);
    std::string out = std::to_string(static_cast<int>(selected));
    for (DWORD_PTR i = 0; i < count; ++i) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(box, CB_GETLBTEXTLEN, i, 0, SMTO_NORMAL, kWait, &length);
        std::wstring item(length + 1, L'\0');
        SendMessageTimeoutW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()), SMTO_NORMAL, kWait,
                            &length);
        item.resize(length);
        out += '|';
        out += Utf8(item);
    }
    return out;
}

std::string Hex(LONG_PTR v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(v));
    return buf;
}

std::string Run(const std::string &line) {
    std::istringstream in(line);
    std::string command, name;
    in >> command;
    if (command == "window") {
        int ms = 0;
        in >> ms;
        std::string other;
        std::getline(in >> std::ws, other);
        const std::wstring caption = Wide(other.empty() ? talonar::core::texts::kCaption : other);
        const bool found = WaitFor(ms, [&] {
            gForm = FindWindowW(other.empty() ? L"TalonarForm" : nullptr, caption.c_str());
            return gForm != nullptr && IsWindowVisible(gForm);
        });
        if (!found) return "none";
        GetWindowThreadProcessId(gForm, &gPid);
        return "ok " + std::to_string(gPid);
    }
    if (command == "box") {
        int ms = 0;
        in >> ms;
        HWND box = nullptr;
        if (!WaitFor(ms, [&] { return (box = OpenBox()) != nullptr; })) return "none";
        HWND text = GetDlgItem(box, 0xFFFF);
        HWND icon = nullptr;
        EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&icon));
        const bool owned = GetWindow(box, GW_OWNER) == gForm;
        return "box " + Utf8(TextOf(box)) + "|" + Escape(Utf8(TextOf(text))) + "|" +
               (icon != nullptr ? IconOnScreen(icon) : "-") + (owned ? "" : "|not owned by the window");
    }
    if (command == "ok") {
        HWND box = OpenBox();
        if (box == nullptr) return "no box";
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        if (!WaitFor(10000, [&] { return !IsWindow(box) || !IsWindowVisible(box); })) return "still open";
        return "ok";
    }
    if (command == "idle") {
        int ms = 0;
        in >> ms;
        return Idle(ms) ? "idle" : "busy";
    }
    if (command == "controls") {
        std::string out = "controls";
        for (const auto &entry : talonar::win32::Controls())
            if (Control(entry.name) != nullptr) out.append(" ").append(entry.name);
        return out;
    }
    if (command == "tabs") return "tabs " + Tabs(Control("PageControl1"));
    if (command == "tab") {
        int index = 0;
        in >> index;
        PostMessageW(Control("PageControl1"), TCM_SETCURFOCUS, index, 0);
        return "ok";
    }
    if (command == "tabat") {
        int index = 0;
        in >> index;
        return "screen " + TabAt(Control("PageControl1"), index);
    }
    if (command == "focus") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(gForm, nullptr), &info);
        return "focus " + NameOf(info.hwndFocus);
    }
    if (command == "cursor") {
        CURSORINFO info{};
        info.cbSize = sizeof info;
        GetCursorInfo(&info);
        // Another process's cursor cannot be looked into: its handle only.
        return "cursor " + Hex(reinterpret_cast<LONG_PTR>(info.hCursor));
    }
    if (command == "client") {
        RECT client, frame;
        GetClientRect(gForm, &client);
        GetWindowRect(gForm, &frame);
        return "client " + std::to_string(client.right) + " " + std::to_string(client.bottom) + " frame " +
               std::to_string(frame.left) + " " + std::to_string(frame.top) + " " +
               std::to_string(frame.right - frame.left) + " " + std::to_string(frame.bottom - frame.top);
    }
    if (command == "style") {
        return "style " + Hex(GetWindowLongPtrW(gForm, GWL_STYLE)) + " " + Hex(GetWindowLongPtrW(gForm, GWL_EXSTYLE)) +
               " " + NameOf(GetWindow(gForm, GW_OWNER));
    }
    if (command == "close") {
        PostMessageW(gForm, WM_SYSCOMMAND, SC_CLOSE, 0);
        return "ok";
    }
    if (command == "probe") {
        int ms = 0, step = 20;
        in >> ms >> step;
        LARGE_INTEGER frequency, start, now;
        QueryPerformanceFrequency(&frequency);
        auto elapsed = [&](const LARGE_INTEGER &from) {
            QueryPerformanceCounter(&now);
            return static_cast<double>(now.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
        };
        LARGE_INTEGER begin, answered;
        QueryPerformanceCounter(&begin);
        answered = begin;
        int count = 0;
        double longest = 0, gap = 0;
        while (elapsed(begin) < ms) {
            QueryPerformanceCounter(&start);
            DWORD_PTR r = 0;
            // Waited out however long it takes: the answer's delay is the figure.
            if (!SendMessageTimeoutW(gForm, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &r)) return "probe failed";
            longest = std::max(longest, elapsed(start));
            gap = std::max(gap, elapsed(answered));
            answered = now;
            ++count;
            Sleep(step);
        }
        return "probe " + std::to_string(count) + " " + std::to_string(static_cast<int>(longest + 0.5)) + " " +
               std::to_string(static_cast<int>(gap + 0.5));
    }
    if (command == "version") {
        std::string file;
        std::getline(in >> std::ws, file);
        const std::wstring path = Wide(file);
        DWORD ignored = 0;
        std::vector<char> data(GetFileVersionInfoSizeW(path.c_str(), &ignored));
        VS_FIXEDFILEINFO *info = nullptr;
        UINT size = 0;
        if (data.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()) ||
            !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&info), &size))
            return "version none";
        return "version " + std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
               std::to_string(LOWORD(info->dwFileVersionMS)) + "." + std::to_string(HIWORD(info->dwFileVersionLS)) +
               "." + std::to_string(LOWORD(info->dwFileVersionLS));
    }
    if (command == "resources") {
        std::string file;
        std::getline(in >> std::ws, file);
        HMODULE module = LoadLibraryExW(Wide(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (module == nullptr) return "resources none";
        std::string out = "resources";
        if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
            const std::string manifest(static_cast<const char *>(LockResource(LoadResource(module, found))),
                                       SizeofResource(module, found));
            if (manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") != std::string::npos)
                out += " common-controls-6";
            if (manifest.find(">true</dpiAware>") != std::string::npos) out += " dpi-aware";
        }
        // The icon group: its sizes.
        if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON)) {
            const auto *group = static_cast<const BYTE *>(LockResource(LoadResource(module, found)));
            const int count = group[4] | (group[5] << 8);
            out += " icon";
            for (int i = 0; i < count; ++i) {
                const int width = group[6 + 14 * i];
                out += ' ';
                out += std::to_string(width == 0 ? 256 : width);
            }
        }
        FreeLibrary(module);
        return out;
    }
    in >> name;
    HWND w = Control(name);
    if (w == nullptr) return "no control " + name;
    if (command == "text") return "text " + Escape(Utf8(TextOf(w)));
    if (command == "state") {
        const RECT r = PlaceInParent(w);
        DWORD_PTR checked = 0;
        if (ClassOf(w) == L"Button") SendMessageTimeoutW(w, BM_GETCHECK, 0, 0, SMTO_NORMAL, kWait, &checked);
        return "state " + std::to_string(IsWindowVisible(w) ? 1 : 0) + " " + std::to_string(IsWindowEnabled(w) ? 1 : 0) +
               " " + std::to_string(checked) + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
               std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top);
    }
    if (command == "kind") {
        return "kind " + Utf8(ClassOf(w)) + " " + Hex(GetWindowLongPtrW(w, GWL_STYLE)) + " " +
               Hex(GetWindowLongPtrW(w, GWL_EXSTYLE)) + " " + NameOf(GetParent(w));
    }
    if (command == "items") return "items " + Items(w);
    if (command == "select") {
        int index = 0;
        in >> index;
        DWORD_PTR r = 0;
        SendMessageTimeoutW(w, CB_SETCURSEL, index, 0, SMTO_NORMAL, kWait, &r);
        SendMessageTimeoutW(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(w), SMTO_NORMAL, kWait, &r);
        return "ok";
    }
    if (command == "settext") {
        std::string text;
        std::getline(in >> std::ws, text);
        DWORD_PTR r = 0;
        SendMessageTimeoutW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()), SMTO_NORMAL, kWait,
                            &r);
        return "ok";
    }
    if (command == "click") {
        PostMessageW(w, BM_CLICK, 0, 0);
        return "ok";
    }
    if (command == "pixels") {
        int red = 0, green = 0, blue = 0;
        in >> red >> green >> blue;
        RECT r;
        GetWindowRect(w, &r);
        HDC screen = GetDC(nullptr);
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (GetPixel(screen, x, y) == RGB(red, green, blue)) ++count;
        ReleaseDC(nullptr, screen);
        return "pixels " + std::to_string(count);
    }
    if (command == "screen") {
        RECT r;
        GetWindowRect(w, &r);
        return "screen " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
    }
    return "unknown " + command;
}

}  // namespace

int main() {
    // Places as the window has them, unscaled.
    SetProcessDPIAware();
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "quit") break;
        std::cout << Run(line) << std::endl;
    }
    return 0;
}
