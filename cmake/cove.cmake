# Project-wide compile settings and the helpers the folder CMakeLists use.

add_library(cove_warnings INTERFACE)
target_compile_options(cove_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(COVE_WERROR)
  target_compile_options(cove_warnings INTERFACE -Werror)
endif()

if(COVE_SANITIZE)
  add_compile_options(-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(COVE_FUZZ)
  # Coverage for libFuzzer everywhere; the fuzz targets add the fuzzer's main.
  # tests/fuzz/ubsan-ignore.txt names the library code left uninstrumented.
  add_compile_options(-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined
                      -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/ubsan-ignore.txt)
  add_link_options(-fsanitize=address,undefined)
endif()
if(COVE_TSAN)
  add_compile_options(-O1 -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# cove_library(NAME SOURCES... [DEPS ...]): the static library of one folder.
# The repository root is the include root, so headers are included as
# "base/console.h", "net/tcp/message_stream.h". A folder without sources yet
# gets an interface target, so that its dependents link the same name either
# way. A folder with component types registers them in its registration
# function (<folder>_components.h), which the runtime's assembly calls.
function(cove_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE cove_warnings)
endfunction()

# cove_folder_sources(OUT [SUBDIRS...]): the folder's .cpp files, and those of
# the named subfolders that belong to it, without the bindings (*_lua.cpp).
function(cove_folder_sources out)
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARGN)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "_lua\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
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

# cove_bindings(NAME FOLDER DIR REGISTER FUNCTION [DEPS ...]): the folder's Lua
# bindings (*_lua.cpp) as one target, linked to the bridge. FUNCTION is the
# folder's registration function, `void cove::FUNCTION(lua_State*)`, which
# `cove_all_bindings` runs in every new script environment. No target when the
# folder has no binding files yet.
function(cove_bindings name)
  cmake_parse_arguments(ARG "" "FOLDER;REGISTER" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_FOLDER}/*_lua.cpp)
  if(NOT sources)
    return()
  endif()
  cove_library(${name} SOURCES ${sources} DEPS cove_bridge ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY COVE_BINDING_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY COVE_BINDING_FUNCTIONS ${ARG_REGISTER})
endfunction()

# Runs once every folder is read: generates `cove_all_bindings`, whose
# cove::RegisterAllBindings() hands every folder's registration function to
# the bridge. Programs that host scripts link it and call that once.
function(cove_make_all_bindings)
  get_property(targets GLOBAL PROPERTY COVE_BINDING_TARGETS)
  get_property(functions GLOBAL PROPERTY COVE_BINDING_FUNCTIONS)
  set(decls "")
  set(calls "")
  foreach(fn IN LISTS functions)
    string(APPEND decls "void ${fn}(lua_State* L);\n")
    string(APPEND calls "        lua::AddBindings(&${fn});\n")
  endforeach()
  set(out ${PROJECT_BINARY_DIR}/generated/all_bindings.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated by cmake/cove.cmake from the folders' cove_bindings() calls.
#include \"script/all_bindings.h\"
#include \"bridge/lua_env.h\"

namespace cove {
${decls}
void RegisterAllBindings() {
    static const bool registered = [] {
${calls}        return true;
    }();
    (void)registered;
}
}  // namespace cove
")
  cove_library(cove_all_bindings SOURCES ${out} DEPS cove_bridge ${targets})
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL cove_make_all_bindings)
