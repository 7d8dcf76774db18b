# Configures small projects that use cmake/kestrune_library.cmake, one per
# case, and checks that kestrune_check_header_places accepts the headers
# that stand where their lists say and stops the configure, naming the
# header, for each one out of place.
#
#   cmake -DSOURCE_DIR=<source root> -DWORK_DIR=<scratch folder>
#         -DGENERATOR=<generator> -P header_places_test.cmake

foreach(variable SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

# One case: its name, the library call's lists, the header files the folder
# holds, and what the configure must say ("" for a configure that passes).
set(case_names "")
function(header_case name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SAYS" "PUBLIC;PRIVATE;PROGRAM;FILES")
  foreach(part PUBLIC PRIVATE PROGRAM FILES SAYS)
    set(case_${name}_${part} "${arg_${part}}" PARENT_SCOPE)
  endforeach()
  set(case_names ${case_names} ${name} PARENT_SCOPE)
endfunction()

header_case(in_place PUBLIC face.h PRIVATE detail/inner.h PROGRAM detail/own.h
            FILES face.h detail/inner.h detail/own.h SAYS "")
header_case(private_at_the_top PUBLIC face.h PRIVATE inner.h FILES face.h inner.h
            SAYS "lib/inner.h: a private header outside detail/")
header_case(program_header_at_the_top PUBLIC face.h PROGRAM own.h FILES face.h own.h
            SAYS "lib/own.h: a private header outside detail/")
header_case(public_in_detail PUBLIC detail/face.h FILES detail/face.h
            SAYS "lib/detail/face.h: stands in detail/ but is not listed as a private header")
header_case(in_no_list PUBLIC face.h FILES face.h stray.h
            SAYS "lib/stray.h: listed as no library's header")
header_case(in_detail_in_no_list PUBLIC face.h FILES face.h detail/stray.h
            SAYS "lib/detail/stray.h: stands in detail/ but is not listed as a private header")
header_case(in_both_lists PUBLIC face.h detail/face.h PRIVATE detail/face.h FILES face.h detail/face.h
            SAYS "lib/detail/face.h: listed as public and as private")

set(failures "")
foreach(name IN LISTS case_names)
  set(project ${WORK_DIR}/${name}/source)
  file(REMOVE_RECURSE ${WORK_DIR}/${name})
  foreach(header IN LISTS case_${name}_FILES)
    file(WRITE ${project}/lib/${header} "#pragma once\n")
  endforeach()
  set(program_call "")
  if(case_${name}_PROGRAM)
    file(WRITE ${project}/lib/main.cpp "int main() { return 0; }\n")
    set(program_call "add_executable(prog main.cpp)\nkestrune_program_headers(prog ${case_${name}_PROGRAM})\n")
  endif()
  file(WRITE ${project}/lib/CMakeLists.txt
       "kestrune_library(lib PUBLIC_HEADERS ${case_${name}_PUBLIC} PRIVATE_HEADERS ${case_${name}_PRIVATE})\n"
       "${program_call}")
  set(languages NONE)
  if(case_${name}_PROGRAM)
    set(languages CXX)
  endif()
  file(WRITE ${project}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\n"
       "project(header_places LANGUAGES ${languages})\n"
       "include(${SOURCE_DIR}/cmake/kestrune_library.cmake)\n"
       "add_subdirectory(lib)\n"
       "kestrune_check_header_places(lib)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -G ${GENERATOR} -S ${project} -B ${WORK_DIR}/${name}/build
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  # CMake folds long messages: the header's line is compared with its
  # white space run together.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${errors}")
  if(case_${name}_SAYS STREQUAL "")
    if(NOT status EQUAL 0)
      string(APPEND failures "\n${name}: the configure failed:\n${errors}")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "\n${name}: the configure passed; it should say \"${case_${name}_SAYS}\"")
  else()
    string(FIND "${said}" "${case_${name}_SAYS}" found)
    if(found EQUAL -1)
      string(APPEND failures "\n${name}: the configure failed without \"${case_${name}_SAYS}\":\n${errors}")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Header places:${failures}")
endif()
list(LENGTH case_names cases)
message(STATUS "Header places: ${cases} cases as expected")
