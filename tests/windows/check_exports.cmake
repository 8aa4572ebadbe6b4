# Compares the export table of a DLL with the functions that link.h
# declares, and checks that a program or DLL needs no DLL but the system's.
#   cmake -DOBJDUMP=... -DHEADER=link.h -DDLL=talonar_link.dll -P check_exports.cmake
#   cmake -DOBJDUMP=... -DIMPORTS_OF=prog.exe -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

# Windows' own DLLs; anything else would have to travel with the program.
set(system_dlls ADVAPI32.dll KERNEL32.dll msvcrt.dll USER32.dll WS2_32.dll)

function(dump file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(DEFINED DLL)
  file(READ ${HEADER} header)
  string(REGEX MATCHALL "TALONAR_CALL \\*?[A-Za-z]+\\(" decls "${header}")
  set(declared)
  foreach(d ${decls})
    string(REGEX REPLACE "TALONAR_CALL \\*?([A-Za-z]+)\\(" "\\1" name "${d}")
    list(APPEND declared ${name})
  endforeach()
  list(SORT declared)

  dump(${DLL} text)
  # Brackets would upset CMake's lists.
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REGEX MATCH "<Ordinal/Name Pointer> Table\n([^\n]+\n)+" table "${text}")
  string(REGEX MATCHALL "\t<[ 0-9]+> [A-Za-z_0-9@]+\n" rows "${table}")
  set(exported)
  foreach(r ${rows})
    string(REGEX REPLACE "\t<[ 0-9]+> ([A-Za-z_0-9@]+)\n" "\\1" name "${r}")
    list(APPEND exported ${name})
  endforeach()
  list(SORT exported)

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
string(REGEX MATCHALL "DLL Name: [^\n]+" rows "${text}")
foreach(r ${rows})
  string(SUBSTRING "${r}" 10 -1 name)
  list(FIND system_dlls ${name} found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${IMPORTS_OF} needs ${name}, which is not a system DLL")
  endif()
  message(STATUS "${IMPORTS_OF} imports ${name}")
endforeach()
