// Reads a shortcut (.lnk) the way the shell does and prints what it points
// at, one "name=value" line each, in UTF-8:
//   shortcut_probe.exe FILE.lnk
// target, arguments, workdir, icon (path,index). Exit status 1 when the
// file cannot be read as a shortcut.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t *text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    // The wide command line: a shortcut's name is rarely ASCII.
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        std::fprintf(stderr, "usage: shortcut_probe FILE.lnk\n");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr))) return 1;
    IShellLinkW *link = nullptr;
    IPersistFile *file = nullptr;
    int status = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(argv[1], STGM_READ))) {
        wchar_t text[MAX_PATH * 2] = {};
        int index = 0;
        link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
        std::printf("target=%s\n", Utf8(text).c_str());
        text[0] = L'\0';
        link->GetArguments(text, MAX_PATH * 2);
        std::printf("arguments=%s\n", Utf8(text).c_str());
        text[0] = L'\0';
        link->GetWorkingDirectory(text, MAX_PATH * 2);
        std::printf("workdir=%s\n", Utf8(text).c_str());
        text[0] = L'\0';
        link->GetIconLocation(text, MAX_PATH * 2, &index);
        std::printf("icon=%s,%d\n", Utf8(text).c_str(), index);
        status = 0;
    } else {
        std::fprintf(stderr, "shortcut_probe: cannot read %s as a shortcut\n", Utf8(argv[1]).c_str());
    }
    if (file != nullptr) file->Release();
    if (link != nullptr) link->Release();
    CoUninitialize();
    return status;
}
