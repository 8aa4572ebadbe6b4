# 32-bit Windows decorates a __stdcall function's name with its argument
# bytes (OpenPort becomes _OpenPort@8). Writes the .def file of plain names
# again with the decorations the compiler gave, read from the objects, so
# the DLL exports plain names (--kill-at) while its import library maps the
# decorated names that callers' compilers use onto them.
#   cmake -DNM=nm -DDEF=plain.def -DOUT=decorated.def -DOBJECTS="a.obj;b.obj" -P stdcall_def.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -g --defined-only ${OBJECTS}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECTS}")
endif()

file(STRINGS ${DEF} lines)
set(out "; Made from ${DEF} by stdcall_def.cmake: the same exports, decorated.\n")
set(in_exports FALSE)
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  if(in_exports AND name MATCHES "^[A-Za-z_][A-Za-z_0-9]*$")
    string(REGEX MATCH " T _${name}@[0-9]+\n" found "${symbols}")
    if(NOT found)
      message(FATAL_ERROR "no __stdcall function ${name} in the objects")
    endif()
    string(REGEX REPLACE " T _(${name}@[0-9]+)\n" "\\1" decorated "${found}")
    string(APPEND out "  ${decorated}\n")
  else()
    if(name STREQUAL "EXPORTS")
      set(in_exports TRUE)
    endif()
    string(APPEND out "${line}\n")
  endif()
endforeach()
file(WRITE ${OUT} "${out}")
