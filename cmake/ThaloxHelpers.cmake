# One test executable per test folder: every *.cpp in the folder, linked with
# the SDK's internals (static), the camera simulator and GoogleTest. Subfolders
# without a list of their own group the folder's files by concern and belong to it.
#   thalox_test_folder(name [libraries...] [FILTER gtest-pattern])
# FILTER narrows the cases registered with CTest (others run by entries of their own).
function(thalox_test_folder name)
  cmake_parse_arguments(arg "" "FILTER" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB subfolders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${subfolders})
    if(IS_DIRECTORY ${dir} AND NOT EXISTS ${dir}/CMakeLists.txt)
      file(GLOB more CONFIGURE_DEPENDS ${dir}/*.cpp)
      list(APPEND sources ${more})
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  thalox_unity_tests(${name})
  target_link_libraries(${name} PRIVATE thalox_sdk_static camsim GTest::gtest GTest::gtest_main Threads::Threads
    ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(arg_FILTER)
    thalox_discover_tests(${name} FILTER "${arg_FILTER}")
  else()
    thalox_discover_tests(${name})
  endif()
endfunction()

# A test executable's files build a few at a time in one unit: they spend half
# their compile time in GoogleTest's and the library's headers. Their helpers
# in anonymous namespaces therefore need names distinct across the folder. GCC
# warns of fixtures in an anonymous namespace used by tests outside it, as it
# would in a header: every file is included in a unity build.
function(thalox_unity_tests name)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Registers a GoogleTest executable's tests with CTest, listed when ctest runs.
#   thalox_discover_tests(name [PREFIX p] [FILTER gtest-pattern] [TIMEOUT s] [ENVIRONMENT VAR=value])
# The optimised build registers each test on its own. Under the sanitizers each
# test suite runs in one process: their start-up and leak check cost about a
# third of a second a process, and the cases still report one by one in the
# suite's output.
function(thalox_discover_tests name)
  cmake_parse_arguments(arg "" "PREFIX;FILTER;TIMEOUT;ENVIRONMENT" "" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 900)
  endif()
  if(NOT THALOX_SANITIZE)
    set(filter)
    if(arg_FILTER)
      set(filter TEST_FILTER "${arg_FILTER}")
    endif()
    set(properties TIMEOUT ${arg_TIMEOUT})
    if(arg_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} TEST_PREFIX "${arg_PREFIX}" ${filter} DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES ${properties})
    return()
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_${arg_PREFIX}suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(suite_exe [==[$<TARGET_FILE:${name}>]==])
set(suite_prefix [==[${arg_PREFIX}]==])
set(suite_filter [==[${arg_FILTER}]==])
set(suite_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(suite_timeout ${arg_TIMEOUT})
set(suite_environment [==[${arg_ENVIRONMENT}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Runs the tests of a folder's executable that match filter (gtest pattern)
# once more for each lower level of the per-frame kernels (prefixes "sse2."
# and "avx2."); the unprefixed run takes the processor's best. A level the
# processor lacks runs at the next one below it. Under the sanitizers the
# lower levels leave out the suites of the optional third pattern (the long
# reference grids, which the optimised build still runs at every level): the
# sanitizers meet each level's kernels in the other suites, with their tiny
# frames and extreme values.
function(thalox_test_simd name filter)
  if(THALOX_SANITIZE AND ARGC GREATER 2)
    set(filter "${filter}-${ARGV2}")
  endif()
  foreach(level sse2 avx2)
    thalox_discover_tests(${name} PREFIX "${level}." FILTER "${filter}" ENVIRONMENT "THALOX_SIMD=${level}")
  endforeach()
endfunction()

# A test folder whose tests draw on a display (Xvfb: the views, the renderer's
# pixels, windows) starts with this; builds without the GUI leave it out.
macro(thalox_display_tests)
  if(NOT THALOX_BUILD_GUI)
    return()
  endif()
endmacro()

# The QML of a module is cached as byte code only: the ahead-of-time C++ that
# qmlcachegen can also write for simple bindings took a sixth of the release
# build's compile time, and the tool's per-frame work is not in its bindings.
# What is left of each unit is its byte code in a namespace of its own behind
# Qt's private QML header: the units compile sixteen to a file.
function(thalox_qml_bytecode target)
  set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
endfunction()
