# Holds a source tree against its rooms' rules: run as
#   cmake -DSOURCE_DIR=… -DRULES=…/rooms.txt -DFACTS=…/links.txt -P check_rooms.cmake
# (SKIP: folders of SOURCE_DIR to pass over, such as the build tree).
# FACTS holds what the build's targets link, one line each:
#   target ROOM TARGET      a target and the room it is made in
#   link ROOM TARGET ROOM2 TARGET2   TARGET links TARGET2
#   source ROOM TARGET FILE          TARGET is made of FILE (from SOURCE_DIR)
# Every #include of a project header and every link to one of our targets is
# judged by the row of the room that makes it, and, where the header's or
# the target's library has a row of its own, by that row too; a folder with
# code that has no row, a row with no reason and a header name that stands
# twice in the tree fail as well, and so does a source outside the
# per-system files that asks which system it is built for. All faults are listed, then the script
# fails.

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
set(libraries)
set(library_rooms)
set(row_number 0)
foreach(row IN LISTS rows)
  math(EXPR row_number "${row_number} + 1")
  if(row MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT row MATCHES "^([a-z0-9_-]+)(:([A-Za-z0-9_.+-]+))?[ \t]+([^ \t]+)[ \t]*(.*)$")
    fault("${RULES}:${row_number}: not a row (room, the rooms it may use, why): ${row}")
    continue()
  endif()
  set(room ${CMAKE_MATCH_1})
  set(library "${CMAKE_MATCH_3}")
  set(names ${CMAKE_MATCH_4})
  string(STRIP "${CMAKE_MATCH_5}" why)
  # A room's row names the rooms it may use; a library's row (ROOM:LIBRARY)
  # the rooms besides its own that may use it.
  if(library STREQUAL "")
    set(id ${room})
    set(what "${room}/")
    set(known rooms)
    set(named uses_${room})
  else()
    set(id ${library})
    set(what "the library ${library}")
    set(known libraries)
    set(named users_${library})
  endif()
  if(id IN_LIST ${known})
    fault("${RULES}:${row_number}: ${what} has a second row")
    continue()
  endif()
  if(why STREQUAL "")
    fault("${RULES}:${row_number}: ${what} has no reason for its rule")
  endif()
  list(APPEND ${known} ${id})
  if(NOT library STREQUAL "")
    set(library_room_${library} ${room})
    set(library_row_${library} ${row_number})
    list(APPEND library_rooms ${room})
  endif()
  if(names STREQUAL "-")
    set(${named})
  else()
    string(REPLACE "," ";" ${named} "${names}")
  endif()
endforeach()
foreach(room IN LISTS rooms)
  foreach(used IN LISTS uses_${room})
    if(NOT used STREQUAL "*" AND NOT used IN_LIST rooms)
      fault("${RULES}: ${room}/ may use ${used}/, which has no row")
    endif()
  endforeach()
endforeach()

foreach(library IN LISTS libraries)
  set(where "${RULES}:${library_row_${library}}")
  if(NOT library_room_${library} IN_LIST rooms)
    fault("${where}: the library ${library} is in ${library_room_${library}}/, which has no row")
  endif()
  foreach(user IN LISTS users_${library})
    if(NOT user STREQUAL "*" AND NOT user IN_LIST rooms)
      fault("${where}: ${user}/ may use ${library}, but has no row")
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

# Whether room may use library, by the library's row: its own room, the
# rooms the row names, or all; a library without a row by its room's alone.
function(may_use_library room library result)
  if(NOT library IN_LIST libraries OR room STREQUAL library_room_${library}
     OR room IN_LIST users_${library} OR "*" IN_LIST users_${library})
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# ---- what the build says -----------------------------------------------------
# Read first: the includes are judged by the library a header belongs to.
file(STRINGS ${FACTS} facts)
set(targets)
foreach(fact IN LISTS facts)
  if(fact MATCHES "^target ([^ ]+) ([^ ]+)$")
    list(APPEND targets ${CMAKE_MATCH_2})
    set(target_room_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  elseif(fact MATCHES "^source ([^ ]+) ([^ ]+) (.+)$")
    set(library_of_${CMAKE_MATCH_3} ${CMAKE_MATCH_2})
  endif()
endforeach()
foreach(library IN LISTS libraries)
  if(NOT library IN_LIST targets)
    fault("${RULES}:${library_row_${library}}: the build makes no target ${library}")
  elseif(NOT target_room_${library} STREQUAL library_room_${library})
    set(where "${RULES}:${library_row_${library}}")
    set(made_in ${target_room_${library}})
    fault("${where}: ${library} is made in ${made_in}/, not in ${library_room_${library}}/")
  endif()
endforeach()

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
    elseif(DEFINED library_of_${header})
      set(library ${library_of_${header}})
      may_use_library(${room} ${library} allowed)
      if(NOT allowed)
        fault("${file} includes ${header}: ${room}/ may not use ${library}")
      endif()
    endif()
  endforeach()
endforeach()

# In a room whose libraries have rows, a header that is in none of its
# targets could be included from anywhere the room may be.
foreach(file IN LISTS sources)
  string(REGEX MATCH "^[^/]+" room ${file})
  if(file MATCHES "\\.(h|hpp)$" AND room IN_LIST library_rooms
     AND NOT DEFINED library_of_${file})
    fault("${file} is in no target of ${room}/: which of its libraries it belongs to is unknown")
  endif()
endforeach()

# ---- what differs by system ---------------------------------------------------
# Each system's part stands in a file of its own, NAME_unix.* or NAME_win.*,
# which CMake picks: a source elsewhere that asks which system it is built
# for holds a branch that one of the two builds never compiles.
foreach(file IN LISTS sources)
  get_filename_component(base ${file} NAME_WE)
  if(base MATCHES "_(unix|win)$")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} asks
       REGEX "^[ \t]*#[ \t]*(if|elif).*(_WIN32|Q_OS_|__unix__|__linux__|__APPLE__)")
  if(asks)
    list(GET asks 0 first)
    string(STRIP "${first}" first)
    fault("${file} asks which system it is built for (${first}): its parts belong in *_unix and *_win files")
  endif()
endforeach()

# ---- what the targets link ---------------------------------------------------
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
    elseif(room IN_LIST rooms)
      may_use_library(${room} ${used} allowed)
      if(NOT allowed)
        fault("target ${target} (${room}/) links ${used}: ${room}/ may not use ${used}")
      endif()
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
