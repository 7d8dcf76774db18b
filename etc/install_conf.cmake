# Installs kestrune.conf only where there is none yet, the way dpkg treats a
# changed conffile: an installer's access word, printers and drives survive a
# reinstall. The shipped file is always installed as an example, so that new
# settings can be looked up there.
#
# Set by the install step before this runs: KESTRUNE_CONF_SOURCE (the build's
# file), KESTRUNE_CONF_DIR and KESTRUNE_CONF_EXAMPLE_DIR (relative to the
# prefix, or absolute).
# A program installed in /usr/bin reads /etc/kestrune.conf and nothing else,
# whatever prefix the build was made for: an install with the prefix /usr
# puts the settings there.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND NOT IS_ABSOLUTE "${KESTRUNE_CONF_DIR}")
  set(KESTRUNE_CONF_DIR /etc)
endif()
foreach(dir_variable KESTRUNE_CONF_DIR KESTRUNE_CONF_EXAMPLE_DIR)
  if(NOT IS_ABSOLUTE "${${dir_variable}}")
    set(${dir_variable} "${CMAKE_INSTALL_PREFIX}/${${dir_variable}}")
  endif()
endforeach()

set(installed "$ENV{DESTDIR}${KESTRUNE_CONF_DIR}/kestrune.conf")
if(EXISTS "${installed}")
  message(STATUS "Keeping: ${installed} (the shipped settings are in "
                 "${KESTRUNE_CONF_EXAMPLE_DIR}/kestrune.conf)")
else()
  # file(INSTALL) adds DESTDIR itself and records the file in the manifest.
  # kestrune refuses a settings file that group or others may write: the file
  # is 644 whatever the build's copy is, and a directory made for it 755
  # (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS, set by the install step).
  file(INSTALL DESTINATION "${KESTRUNE_CONF_DIR}" TYPE FILE FILES "${KESTRUNE_CONF_SOURCE}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
