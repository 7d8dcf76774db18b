# Writes the two settings files of a build from their template: the shipped
# one, which an install and the package put in place, and the build tree's,
# which build/bin/kestrune reads.
#
# Both hold the hash of the edition's default access word, KESTREL, made with
# a salt fixed here: every build of the same source ships the same bytes, so
# a rebuilt package finds its conffile unchanged. The word is known to all
# and every installer sets their own with kestrune-passwd; no access word is
# kept in the CMake cache or passed on a command line.
#
# The build tree's file also sets printer 1 to a print command that appends
# the printed copy to PRINTOUT, so that a printout in the build tree works as
# it comes.
#
# Set with -D: TEMPLATE, SHIPPED, BUILD_TREE, PRINTOUT.
set(ACCESS_WORD_HASH_LINE
    "access_word_hash = $y$j9T$Nojo5D1qrb6f/5tVca4i1/$KRY.2cQOuEAXY6Ts2fvudXJ7ZLCgLsIRIxYIoh5iguC")

function(write_settings output printer_line)
  set(PRINTER1_LINE "${printer_line}")
  get_filename_component(out_dir "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${out_dir}")
  # kestrune refuses a settings file that group or others may write, or that
  # lies in a directory they may write: the directory is made 755 and the
  # file 644, whatever the umask.
  file(CHMOD "${out_dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  configure_file("${TEMPLATE}" "${output}" @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
                 WORLD_READ)
endfunction()

write_settings("${SHIPPED}" "#printer1 = /dev/usb/lp0")
# The print command runs through /bin/sh: the file's name is quoted for it.
# A "#" would start a comment in the settings file; a build tree whose path
# has one goes without the printer.
if(PRINTOUT MATCHES "[#\n]")
  message(WARNING "No printer 1 in the build tree's settings: its path holds a \"#\"")
  write_settings("${BUILD_TREE}" "#printer1 = /dev/usb/lp0")
else()
  string(REPLACE "'" "'\\''" quoted_printout "${PRINTOUT}")
  write_settings("${BUILD_TREE}" "printer1 = |cat >>'${quoted_printout}'")
endif()
