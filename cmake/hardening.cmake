# Every build (release, package, tests, sanitizers, fuzzing) is hardened as
# Debian builds its packages (dpkg-buildflags with hardening=+all): canaries
# on the stack, probes for stack clashes, control-flow protection, checked
# string and memory calls, position-independent executables, and relocations
# resolved and made read-only at start.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
                    -Wformat -Werror=format-security)
# glibc's checked calls need the optimiser (and warn without it), so a Debug
# build goes without them; a level given by the builder's own flags stands.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

# The same source gives the same binaries wherever it lies: the names of
# source files that the programs keep (the raising place of an error) are
# written relative to the source tree.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
