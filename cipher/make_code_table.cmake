# Turns the edition's code table file into the C++ source that defines
# edition_code_table().
#
# The table file holds one record per line: 37 whole numbers from 1 to 4,
# separated by spaces or tabs. "#" starts a comment that runs to the end of
# the line; blank lines are ignored. There must be exactly 8 records, 296
# values in all. Anything else stops with a message that names the file and
# every fault found (up to a limit), so a damaged table never reaches a build.
#
# Used two ways:
#   include() it and call kestrune_make_code_table(<table> <output.cpp>);
#   or check (and optionally generate) from the command line:
#     cmake -DTABLE=<table> [-DOUTPUT=<output.cpp>] -P make_code_table.cmake

set(_kestrune_table_records 8)
set(_kestrune_table_record_length 37)
set(_kestrune_table_size 296)
set(_kestrune_table_fault_limit 12)

# Adds one line to the fault report of _kestrune_read_code_table; past the
# limit only the count grows. The report is a plain string, never a CMake
# list, so that a ";" quoted from the file stays as it is.
function(_kestrune_table_fault text)
  math(EXPR fault_count "${fault_count} + 1")
  if(fault_count LESS_EQUAL _kestrune_table_fault_limit)
    string(APPEND faults "    ${text}\n")
  endif()
  set(fault_count ${fault_count} PARENT_SCOPE)
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

# Reads <table>, checks it and leaves the values, record by record, in
# <out_records>: one string per record, values separated by ", ". Stops
# with FATAL_ERROR on any fault.
function(_kestrune_read_code_table table out_records)
  if(NOT EXISTS "${table}" OR IS_DIRECTORY "${table}")
    message(FATAL_ERROR "Code table ${table}: no such file.\n"
                        "Set KESTRUNE_CODE_TABLE to the edition's table file.")
  endif()
  file(READ "${table}" content)
  # A file that does not end in a line end still has a last line.
  string(APPEND content "\n")

  set(faults "")
  set(fault_count 0)
  set(records "")
  set(record_count 0)
  set(value_count 0)
  set(line_number 0)

  # Lines and values are taken apart with string(FIND) and string(REGEX)
  # rather than CMake lists, so that a stray ";" or "[" in the file is
  # reported like any other wrong character instead of changing the split.
  string(FIND "${content}" "\n" line_end)
  while(NOT line_end EQUAL -1)
    math(EXPR line_number "${line_number} + 1")
    string(SUBSTRING "${content}" 0 ${line_end} line)
    math(EXPR rest_start "${line_end} + 1")
    string(SUBSTRING "${content}" ${rest_start} -1 content)
    string(FIND "${content}" "\n" line_end)

    string(FIND "${line}" "#" comment_start)
    if(NOT comment_start EQUAL -1)
      string(SUBSTRING "${line}" 0 ${comment_start} line)
    endif()

    set(values "")
    set(entries 0)
    while(line MATCHES "^[ \t\r]*([^ \t\r]+)")
      set(entry "${CMAKE_MATCH_1}")
      string(LENGTH "${CMAKE_MATCH_0}" taken)
      string(SUBSTRING "${line}" ${taken} -1 line)
      math(EXPR entries "${entries} + 1")
      if(entry MATCHES "^[1-4]$")
        if(values STREQUAL "")
          set(values "${entry}")
        else()
          string(APPEND values ", ${entry}")
        endif()
      else()
        _kestrune_table_fault("line ${line_number}: \"${entry}\" is not a whole number from 1 to 4")
      endif()
    endwhile()
    if(entries EQUAL 0)
      continue()
    endif()

    math(EXPR record_count "${record_count} + 1")
    math(EXPR value_count "${value_count} + ${entries}")
    if(NOT entries EQUAL _kestrune_table_record_length)
      _kestrune_table_fault("line ${line_number} (record ${record_count}): ${entries} values, a record holds ${_kestrune_table_record_length}")
    endif()
    list(APPEND records "${values}")
  endwhile()

  if(NOT record_count EQUAL _kestrune_table_records)
    _kestrune_table_fault("${record_count} records, the table holds ${_kestrune_table_records}")
  endif()
  if(NOT value_count EQUAL _kestrune_table_size)
    _kestrune_table_fault("${value_count} values in all, the table holds ${_kestrune_table_size}")
  endif()

  if(fault_count GREATER 0)
    # Keep the report readable when a wrong file (say, a text) was named.
    if(fault_count GREATER _kestrune_table_fault_limit)
      math(EXPR hidden "${fault_count} - ${_kestrune_table_fault_limit}")
      string(APPEND faults "    ... and ${hidden} more\n")
    endif()
    message(FATAL_ERROR
      "Code table ${table} is not usable:\n${faults}"
      "It must hold ${_kestrune_table_size} whole numbers from 1 to 4: "
      "${_kestrune_table_records} records (lines) of ${_kestrune_table_record_length} values, "
      "\"#\" starting a comment.")
  endif()
  set(${out_records} "${records}" PARENT_SCOPE)
endfunction()

# Checks <table> and writes <output>, the source of edition_code_table().
# The output is only replaced when its text changes, so reconfiguring with
# the same table rebuilds nothing.
function(kestrune_make_code_table table output)
  _kestrune_read_code_table("${table}" records)

  set(text "// Generated at configure time from ${table}\n")
  string(APPEND text "// by make_code_table.cmake. Edit the table file, not this one.\n")
  string(APPEND text "#include \"cipher/code_table.h\"\n\n")
  string(APPEND text "namespace kestrune {\n\nnamespace {\n\n")
  string(APPEND text "constexpr CodeTable edition_table = {{\n")
  set(record_number 0)
  foreach(record IN LISTS records)
    math(EXPR record_number "${record_number} + 1")
    string(APPEND text "    // record ${record_number}\n    ${record},\n")
  endforeach()
  string(APPEND text "}};\n\n}  // namespace\n\n")
  string(APPEND text "const CodeTable& edition_code_table() { return edition_table; }\n\n")
  string(APPEND text "}  // namespace kestrune\n")

  set(scratch "${output}.new")
  file(WRITE "${scratch}" "${text}")
  file(COPY_FILE "${scratch}" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${scratch}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED TABLE)
    message(FATAL_ERROR "usage: cmake -DTABLE=<table> [-DOUTPUT=<output.cpp>] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  if(DEFINED OUTPUT)
    kestrune_make_code_table("${TABLE}" "${OUTPUT}")
  else()
    _kestrune_read_code_table("${TABLE}" records)
    message(STATUS "Code table ${TABLE}: ${_kestrune_table_records} records of "
                   "${_kestrune_table_record_length} values, all from 1 to 4")
  endif()
endif()
