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
