# Read by cpack: the time written into the package's archives. A
# SOURCE_DATE_EPOCH given by the builder stands; otherwise the changelog's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_KESTRUNE_CHANGELOG_EPOCH}")
endif()
