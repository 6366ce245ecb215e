# Build helpers shared by every folder of the tree.

# Warnings for our own code; sanitizers for the whole build when asked.
# GCC 12 reports false -Wrestrict overlaps inside std::string at -O3 where a text is put before a
# temporary string ("(" + std::to_string(n)): the code appends to a string instead, and the
# report stays a warning, not an error, should the shape come back.
set(VZ_WARNINGS -Wall -Wextra -Werror -Wno-error=restrict)
if(VZ_SANITIZE)
  # The sanitizers' instrumentation makes GCC 12 report uninitialised reads inside the standard
  # library (std::regex, std::function) that are not there; they stay warnings in this build.
  list(APPEND VZ_WARNINGS -Wno-error=maybe-uninitialized)
  # The sanitizer build is there to find faults, not to be fast, and its reports need only
  # functions, files and lines: -Og and line tables alone (after the build type's -O2 -g) compile
  # it in well under half the time.
  add_compile_options(-Og -g1 -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Every program of this build carries the sanitizers' options (see the file).
  add_library(vz_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.cpp)
  # Asked for before the sanitizers' runtime has started: nothing in it is instrumented.
  target_compile_options(vz_sanitizer_options PRIVATE -fno-sanitize=all)
  set(VZ_PROGRAM_LIBS vz_sanitizer_options)
endif()

# Test programs keep full debug information but not the tracking of where each variable lives
# through optimised code: that tracking is a fifth of a test program's compile time, and the code
# under test, in the libraries, keeps it.
set(VZ_TEST_DEBUG_INFO -fno-var-tracking)

# Adds each listed folder that has a CMakeLists.txt.
function(vz_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# A platform library: a shared library that every process loads once, so that process-wide
# state (the registry connection, the event loop, the cookie store) exists once per process.
#   vz_platform_library(vzcom SOURCES a.cpp b.cpp LIBS vzsys)
function(vz_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# A static library of the system's own code, linked into in-process servers.
function(vz_static_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS} -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# An in-process server: a shared library that exports exactly the four entry points
# DllGetClassObject, DllRegisterServer, DllUnregisterServer and DllCanUnloadNow.
#   vz_inproc_server(Hivetool SOURCES ... LIBS ...)
function(vz_inproc_server name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS} -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/inproc_server.map -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/inproc_server.map)
endfunction()

# A program of tools/.
function(vz_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${VZ_PROGRAM_LIBS})
endfunction()

# A GoogleTest executable; its cases are listed when CTest runs, so each case is one test.
# SLOW marks a program whose cases take many seconds: CTest starts those first, so that a long
# case does not run alone at the end while the other jobs stand idle.
#   vz_test(test_variant SOURCES variant_test.cpp LIBS vzcom [SLOW])
function(vz_test name)
  cmake_parse_arguments(ARG "SLOW" "" "SOURCES;LIBS" ${ARGN})
  set(cost)
  if(ARG_SLOW)
    set(cost PROPERTIES COST 1000)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS} ${VZ_TEST_DEBUG_INFO})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main
    ${VZ_PROGRAM_LIBS})
  target_compile_definitions(${name} PRIVATE
    VZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VZ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    ${cost})
endfunction()

# A benchmark program, run by ./run bench NAME.
function(vz_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_compile_options(bench_${name} PRIVATE ${VZ_WARNINGS})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} ${VZ_PROGRAM_LIBS})
  target_compile_definitions(bench_${name} PRIVATE
    VZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VZ_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# Every *_test.cpp of the calling folder becomes its own test program, linked with LIBS. The
# folder's *_support.cpp files are compiled once, into the object library <prefix>_support
# (platform_registry_support for tests/platform/registry), which each of its test programs
# links; a test program of another folder may link it too. SLOW names the folder's slow test
# programs (see vz_test).
#   vz_tests_in_folder(LIBS WIRO_Common [SLOW legacy_test ...])
function(vz_tests_in_folder)
  cmake_parse_arguments(ARG "" "" "LIBS;SLOW" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "[/.]" "_" prefix "${rel}")
  set(support_lib)
  if(support)
    set(support_lib ${prefix}_support)
    vz_test_support(${support_lib} SOURCES ${support} LIBS ${ARG_LIBS})
  endif()
  foreach(t IN LISTS tests)
    get_filename_component(base ${t} NAME_WE)
    set(slow)
    if(base IN_LIST ARG_SLOW)
      set(slow SLOW)
    endif()
    vz_test(${prefix}_${base} SOURCES ${t} LIBS ${support_lib} ${ARG_LIBS} ${slow})
  endforeach()
endfunction()

# Helpers of the tests, compiled once for every test program that links them: an object
# library, so that each program gets all of its objects, static initialisers included.
#   vz_test_support(platform_registry_support SOURCES store_support.cpp LIBS vzregistry)
function(vz_test_support name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS} ${VZ_TEST_DEBUG_INFO})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} GTest::gmock GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    VZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VZ_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()
