# Project-wide compile settings and the helpers the folder CMakeLists use.

add_library(cove_warnings INTERFACE)
target_compile_options(cove_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(COVE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(COVE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# cove_library(NAME SOURCES... [DEPS ...]): a static library of one subsystem.
# The repository root is the include root, so headers are included as
# "core/console.h", "net/tcp/message_stream.h".
function(cove_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE cove_warnings)
endfunction()

# cove_test(NAME SOURCES... DEPS ...): one GoogleTest executable, its cases
# registered with CTest one by one.
function(cove_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} cove_test_support GTest::gmock GTest::gtest_main cove_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# cove_bench(NAME SOURCES... DEPS ...): one Google Benchmark executable.
function(cove_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark cove_warnings)
  set_property(GLOBAL APPEND PROPERTY COVE_BENCHES ${name})
endfunction()
