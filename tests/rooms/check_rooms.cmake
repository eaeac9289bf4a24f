# Holds a source tree against its rooms' rules: run as
#   cmake -DSOURCE_DIR=… -DRULES=…/rooms.txt -DFACTS=…/links.txt -P check_rooms.cmake
# (SKIP: folders of SOURCE_DIR to pass over, such as the build tree).
# FACTS holds what the build's targets link, one line each:
#   target ROOM TARGET      a target and the room it is made in
#   link ROOM TARGET ROOM2 TARGET2   TARGET links TARGET2
# Every #include of a project header and every link to one of our targets is
# judged by the row of the room that makes it; a folder with code that has
# no row, a row with no reason and a header name that stands twice in the
# tree fail as well. All faults are listed, then the script fails.

cmake_minimum_required(VERSION 3.22)

foreach(var SOURCE_DIR RULES FACTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_rooms.cmake: -D${var}=… is missing")
  endif()
endforeach()

set(faults)
macro(fault text)
  list(APPEND faults "${text}")
endmacro()

# ---- the table ---------------------------------------------------------------
file(STRINGS ${RULES} rows)
set(rooms)
set(row_number 0)
foreach(row IN LISTS rows)
  math(EXPR row_number "${row_number} + 1")
  if(row MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT row MATCHES "^([a-z0-9_-]+)[ \t]+([^ \t]+)[ \t]*(.*)$")
    fault("${RULES}:${row_number}: not a row (room, the rooms it may use, why): ${row}")
    continue()
  endif()
  set(room ${CMAKE_MATCH_1})
  set(uses ${CMAKE_MATCH_2})
  string(STRIP "${CMAKE_MATCH_3}" why)
  if(room IN_LIST rooms)
    fault("${RULES}:${row_number}: ${room}/ has a second row")
    continue()
  endif()
  if(why STREQUAL "")
    fault("${RULES}:${row_number}: ${room}/ has no reason for its rule")
  endif()
  list(APPEND rooms ${room})
  if(uses STREQUAL "-")
    set(uses_${room})
  else()
    string(REPLACE "," ";" uses_${room} "${uses}")
  endif()
endforeach()
foreach(room IN LISTS rooms)
  foreach(used IN LISTS uses_${room})
    if(NOT used STREQUAL "*" AND NOT used IN_LIST rooms)
      fault("${RULES}: ${room}/ may use ${used}/, which has no row")
    endif()
  endforeach()
endforeach()

# Whether room may use other: itself, what its row names, or everything.
function(may_use room other result)
  if(room STREQUAL other OR other IN_LIST uses_${room} OR "*" IN_LIST uses_${room})
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# ---- the sources, room by room -------------------------------------------------
# Folders of their own: hidden ones (.git, .cache), build trees (also one
# made anywhere in the checkout, by its cache) and those named in SKIP.
file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(sources)
set(headers)
foreach(entry IN LISTS entries)
  set(path ${SOURCE_DIR}/${entry})
  if(NOT IS_DIRECTORY ${path} OR entry MATCHES "^\\." OR EXISTS ${path}/CMakeCache.txt
     OR entry IN_LIST SKIP)
    continue()
  endif()
  file(GLOB_RECURSE code RELATIVE ${SOURCE_DIR} ${path}/*.cpp ${path}/*.cc ${path}/*.h
       ${path}/*.hpp)
  if(NOT code)
    continue()
  endif()
  if(NOT entry IN_LIST rooms)
    fault("${entry}/ holds code but has no row in ${RULES}")
  endif()
  list(APPEND sources ${code})
endforeach()

# Every header by its name: a name that stands twice is found by whichever
# include path comes first, so it may not.
foreach(file IN LISTS sources)
  if(file MATCHES "\\.(h|hpp)$")
    get_filename_component(name ${file} NAME)
    if(DEFINED header_${name})
      fault("two headers named ${name}: ${header_${name}} and ${file}")
    else()
      set(header_${name} ${file})
    endif()
  endif()
endforeach()

set(includes_checked 0)
foreach(file IN LISTS sources)
  string(REGEX MATCH "^[^/]+" room ${file})
  if(NOT room IN_LIST rooms)
    continue()  # told above
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    get_filename_component(name ${CMAKE_MATCH_1} NAME)
    if(NOT DEFINED header_${name})
      continue()  # a system's or a library's header, or a generated one
    endif()
    math(EXPR includes_checked "${includes_checked} + 1")
    set(header ${header_${name}})
    string(REGEX MATCH "^[^/]+" other ${header})
    may_use(${room} ${other} allowed)
    if(NOT allowed)
      fault("${file} includes ${header}: ${room}/ may not use ${other}/")
    endif()
  endforeach()
endforeach()

# ---- what the targets link ---------------------------------------------------
file(STRINGS ${FACTS} facts)
set(links_checked 0)
foreach(fact IN LISTS facts)
  string(REPLACE " " ";" words "${fact}")
  list(GET words 0 what)
  list(GET words 1 room)
  list(GET words 2 target)
  if(what STREQUAL "target")
    if(NOT room IN_LIST rooms)
      fault("target ${target} is made in ${room}/, which has no row in ${RULES}")
    endif()
  elseif(what STREQUAL "link")
    list(GET words 3 other)
    list(GET words 4 used)
    math(EXPR links_checked "${links_checked} + 1")
    may_use(${room} ${other} allowed)
    if(room IN_LIST rooms AND NOT allowed)
      fault("target ${target} (${room}/) links ${used}: ${room}/ may not use ${other}/")
    endif()
  endif()
endforeach()

list(LENGTH rooms room_count)
list(LENGTH sources file_count)
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The rooms' rules (${RULES}) are broken:\n  ${text}\n")
endif()
message(STATUS "${room_count} rooms: ${file_count} files with ${includes_checked} includes "
               "of our headers, ${links_checked} links between our targets, all as the rules allow")
