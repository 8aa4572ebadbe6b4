# Makes talonar-setup-<version>-x64.exe from the files CPack staged: run by
# CPack's External generator (cpack -G External) after it has installed the
# zip's files into CPACK_TEMPORARY_DIRECTORY. What the zip holds is what
# the setup program installs: files.nsh lists the staged files for
# windows/talonar.nsi, which makensis builds.
#
# Also usable alone, for a setup program of other files or another version:
#   cmake -DCPACK_TEMPORARY_DIRECTORY=stage -DCPACK_TOPLEVEL_DIRECTORY=out
#         -DCPACK_PACKAGE_FILE_NAME=name -DCPACK_PACKAGE_VERSION=1.2.3
#         -DCPACK_TALONAR_MAKENSIS=makensis -DCPACK_TALONAR_NSI=talonar.nsi
#         -DCPACK_TALONAR_ICON=talonar.ico -DCPACK_TALONAR_PUBLISHER=...
#         -P nsis_setup.cmake
cmake_minimum_required(VERSION 3.25)

set(stage ${CPACK_TEMPORARY_DIRECTORY})
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "nothing staged in ${stage}")
endif()

# Windows paths of the installed files, each folder's files together.
set(install "!macro TalonarInstallFiles\n")
set(uninstall "!macro TalonarUninstallFiles\n")
set(binaries "!macro TalonarBinaries\n")
set(dirs)
set(size 0)
set(last_dir "-")
foreach(f IN LISTS files)
  get_filename_component(dir ${f} DIRECTORY)
  string(REPLACE "/" "\\" wf "${f}")
  string(REPLACE "/" "\\" wdir "${dir}")
  if(NOT dir STREQUAL last_dir)
    if(dir STREQUAL "")
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\\${wdir}\"\n")
      list(APPEND dirs ${dir})
    endif()
    set(last_dir ${dir})
  endif()
  string(APPEND install "  File \"${stage}/${f}\"\n")
  string(APPEND uninstall "  Delete \"$INSTDIR\\${wf}\"\n")
  if(f MATCHES "\\.(exe|dll)$")
    string(APPEND binaries "  !insertmacro TalonarCheckFile \"${wf}\"\n")
  endif()
  file(SIZE ${stage}/${f} bytes)
  math(EXPR size "${size} + ${bytes}")
endforeach()
# Deepest folders first, so each is empty when its turn comes.
list(REMOVE_DUPLICATES dirs)
list(SORT dirs ORDER DESCENDING)
foreach(dir IN LISTS dirs)
  string(REPLACE "/" "\\" wdir "${dir}")
  string(APPEND uninstall "  RMDir \"$INSTDIR\\${wdir}\"\n")
endforeach()
math(EXPR size_kb "(${size} + 1023) / 1024")

set(nsh ${CPACK_TOPLEVEL_DIRECTORY}/files.nsh)
file(WRITE ${nsh}
  "; The staged files of ${CPACK_PACKAGE_FILE_NAME}, written by nsis_setup.cmake.\n"
  "${install}!macroend\n"
  "${uninstall}!macroend\n"
  "${binaries}!macroend\n"
  "!define TALONAR_SIZE_KB ${size_kb}\n")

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
