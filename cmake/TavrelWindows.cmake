# What the cross-build of the Windows program takes from the build machine: the JSON library's
# headers (header-only, the same for every system) and GoogleTest built from its sources with the
# cross compiler. Nothing else of the build machine's headers is on the include path.
find_path(TAVREL_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
set(json_headers "${CMAKE_BINARY_DIR}/json-headers")
file(MAKE_DIRECTORY "${json_headers}")
file(CREATE_LINK "${TAVREL_JSON_INCLUDE}/nlohmann" "${json_headers}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${json_headers}")

if(TAVREL_BUILD_TESTS)
  find_path(TAVREL_GOOGLETEST_SOURCE CMakeLists.txt PATHS /usr/src/googletest
            NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${TAVREL_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  foreach(name gtest gtest_main gmock gmock_main)
    # Test code carries no debug information here (see TAVREL_TEST_COMPILE_OPTIONS).
    target_compile_options(${name} PRIVATE -g0)
    if(NOT TARGET GTest::${name})
      add_library(GTest::${name} ALIAS ${name})
    endif()
  endforeach()
endif()
