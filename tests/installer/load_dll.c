/* A till program as most are, 32-bit, that loads talonar_link.dll by its
 * plain name, wherever Windows' search finds it, and takes OpenPort from it.
 * Prints the path of the DLL it loaded; exit status 0 when both worked, else
 * 1 with Windows' error code. */
#include <stdio.h>

#include <windows.h>

int main(void) {
    HMODULE dll = LoadLibraryA("talonar_link.dll");
    if (!dll) {
        printf("LoadLibraryA failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(dll, path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        printf("GetModuleFileNameA failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    if (!GetProcAddress(dll, "OpenPort")) {
        printf("GetProcAddress OpenPort failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    printf("%s\n", path);
    return 0;
}
