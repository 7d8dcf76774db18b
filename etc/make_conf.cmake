# Writes the settings file from its template, with the hash of ACCESS_WORD
# made by kestrune-passwd (which reads the word from standard input in batch
# mode, so the word never appears on a command line).
get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
set(word_file "${out_dir}/.access_word")
file(WRITE "${word_file}" "${ACCESS_WORD}\n")
execute_process(
  COMMAND "${PASSWD_TOOL}" --batch
  INPUT_FILE "${word_file}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE ACCESS_WORD_HASH_LINE
  ERROR_VARIABLE errors
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE "${word_file}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kestrune-passwd refused the access word: ${errors}")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
