# Fuzz builds: clang only. Every target is instrumented for the fuzzer's coverage feedback and
# built with AddressSanitizer and UndefinedBehaviorSanitizer from the fuzzer flags, so the
# libraries under test are checked as closely as the fuzz targets themselves.
if(TAVREL_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TAVREL_BUILD_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(TAVREL_SANITIZE)
    message(FATAL_ERROR "TAVREL_BUILD_FUZZ brings its own sanitizers: leave TAVREL_SANITIZE off")
  endif()
  set(TAVREL_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  # Assertions stay on: a failed one is a finding.
  add_compile_options(-fsanitize=fuzzer-no-link ${TAVREL_FUZZ_FLAGS} -fno-omit-frame-pointer -g
                      -UNDEBUG)
  add_link_options(${TAVREL_FUZZ_FLAGS})
endif()
