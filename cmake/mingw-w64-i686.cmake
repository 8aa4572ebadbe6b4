# Cross build for 32-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-windows-x86 --toolchain cmake/mingw-w64-i686.cmake
# No emulator: 32-bit programs need wine32, which cannot be installed beside
# this machine's 64-bit Wine, so this tree's files are checked, not run.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALONAR_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
