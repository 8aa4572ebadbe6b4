# What both Windows toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and TALONAR_MINGW_TRIPLET first. Debian's -posix compilers, whose C++
# library has std::thread and friends.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TALONAR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALONAR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TALONAR_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${TALONAR_MINGW_TRIPLET}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${TALONAR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static, so that programs and the DLL need nothing on the till
# but the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Windows 7 SP1 is the oldest Windows the utility is for: the headers hold
# back most of what is newer (not all: mingw-w64 declares some Windows 8
# functions whatever the version, so tests/windows/win7_imports.sh checks
# what each file imports), and every program and DLL says 6.1 in its PE
# header. Directory properties rather than *_INIT flags, so that a tree
# configured before takes them too.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
add_link_options(-Wl,--major-subsystem-version,6,--minor-subsystem-version,1,--major-os-version,6,--minor-os-version,1)
