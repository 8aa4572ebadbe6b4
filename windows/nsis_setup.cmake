# Makes talonar-setup-<version>.exe from the files CPack staged: run by
# CPack's External generator (cpack -G External) in the 64-bit tree after
# it has installed the zip's files into CPACK_TEMPORARY_DIRECTORY, and from
# the 32-bit tree CPACK_TALONAR_X86_BUILD, installed here. What the zips
# hold is what the setup program installs: files.nsh lists those files for
# windows/talonar.nsi, which makensis builds.
#
# Also usable alone, for a setup program of other files or another version:
#   cmake -DCPACK_TEMPORARY_DIRECTORY=stage -DCPACK_TOPLEVEL_DIRECTORY=out
#         -DCPACK_PACKAGE_FILE_NAME=name -DCPACK_PACKAGE_VERSION=1.2.3
#         -DCPACK_TALONAR_MAKENSIS=makensis -DCPACK_TALONAR_NSI=talonar.nsi
#         -DCPACK_TALONAR_ICON=talonar.ico -DCPACK_TALONAR_PUBLISHER=...
#         -DCPACK_TALONAR_X86_BUILD=cross-x86 -P nsis_setup.cmake
cmake_minimum_required(VERSION 3.25)

set(stage ${CPACK_TEMPORARY_DIRECTORY})
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "nothing staged in ${stage}")
endif()

# The 32-bit build, installed here as its zip holds it: all of it for
# 32-bit Windows, and its DLL and import library (x86\bin, x86\lib) beside
# the 64-bit programs for 32-bit till programs.
if(NOT CPACK_TALONAR_X86_BUILD OR NOT EXISTS ${CPACK_TALONAR_X86_BUILD}/cmake_install.cmake)
  message(FATAL_ERROR "no 32-bit build in '${CPACK_TALONAR_X86_BUILD}' (CPACK_TALONAR_X86_BUILD): "
                      "the setup program installs it too")
endif()
set(x86_stage ${CPACK_TOPLEVEL_DIRECTORY}/talonar-x86-stage)
file(REMOVE_RECURSE ${x86_stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${CPACK_TALONAR_X86_BUILD} --prefix ${x86_stage}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing the 32-bit build ${CPACK_TALONAR_X86_BUILD} failed (${rc})")
endif()
file(GLOB_RECURSE x86_files LIST_DIRECTORIES false RELATIVE ${x86_stage} ${x86_stage}/*)
list(SORT x86_files)
set(x86_link ${x86_files})
list(FILTER x86_link INCLUDE REGEX "^(bin/.*\\.dll|lib/.*)$")
if(NOT x86_link)
  message(FATAL_ERROR "no 32-bit DLL in ${x86_stage}")
endif()

# Windows paths of the installed files, each folder's files together:
# appends to var the lines that install files (relative to folder from)
# into folder to (relative to $INSTDIR, "" for itself), and adds each to
# the lists of all installed files and their folders.
set(all_files)
set(all_dirs)
function(talonar_install_lines var from to)
  set(lines "${${var}}")
  set(last_dir "-")
  foreach(f IN LISTS ARGN)
    get_filename_component(dir ${f} DIRECTORY)
    if(NOT to STREQUAL "")
      set(dir ${to}/${dir})
      string(REGEX REPLACE "/$" "" dir "${dir}")
    endif()
    if(NOT dir STREQUAL last_dir)
      string(REPLACE "/" "\\" wdir "${dir}")
      if(dir STREQUAL "")
        string(APPEND lines "  SetOutPath \"$INSTDIR\"\n")
      else()
        string(APPEND lines "  SetOutPath \"$INSTDIR\\${wdir}\"\n")
      endif()
      set(last_dir ${dir})
    endif()
    string(APPEND lines "  File \"${from}/${f}\"\n")
    get_filename_component(name ${f} NAME)
    if(dir STREQUAL "")
      list(APPEND all_files ${name})
    else()
      list(APPEND all_files ${dir}/${name})
    endif()
    # The folder and those above it.
    while(NOT dir STREQUAL "")
      list(APPEND all_dirs ${dir})
      get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
  endforeach()
  set(${var} "${lines}" PARENT_SCOPE)
  set(all_files ${all_files} PARENT_SCOPE)
  set(all_dirs ${all_dirs} PARENT_SCOPE)
endfunction()

# talonar_add_size var from files...: adds their size in bytes to var.
function(talonar_add_size var from)
  set(size ${${var}})
  foreach(f IN LISTS ARGN)
    file(SIZE ${from}/${f} bytes)
    math(EXPR size "${size} + ${bytes}")
  endforeach()
  set(${var} ${size} PARENT_SCOPE)
endfunction()

set(install64 "!macro TalonarInstallFiles64\n")
talonar_install_lines(install64 ${stage} "" ${files})
talonar_install_lines(install64 ${x86_stage} x86 ${x86_link})
set(install32 "!macro TalonarInstallFiles32\n")
talonar_install_lines(install32 ${x86_stage} "" ${x86_files})
set(size64 0)
talonar_add_size(size64 ${stage} ${files})
talonar_add_size(size64 ${x86_stage} ${x86_link})
set(size32 0)
talonar_add_size(size32 ${x86_stage} ${x86_files})
# In KiB, rounded up.
math(EXPR size64 "(${size64} + 1023) / 1024")
math(EXPR size32 "(${size32} + 1023) / 1024")

# The uninstaller removes what either installs, by name.
set(uninstall "!macro TalonarUninstallFiles\n")
set(binaries "!macro TalonarBinaries\n")
list(REMOVE_DUPLICATES all_files)
list(SORT all_files)
foreach(f IN LISTS all_files)
  string(REPLACE "/" "\\" wf "${f}")
  string(APPEND uninstall "  Delete \"$INSTDIR\\${wf}\"\n")
  if(f MATCHES "\\.(exe|dll)$")
    string(APPEND binaries "  !insertmacro TalonarCheckFile \"${wf}\"\n")
  endif()
endforeach()
# Deepest folders first, so each is empty when its turn comes.
list(REMOVE_DUPLICATES all_dirs)
list(SORT all_dirs ORDER DESCENDING)
foreach(dir IN LISTS all_dirs)
  string(REPLACE "/" "\\" wdir "${dir}")
  string(APPEND uninstall "  RMDir \"$INSTDIR\\${wdir}\"\n")
endforeach()

set(nsh ${CPACK_TOPLEVEL_DIRECTORY}/files.nsh)
file(WRITE ${nsh}
  "; The staged files of ${CPACK_PACKAGE_FILE_NAME}, written by nsis_setup.cmake.\n"
  "${install64}!macroend\n"
  "${install32}!macroend\n"
  "${uninstall}!macroend\n"
  "${binaries}!macroend\n"
  "!define TALONAR_SIZE_KB_64 ${size64}\n"
  "!define TALONAR_SIZE_KB_32 ${size32}\n")

set(setup ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.exe)
execute_process(
  COMMAND ${CPACK_TALONAR_MAKENSIS} -V2 -INPUTCHARSET UTF8
          -DVERSION=${CPACK_PACKAGE_VERSION} -DFILES=${nsh} -DICON=${CPACK_TALONAR_ICON}
          -DPUBLISHER=${CPACK_TALONAR_PUBLISHER} -DOUTFILE=${setup} ${CPACK_TALONAR_NSI}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "makensis failed (${rc}) on ${CPACK_TALONAR_NSI}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${setup})
