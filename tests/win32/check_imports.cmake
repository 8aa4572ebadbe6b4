# A program needs no DLL beyond Windows' own:
#   cmake -DOBJDUMP=... -DPROGRAM=talonar.exe -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)

set(system_dlls COMCTL32.dll GDI32.dll KERNEL32.dll msvcrt.dll USER32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" rows "${text}")
if(NOT rows)
  message(FATAL_ERROR "no import table in ${PROGRAM}")
endif()
foreach(r ${rows})
  string(SUBSTRING "${r}" 10 -1 name)
  list(FIND system_dlls ${name} found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} needs ${name}, which is not a system DLL")
  endif()
  message(STATUS "${PROGRAM} imports ${name}")
endforeach()
