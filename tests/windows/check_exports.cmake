# Static checks of the Windows files, for builds that can run them and for
# the 32-bit one, which cannot run here:
#   cmake -DOBJDUMP=... -DHEADER=link.h -DDLL=talonar_link.dll -P check_exports.cmake
#     the export table is exactly the functions link.h declares, plain
#     names, and the DLL needs no DLL but the system's;
#   cmake -DOBJDUMP=... -DIMPORTS_OF=prog.exe [-DMACHINE=i386|x86-64] -P check_exports.cmake
#     a program or DLL needs no DLL but the system's, and is built for MACHINE;
#   cmake -DOBJDUMP=... -DCLIENT=prog.exe -DDLL=talonar_link.dll -P check_exports.cmake
#     every function the program takes from the DLL is one it exports, by
#     the plain name (what the import library gave the program's linker).
cmake_minimum_required(VERSION 3.25)

# Windows' own DLLs; anything else would have to travel with the program.
# Lower case: Windows does not tell "COMCTL32.DLL" from "comctl32.dll".
set(system_dlls advapi32.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll setupapi.dll user32.dll ws2_32.dll)

function(dump file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed")
  endif()
  # Brackets would upset CMake's lists.
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The names in the export table of a DLL, sorted.
function(exports_of dll out)
  dump(${dll} text)
  string(REGEX MATCH "<Ordinal/Name Pointer> Table\n([^\n]+\n)+" table "${text}")
  string(REGEX MATCHALL "\t<[ 0-9]+> [A-Za-z_0-9@]+\n" rows "${table}")
  set(names)
  foreach(r ${rows})
    string(REGEX REPLACE "\t<[ 0-9]+> ([A-Za-z_0-9@]+)\n" "\\1" name "${r}")
    list(APPEND names ${name})
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

if(DEFINED CLIENT)
  exports_of(${DLL} exported)
  get_filename_component(dll_name ${DLL} NAME)
  dump(${CLIENT} text)
  # The client's import directory entry for the DLL, up to the next one.
  string(FIND "${text}" "DLL Name: ${dll_name}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CLIENT} takes nothing from ${dll_name}")
  endif()
  string(SUBSTRING "${text}" ${at} -1 entry)
  string(REGEX REPLACE "\n\n.*" "" entry "${entry}")
  string(REGEX MATCHALL "\n\t[0-9a-f]+\t +[0-9]+  [^\n]+" rows "${entry}")
  if(NOT rows)
    message(FATAL_ERROR "no function of ${dll_name} found in ${CLIENT}'s imports:\n${entry}")
  endif()
  foreach(r ${rows})
    string(REGEX REPLACE "\n\t[0-9a-f]+\t +[0-9]+  ([^\n]+)" "\\1" name "${r}")
    list(FIND exported "${name}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${CLIENT} takes ${name} from ${dll_name}, which exports:\n  ${exported}")
    endif()
    message(STATUS "${CLIENT} takes ${name} from ${dll_name}")
  endforeach()
  return()
endif()

if(DEFINED DLL)
  file(READ ${HEADER} header)
  string(REGEX MATCHALL "TALONAR_CALL \\*?[A-Za-z]+\\(" decls "${header}")
  set(declared)
  foreach(d ${decls})
    string(REGEX REPLACE "TALONAR_CALL \\*?([A-Za-z]+)\\(" "\\1" name "${d}")
    list(APPEND declared ${name})
  endforeach()
  list(SORT declared)
  exports_of(${DLL} exported)

  if(NOT declared)
    message(FATAL_ERROR "no function found in ${HEADER}")
  endif()
  if(NOT exported STREQUAL declared)
    message(FATAL_ERROR "exports of ${DLL}:\n  ${exported}\nfunctions of ${HEADER}:\n  ${declared}")
  endif()
  list(LENGTH exported n)
  message(STATUS "${n} exports, the same as the header's functions: ${exported}")
  set(IMPORTS_OF ${DLL})
endif()

dump(${IMPORTS_OF} text)
if(DEFINED MACHINE)
  # objdump's names of the PE formats of the two machines.
  if(MACHINE STREQUAL i386)
    set(format pei-i386)
  else()
    set(format pei-x86-64)
  endif()
  execute_process(COMMAND ${OBJDUMP} -f ${IMPORTS_OF} OUTPUT_VARIABLE header_text)
  if(NOT header_text MATCHES "file format ${format}\n")
    message(FATAL_ERROR "${IMPORTS_OF} is not built for ${MACHINE}:\n${header_text}")
  endif()
  message(STATUS "${IMPORTS_OF}: ${format}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" rows "${text}")
foreach(r ${rows})
  string(SUBSTRING "${r}" 10 -1 name)
  string(TOLOWER "${name}" lower)
  list(FIND system_dlls ${lower} found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${IMPORTS_OF} needs ${name}, which is not a system DLL")
  endif()
  message(STATUS "${IMPORTS_OF} imports ${name}")
endforeach()
