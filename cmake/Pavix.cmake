# Shared build helpers. A component calls pavix_component() once and
# pavix_component_tests() for its tests; sources are found by glob so that
# adding a file never needs an edit here.

find_program(PAVIX_CCACHE ccache)
if(PAVIX_CCACHE)
  # Precompiled headers are cached only when ccache may ignore their defines
  # and time stamps.
  set(pavix_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${PAVIX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${pavix_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${pavix_launcher})
endif()

# A clean build compiles each heavy header a handful of times rather than once
# per source file: every target compiles its sources in batches (a unity
# build) over a precompiled header of the standard and third-party headers
# its sources share. The Windows cross-build compiles file by file as before.
# Test programs take bigger batches: their files are many and alike (the
# same fixtures and GoogleTest over and over), so each extra file in a batch
# costs little, and a test file's anonymous names stay unique in its target.
option(PAVIX_UNITY "Compile each target in batches of sources, over a precompiled header" ON)
set(PAVIX_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per batch of a library's unity build")
set(PAVIX_UNITY_TEST_BATCH_SIZE 24 CACHE STRING "Sources per batch of a test program's unity build")
# Compile options for the test programs' own sources only, after the build
# type's (the sanitised test tree compiles them at -O0: see scripts/build).
set(PAVIX_TEST_CODE_OPTIONS "" CACHE STRING "Extra compile options of the test programs' sources")

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 warns about std::expected and std::variant internals in -O2 builds.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

# lld links the large test programs several times faster than the default
# linker.
find_program(PAVIX_LLD ld.lld)
if(PAVIX_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CROSSCOMPILING)
  add_link_options(-fuse-ld=lld)
endif()

if(PAVIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # ctest starts a test program once per case. A position-independent test
  # program spends a good part of its start applying half a million
  # relocations (the sanitizers' tables of globals, vtables); linked at a
  # fixed address it has almost none to apply.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

if(PAVIX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # libstdc++ 12's <expected> tests __cpp_concepts >= 202002L; clang 16 says 201907L.
    add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
  endif()
endif()

# pavix_speed_up(<target> [TESTS]): unity batches for one target and, where it
# has more than one batch, a precompiled header; TESTS takes the test
# programs' batch size and PAVIX_TEST_CODE_OPTIONS. The header holds each
# standard header (<vector>, <expected>, …) and each heavy third-party header
# (GoogleTest, fmt, spdlog, Boost, nlohmann) that at least two of the
# target's sources include, so it follows the code without a list to keep.
# Sources with options of their own (say -O2 for a per-pixel loop) are left
# out of the batches by CMake.
function(pavix_speed_up target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(ARG_TESTS AND PAVIX_TEST_CODE_OPTIONS)
    target_compile_options(${target} PRIVATE ${PAVIX_TEST_CODE_OPTIONS})
  endif()
  if(NOT PAVIX_UNITY OR PAVIX_WIN32_ONLY)
    return()
  endif()
  set(batch_size ${PAVIX_UNITY_BATCH_SIZE})
  if(ARG_TESTS)
    set(batch_size ${PAVIX_UNITY_TEST_BATCH_SIZE})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(seen "")
  set(batched 0)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    math(EXPR batched "${batched} + 1")
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    if(NOT EXISTS "${source}")
      continue()  # generated
    endif()
    file(STRINGS "${source}" lines REGEX "^#include <[^>]+>")
    set(headers "")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include <([^>]+)>.*" "\\1" header "${line}")
      if(header MATCHES "^[a-z_0-9]+$" OR header MATCHES "^(gtest|gmock|fmt|spdlog|boost|nlohmann)/")
        list(APPEND headers "${header}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES headers)
    list(APPEND seen ${headers})
  endforeach()
  # A precompiled header pays only when several batches read it: in this
  # sanitised build a batch spends its time generating code, and reading
  # the header costs about what parsing its headers does, so for a target of
  # one batch it would be a second compile of the same headers.
  if(batched LESS_EQUAL batch_size)
    return()
  endif()
  set(shared "")
  set(unique ${seen})
  list(REMOVE_DUPLICATES unique)
  foreach(header ${unique})
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${header}")
    set(matches ${seen})
    list(FILTER matches INCLUDE REGEX "^${pattern}$")
    list(LENGTH matches count)
    if(count GREATER_EQUAL 2)
      list(APPEND shared "<${header}>")
    endif()
  endforeach()
  if(shared)
    list(SORT shared)
    target_precompile_headers(${target} PRIVATE ${shared})
  endif()
endfunction()

# pavix_always_optimise(<target> <source>...): per-pixel loops that are
# optimised in every build, since unoptimised they take seconds in the
# sanitised test build. They compile on their own, without the target's
# precompiled header (which was made with the target's own options).
function(pavix_always_optimise target)
  list(TRANSFORM ARGN PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS -O2 SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

macro(pavix_find_dependencies)
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  find_package(fmt REQUIRED)
  find_package(spdlog REQUIRED)
  find_package(ICU REQUIRED COMPONENTS uc i18n)
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(CURL REQUIRED)
  find_package(Boost 1.74 REQUIRED)
  pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux libwebpmux)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
  if(PAVIX_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    enable_testing()
  endif()
endmacro()

# pavix_component(<name> [DEPS <targets>...])
# Builds components/<name> as the static library pavix_<name> (alias
# pavix::<name>) from src/**/*.cpp with include/ as its public headers.
function(pavix_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  string(REPLACE "-" "_" target_name "pavix_${name}")
  if(sources)
    add_library(${target_name} STATIC ${sources})
    target_include_directories(${target_name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                              PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target_name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target_name} INTERFACE)
    target_include_directories(${target_name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target_name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(pavix::${name} ALIAS ${target_name})
  if(sources)
    pavix_speed_up(${target_name})
  endif()
endfunction()

# pavix_component_tests(<name> [DEPS <targets>...])
# One GoogleTest executable per component from tests/**/*_test.cpp plus any
# helper sources under tests/support/, its cases run by ctest in batches.
function(pavix_component_tests name)
  if(NOT PAVIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tests)
    return()
  endif()
  string(REPLACE "-" "_" target_name "pavix_${name}_tests")
  add_executable(${target_name} ${tests})
  target_include_directories(${target_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target_name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target_name} PRIVATE PAVIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                    PAVIX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  pavix_speed_up(${target_name} TESTS)
  pavix_test_batches(${target_name})
endfunction()

# pavix_test_batches(<target>): ctest runs the GoogleTest program's cases in
# batches of up to sixteen, each batch a process of its own
# (cmake/gtest_batches.cmake). A suite of sixteen cases or more has batches
# of its own, named after it with "(2 of 3)" where it takes several; smaller
# suites share a batch named after them all ("DraftTest + FactChannelTest").
# Each batch writes a JSON report into case-results/ in the build tree, for
# scripts/test to count cases.
set(PAVIX_TEST_BATCH_SIZE 16 CACHE STRING "GoogleTest cases per ctest entry")
function(pavix_test_batches target)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "program=$<TARGET_FILE:${target}>" -D "out=${ctest_file}"
            -D "results=${CMAKE_BINARY_DIR}/case-results" -D batch=${PAVIX_TEST_BATCH_SIZE} -D timeout=300
            -D "workdir=${CMAKE_CURRENT_BINARY_DIR}" -P ${PROJECT_SOURCE_DIR}/cmake/gtest_batches.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/gtest_batches.cmake)
  file(WRITE "${include_file}"
       "if(EXISTS [==[${ctest_file}]==])\n"
       "  include([==[${ctest_file}]==])\n"
       "else()\n"
       "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# pavix_fuzz_target(<name> <source> [DEPS <targets>...]): a libFuzzer entry point.
function(pavix_fuzz_target name source)
  if(NOT PAVIX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  # The fuzz tree builds only its entry points and what they link.
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  add_dependencies(fuzz_targets fuzz_${name})
endfunction()
