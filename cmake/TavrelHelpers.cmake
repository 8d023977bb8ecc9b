# Warnings and sanitizers for every target of the project.
function(tavrel_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

if(TAVREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
include(TavrelFuzz)

# tavrel_library(NAME SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
function(tavrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} PUBLIC ${ARG_PUBLIC_DEPS})
  tavrel_target_defaults(${name})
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
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator each start costs most of a second: one ctest entry per binary.
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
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
