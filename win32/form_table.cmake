# Turns the form file, ui/Unit1.ui (the Qt window's own description), into
# the C++ table the Win32 window is built from, so that the form is
# described once:
#   cmake -DFORM=ui/Unit1.ui -DOUT=form_table.h -P form_table.cmake
# Reads the part of the format the form uses: widgets with their geometry,
# text, font and a few settings, the tab stops and the custom widgets'
# base classes. Anything else of the file is passed over.
cmake_minimum_required(VERSION 3.20)

if(NOT FORM OR NOT OUT)
  message(FATAL_ERROR "form_table.cmake: give -DFORM=<form file> -DOUT=<header>")
endif()
file(READ "${FORM}" xml)
string(REPLACE "\r" "" xml "${xml}")

function(decode text out)
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  # Character references: only ASCII ones, which CMake can write.
  while(text MATCHES "&#(x?)([0-9a-fA-F]+);")
    set(ref "${CMAKE_MATCH_0}")
    if(CMAKE_MATCH_1)
      math(EXPR code "0x${CMAKE_MATCH_2}")
    else()
      set(code "${CMAKE_MATCH_2}")
    endif()
    if(code GREATER 127 OR code LESS 1)
      message(FATAL_ERROR "${FORM}: the reference ${ref} stands for no ASCII character; write the character itself")
    endif()
    string(ASCII ${code} char)
    string(REPLACE "${ref}" "${char}" text "${text}")
  endwhile()
  string(REPLACE "&amp;" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(attribute tag attr out)
  if(tag MATCHES "[ \t\n]${attr}=\"([^\"]*)\"")
    decode("${CMAKE_MATCH_1}" value)
    set(${out} "${value}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# One pass over the tags. Widgets are numbered in the file's order; w<i>_*
# hold what is read of widget i.
set(rest "${xml}")
set(count 0)
set(open_widgets "")   # indices, innermost last
set(elements "")       # names of the open elements, innermost last
set(property "")
set(tab_stops "")
set(custom_class "")
while(TRUE)
  string(FIND "${rest}" "<" lt)
  if(lt EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" 0 ${lt} chars)
  string(SUBSTRING "${rest}" ${lt} -1 rest)
  if(rest MATCHES "^<!--")
    string(FIND "${rest}" "-->" end)
    math(EXPR end "${end} + 3")
    string(SUBSTRING "${rest}" ${end} -1 rest)
    continue()
  endif()
  if(rest MATCHES "^<!\\[CDATA\\[")
    message(FATAL_ERROR "${FORM}: CDATA sections are not read; write the text plainly")
  endif()
  string(FIND "${rest}" ">" gt)
  math(EXPR inner "${gt} - 1")
  string(SUBSTRING "${rest}" 1 ${inner} tag)
  math(EXPR gt "${gt} + 1")
  string(SUBSTRING "${rest}" ${gt} -1 rest)
  if(tag MATCHES "^[?!]")
    continue()
  endif()

  list(LENGTH open_widgets depth)
  if(depth GREATER 0)
    list(GET open_widgets -1 w)
  endif()

  if(tag MATCHES "^/([A-Za-z_:.-]+)")
    # An end tag: the text just before it is the element's own when the
    # element holds text only.
    set(name "${CMAKE_MATCH_1}")
    list(POP_BACK elements)
    decode("${chars}" text)
    if(name STREQUAL "widget")
      list(POP_BACK open_widgets)
    elseif(name STREQUAL "property")
      set(property "")
    elseif(name MATCHES "^(x|y|width|height)$" AND property STREQUAL "geometry")
      string(STRIP "${text}" text)
      set(w${w}_${name} "${text}")
    elseif(name STREQUAL "string" AND property STREQUAL "text")
      set(w${w}_text "${text}")
    elseif(name STREQUAL "bool" AND property MATCHES "^(readOnly|editable|enabled)$")
      string(STRIP "${text}" text)
      set(w${w}_${property} "${text}")
    elseif(name MATCHES "^(bold|underline)$" AND property STREQUAL "font")
      string(STRIP "${text}" text)
      set(w${w}_${name} "${text}")
    elseif(name STREQUAL "tabstop")
      string(STRIP "${text}" text)
      list(APPEND tab_stops "${text}")
    elseif(name STREQUAL "class" AND "customwidget" IN_LIST elements)
      string(STRIP "${text}" custom_class)
    elseif(name STREQUAL "extends" AND "customwidget" IN_LIST elements)
      string(STRIP "${text}" text)
      string(MAKE_C_IDENTIFIER "${custom_class}" id)
      set(base_${id} "${text}")
    endif()
    continue()
  endif()

  if(NOT tag MATCHES "^([A-Za-z_:.-]+)")
    message(FATAL_ERROR "${FORM}: cannot read the tag <${tag}>")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(empty FALSE)
  if(tag MATCHES "/$")
    set(empty TRUE)
  endif()
  if(name STREQUAL "widget")
    attribute("${tag}" class w${count}_class)
    attribute("${tag}" name w${count}_name)
    if(depth GREATER 0)
      set(w${count}_parent ${w})
    else()
      set(w${count}_parent -1)
    endif()
    if(NOT empty)
      list(APPEND open_widgets ${count})
    endif()
    math(EXPR count "${count} + 1")
  elseif(name STREQUAL "property" AND depth GREATER 0)
    attribute("${tag}" name property)
  endif()
  if(NOT empty)
    list(APPEND elements "${name}")
  endif()
endwhile()

if(count EQUAL 0)
  message(FATAL_ERROR "${FORM}: no widget")
endif()

function(cpp_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(flag value out)
  if(value STREQUAL "true")
    set(${out} true PARENT_SCOPE)
  else()
    set(${out} false PARENT_SCOPE)
  endif()
endfunction()

# Control ids from 100 on, in the file's order: a combo box's own edit is
# 1001 and IDOK/IDCANCEL are 1 and 2, and these stay clear of all three.
set(enumerators "    Form = 0,\n")
set(rows "")
foreach(i RANGE 1 ${count})
  if(i EQUAL count)
    break()
  endif()
  set(name "${w${i}_name}")
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR name STREQUAL "Form")
    message(FATAL_ERROR "${FORM}: the widget name \"${name}\" cannot name a control")
  endif()
  math(EXPR id "99 + ${i}")
  if(id GREATER_EQUAL 1001)
    message(FATAL_ERROR "${FORM}: too many widgets for the control ids")
  endif()
  string(APPEND enumerators "    ${name} = ${id},\n")

  set(class "${w${i}_class}")
  string(MAKE_C_IDENTIFIER "${class}" class_id)
  if(DEFINED base_${class_id})
    set(class "${base_${class_id}}")
  endif()
  set(parent "${w${i}_parent}")
  if(parent EQUAL 0)
    set(parent Form)
  else()
    set(parent "${w${parent}_name}")
  endif()
  cpp_string("${w${i}_text}" text)
  foreach(side x y width height)
    if(NOT DEFINED w${i}_${side})
      set(w${i}_${side} 0)
    endif()
  endforeach()
  list(FIND tab_stops "${name}" tab)
  flag("${w${i}_editable}" editable)
  flag("${w${i}_readOnly}" read_only)
  set(disabled false)
  if("${w${i}_enabled}" STREQUAL "false")
    set(disabled true)
  endif()
  flag("${w${i}_bold}" bold)
  flag("${w${i}_underline}" underline)
  string(APPEND rows
    "    {Control::${name}, \"${name}\", \"${class}\", Control::${parent}, ${text},\n"
    "     {${w${i}_x}, ${w${i}_y}, ${w${i}_width}, ${w${i}_height}}, ${tab}, "
    "${editable}, ${read_only}, ${disabled}, ${bold}, ${underline}},\n")
endforeach()

foreach(side width height)
  if(NOT DEFINED w0_${side})
    message(FATAL_ERROR "${FORM}: the form has no ${side}")
  endif()
endforeach()

set(header "// Made from ${FORM} by win32/form_table.cmake at build time: the form's
// one description, which the Qt window reads through uic. Not to be edited.
#pragma once

namespace talonar::win32 {

// Control ids; Form is the window itself.
enum class Control : int {
${enumerators}};

namespace form_file {

// The client area at 96 DPI.
inline constexpr int kWidth = ${w0_width};
inline constexpr int kHeight = ${w0_height};

struct Rect {
    int x, y, width, height;
};

// One widget of the form file, in the file's order.
struct Widget {
    Control id;
    const char *name;
    const char *qtClass;  // a custom widget's base class
    Control parent;
    const char *text;     // UTF-8, lines split by \\n
    Rect geometry;        // relative to the parent; pixels at 96 DPI
    int tabStop;          // place in the form's tab order; -1: none
    bool editable, readOnly, disabled, bold, underline;
};

inline constexpr Widget kWidgets[] = {
${rows}};

}  // namespace form_file
}  // namespace talonar::win32
")
# Written only when it changes, so that a touched form file that says the
# same rebuilds nothing.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL header)
  file(WRITE "${OUT}" "${header}")
endif()
