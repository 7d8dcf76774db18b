# Flags of a fuzzing build: every library is compiled with libFuzzer's
# coverage instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer,
# so that the fuzzer sees inside the engines and a fault stops the run at
# once. Included before any target is made; the build directory holds
# nothing but instrumented code (scripts/fuzz uses build-fuzz).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KESTRUNE_FUZZ needs clang (libFuzzer): configure with "
                      "-DCMAKE_CXX_COMPILER=clang++-NN (scripts/fuzz picks the newest)")
endif()
set(kestrune_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(-fsanitize=fuzzer-no-link ${kestrune_sanitizers} -fno-omit-frame-pointer)
# The standard library checks its own preconditions too: an index past the
# end of a std::array or std::string stops the run instead of reading a
# neighbouring field.
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(${kestrune_sanitizers})
