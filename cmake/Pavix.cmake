# Shared build helpers. A component calls pavix_component() once and
# pavix_component_tests() for its tests; sources are found by glob so that
# adding a file never needs an edit here.

find_program(PAVIX_CCACHE ccache)
if(PAVIX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${PAVIX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PAVIX_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 warns about std::expected and std::variant internals in -O2 builds.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(PAVIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(PAVIX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # libstdc++ 12's <expected> tests __cpp_concepts >= 202002L; clang 16 says 201907L.
    add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
  endif()
endif()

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
endfunction()

# pavix_component_tests(<name> [DEPS <targets>...])
# One GoogleTest executable per component from tests/**/*_test.cpp plus any
# helper sources under tests/support/. Each test is its own ctest entry.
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
  gtest_discover_tests(${target_name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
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
