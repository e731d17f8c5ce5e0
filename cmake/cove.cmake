# Project-wide compile settings and the helpers the folder CMakeLists use.

add_library(cove_warnings INTERFACE)
target_compile_options(cove_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(COVE_SANITIZE)
  add_compile_options(-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(COVE_TSAN)
  add_compile_options(-O1 -fsanitize=thread -fno-omit-frame-pointer)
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

# cove_test(NAME SOURCES... DEPS ... [LABELS ...]): one GoogleTest executable,
# its cases registered with CTest one by one. Suites that run threads carry the
# label "threaded", which `make test-tsan` runs under ThreadSanitizer.
function(cove_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} cove_test_support GTest::gmock GTest::gtest_main cove_warnings)
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if("threaded" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY COVE_THREADED_TESTS ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# cove_bench(NAME SOURCES... DEPS ...): one Google Benchmark executable.
function(cove_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark cove_warnings)
  set_property(GLOBAL APPEND PROPERTY COVE_BENCHES ${name})
endfunction()

# cove_split_sources(DIR OUT_GROUP OUT_REST NAMES...): the folder's .cpp files
# (bindings, *_lua.cpp, excluded) split into those whose base names are listed
# and the rest. Lets one folder hold a low-level and a high-level target.
function(cove_split_sources dir out_group out_rest)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "_lua\\.cpp$")
  set(group)
  set(rest)
  foreach(src IN LISTS all)
    get_filename_component(base ${src} NAME_WE)
    if(base IN_LIST ARGN)
      list(APPEND group ${src})
    else()
      list(APPEND rest ${src})
    endif()
  endforeach()
  set(${out_group} ${group} PARENT_SCOPE)
  set(${out_rest} ${rest} PARENT_SCOPE)
endfunction()

# cove_existing_targets(OUT NAMES...): those of the named targets that exist.
function(cove_existing_targets out)
  set(found)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
