# Libraries whose layering the build enforces. Each library exports only its
# public headers: they are linked, at their usual spelling
# ("console/screen/screen.h"), into an include directory of the library's
# own in the build tree, which is all that a target linking the library
# sees. Private headers go into a second directory that only the library's
# own sources see. Including a header of a library one does not link, or a
# private header of another library, therefore fails to compile.
#
# The tree shows the same split: in the program's folders (app, cipher,
# console, dialogue) a header at the top of a library's folder is public,
# and the private headers and their sources stand in the folder's detail/.
# kestrune_check_header_places holds the lists to that.
#
#   kestrune_library(NAME
#     SOURCES a.cpp b.cpp          (none: a header-only library)
#     PUBLIC_HEADERS a.h           (relative to the calling folder)
#     PRIVATE_HEADERS b.h
#     DEPENDS other_library ...)   (linked PUBLIC: their headers are part of ours)

# Links the headers of the calling folder into `directory`, under the
# folder's path from the source root; what was linked there before goes.
function(kestrune_expose_headers directory)
  file(REMOVE_RECURSE ${directory})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header IN LISTS ARGN)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${folder}: no header ${header}")
    endif()
    get_filename_component(parent ${directory}/${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${directory}/${folder}/${header} SYMBOLIC)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_FILE})
endfunction()

# Notes the calling folder's files (relative to it) among the sources that
# the table of error addresses is made from.
function(kestrune_note_sources)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(file IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${file})
      set_property(GLOBAL APPEND PROPERTY KESTRUNE_SOURCES ${folder}/${file})
    endif()
  endforeach()
endfunction()

# Notes the calling folder's headers (relative to it) as public or private,
# for kestrune_check_header_places.
function(kestrune_note_headers kind)
  foreach(header IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY KESTRUNE_${kind}_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()
endfunction()

function(kestrune_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC_HEADERS;PRIVATE_HEADERS;DEPENDS")
  kestrune_note_sources(${arg_SOURCES} ${arg_PUBLIC_HEADERS} ${arg_PRIVATE_HEADERS})
  kestrune_note_headers(PUBLIC ${arg_PUBLIC_HEADERS})
  kestrune_note_headers(PRIVATE ${arg_PRIVATE_HEADERS})
  set(public_directory ${CMAKE_BINARY_DIR}/include/${name})
  set(private_directory ${CMAKE_BINARY_DIR}/include-private/${name})
  kestrune_expose_headers(${public_directory} ${arg_PUBLIC_HEADERS})
  kestrune_expose_headers(${private_directory} ${arg_PRIVATE_HEADERS})
  if(arg_SOURCES)
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC ${public_directory} PRIVATE ${private_directory})
    target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${public_directory})
    target_link_libraries(${name} INTERFACE ${arg_DEPENDS})
  endif()
endfunction()

# The private headers of a program (an executable's own folder): only its
# sources see them.
function(kestrune_program_headers target)
  set(directory ${CMAKE_BINARY_DIR}/include-private/${target})
  get_target_property(sources ${target} SOURCES)
  kestrune_note_sources(${sources} ${ARGN})
  kestrune_note_headers(PRIVATE ${ARGN})
  kestrune_expose_headers(${directory} ${ARGN})
  target_include_directories(${target} PRIVATE ${directory})
endfunction()

# Checks that every header under the given folders (relative to the source
# root) stands where its list says: a private header in a detail/ folder, a
# public one outside any, none in no list. Called once every library is
# defined; a header out of place stops the configure with its name.
function(kestrune_check_header_places)
  get_property(public GLOBAL PROPERTY KESTRUNE_PUBLIC_HEADERS)
  get_property(private GLOBAL PROPERTY KESTRUNE_PRIVATE_HEADERS)
  set(faults "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE headers LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${header})
      if(header IN_LIST private AND header IN_LIST public)
        string(APPEND faults "\n  ${shown}: listed as public and as private")
      elseif(header MATCHES "/detail/")
        if(NOT header IN_LIST private)
          string(APPEND faults "\n  ${shown}: stands in detail/ but is not listed as a private header")
        endif()
      elseif(NOT header IN_LIST public)
        if(header IN_LIST private)
          string(APPEND faults "\n  ${shown}: a private header outside detail/")
        else()
          string(APPEND faults "\n  ${shown}: listed as no library's header")
        endif()
      endif()
    endforeach()
  endforeach()
  if(faults)
    message(FATAL_ERROR "Headers out of place (public at a folder's top, private in its detail/):${faults}")
  endif()
endfunction()
