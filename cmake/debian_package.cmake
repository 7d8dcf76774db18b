# The Debian package: cpack -G DEB in a build configured with the prefix
# /usr, so that the programs read /etc/kestrune.conf. The package is made to
# pass lintian --pedantic, and two builds of the same source give the same
# bytes wherever and whenever they run.

# A packager sets their own name and address here.
set(KESTRUNE_MAINTAINER "Kestrune Works <maintainers@kestrune.invalid>"
    CACHE STRING "Maintainer of the Debian package: a name and an address")

set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VENDOR "Kestrune Works")
set(CPACK_PACKAGE_CONTACT "${KESTRUNE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 80 characters, as Debian wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "kestrune scrambles short text messages so that only a holder of the same\n"
    "edition can read them, and unscrambles them again: on the screen, on a\n"
    "line printer and in one-line message files. kestrune-passwd sets the\n"
    "installation's access word.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
# The settings file may lie outside the prefix (/etc for /usr): stage the
# whole installation under DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# xz, as dpkg-deb itself compresses: unlike gzip it records no time.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Dependencies (libc6, libcrypt1, libtinfo6, libstdc++6, libgcc-s1) from the libraries
# the programs are linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The settings file is a conffile: dpkg keeps an installer's changes. Control
# files are 644 whatever the umask.
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "${KESTRUNE_CONF_INSTALLED}\n")
file(CHMOD ${CMAKE_BINARY_DIR}/debian/conffiles PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
                                                       WORLD_READ)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)

# Before packing: manual pages compressed, and the compiler's notes (.comment)
# taken out of the programs, as Debian's own packages have them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_staging.cmake)
set(CPACK_KESTRUNE_OBJCOPY "${CMAKE_OBJCOPY}")

# Every file in the package carries the time of the changelog's latest entry,
# as dpkg-buildpackage does, unless SOURCE_DATE_EPOCH says otherwise.
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG changelog_trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${changelog_trailer}")
execute_process(
  COMMAND date -u -d "${changelog_date}" +%s
  OUTPUT_VARIABLE changelog_epoch
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT changelog_epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "CHANGELOG: no date in its latest entry (\"${changelog_trailer}\")")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG)
set(CPACK_KESTRUNE_CHANGELOG_EPOCH ${changelog_epoch})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian_time.cmake)

# Stated exceptions to lintian's findings, each with its reason.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kestrune)
endif()

include(CPack)
