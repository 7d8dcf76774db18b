# Writes the build tree's settings file from its template, with the hash of
# the edition's default access word, KESTREL. The word is fixed here rather
# than given to the build, so that no access word is kept in the CMake cache
# or passed on a command line; installers set their own word with
# kestrune-passwd. kestrune-passwd reads the word from standard input in
# batch mode, through a file that is removed at once.
#
# Set with -D: PASSWD_TOOL, TEMPLATE, OUTPUT.
set(default_access_word KESTREL)

get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
# kestrune refuses a settings file that group or others may write, or that
# lies in a directory they may write: the directory is made 755 and the file
# 644, whatever the umask.
file(CHMOD "${out_dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
set(word_file "${out_dir}/.access_word")
file(WRITE "${word_file}" "${default_access_word}\n")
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
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
               WORLD_READ)
