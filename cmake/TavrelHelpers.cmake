# Warnings and sanitizers for every target of the project. Every target is built with POSIX
# threads, so that one set of precompiled headers serves them all.
add_compile_options(-pthread)
add_link_options(-pthread)
function(tavrel_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

if(TAVREL_SANITIZE)
  # No dynamic-type (vptr) check: the program exports its symbols for the engine module, so the
  # engine's own libraries bind to the program's instrumented copies of libstdc++'s inline code
  # (shared_ptr's release, from JavaScriptCore), where that check cannot read the libraries'
  # types and ends the program with a false report.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
include(TavrelFuzz)

# Precompiled headers. The standard library, the JSON library and GoogleTest are most of what a
# translation unit here parses; they are compiled once per build for the libraries and once for
# the tests, and every target of that kind reuses them. Targets that include a toolkit's headers
# precompile their own set with those (tavrel_precompile).
option(TAVREL_PCH "Precompile the headers most sources include" ON)
set(TAVREL_PCH_COMMON <algorithm> <cstdint> <functional> <map> <memory> <optional> <string>
    <string_view> <utility> <variant> <vector> <nlohmann/json.hpp>)

# tavrel_precompile(TARGET HEADERS...): TARGET precompiles the common headers and HEADERS.
function(tavrel_precompile target)
  if(TAVREL_PCH)
    target_precompile_headers(${target} PRIVATE ${TAVREL_PCH_COMMON} ${ARGN})
  endif()
endfunction()

# The cross-built tests carry no debug information: it halves their compile time, and their
# failures are read from the assertions' reports, not in a debugger under the emulator.
if(CMAKE_CROSSCOMPILING)
  set(TAVREL_TEST_COMPILE_OPTIONS -g0)
else()
  set(TAVREL_TEST_COMPILE_OPTIONS)
endif()

# tavrel_reuse_pch(TARGET KIND): TARGET reuses the precompiled headers of its KIND (lib or test),
# made by a small target of their own on first use.
function(tavrel_reuse_pch target kind)
  if(NOT TAVREL_PCH)
    return()
  endif()
  set(donor tavrel_pch_${kind})
  if(NOT TARGET ${donor})
    set(anchor "${PROJECT_BINARY_DIR}/pch/${kind}.cpp")
    file(WRITE "${anchor}.in" "// Compiles the precompiled headers of the ${kind} targets.\n")
    configure_file("${anchor}.in" "${anchor}" COPYONLY)
    add_library(${donor} STATIC "${anchor}")
    target_link_libraries(${donor} PRIVATE nlohmann_json::nlohmann_json)
    tavrel_target_defaults(${donor})
    if(kind STREQUAL "test")
      target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock)
      target_compile_options(${donor} PRIVATE ${TAVREL_TEST_COMPILE_OPTIONS})
      tavrel_precompile(${donor} <gtest/gtest.h> <gmock/gmock.h>)
    else()
      tavrel_precompile(${donor})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# tavrel_library(NAME SOURCES ... [DEPS ...] [PUBLIC_DEPS ...] [PCH header ...])
# PCH names the toolkit headers a library precompiles for itself; without it the library reuses
# the libraries' common precompiled headers.
function(tavrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS;PCH" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} nlohmann_json::nlohmann_json
                        PUBLIC ${ARG_PUBLIC_DEPS})
  tavrel_target_defaults(${name})
  if(ARG_PCH)
    tavrel_precompile(${name} ${ARG_PCH})
  else()
    tavrel_reuse_pch(${name} lib)
  endif()
endfunction()

# tavrel_emulated_test(NAME TARGET ARGS...): TARGET run under the emulator with ARGS. Its output
# goes to a file that is shown once it ends: programs that Wine starts on a test's behalf (its
# desktop process with the first window, Explorer's folder windows) inherit the test's output and
# live on, and on a pipe ctest would wait for them until the test's time-out.
function(tavrel_emulated_test name target)
  set(log "${CMAKE_CURRENT_BINARY_DIR}/${name}.log")
  add_test(NAME ${name}
    COMMAND sh -c "\"$@\" >\"$0\" 2>&1; status=$?; cat \"$0\"; exit $status"
            "${log}" ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}> ${ARGN}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
endfunction()

# tavrel_unit_test(NAME SOURCES ... DEPS ...): one GoogleTest binary, its cases registered with ctest.
# Tests run from the source tree so that they can read their fixtures and the conformance data.
function(tavrel_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TAVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAVREL_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  tavrel_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${TAVREL_TEST_COMPILE_OPTIONS})
  tavrel_reuse_pch(${name} test)
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator each start costs most of a second: one ctest entry per binary.
    tavrel_emulated_test(${name} ${name})
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES)
  endif()
endfunction()

# tavrel_embed(TARGET VAR FILE): compiles FILE's bytes into TARGET as
# `extern const std::string_view VAR` (declared in a header of the caller's own).
function(tavrel_embed target var file)
  get_filename_component(abs "${file}" ABSOLUTE)
  string(REPLACE "::" "_" safe "${var}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${safe}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DVAR=${var} -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    DEPENDS "${abs}" "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
