# One test executable per test folder: every *.cpp in the folder, linked with
# the SDK's internals (static), the camera simulator and GoogleTest.
function(thalox_test_folder name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE thalox_sdk_static camsim GTest::gtest GTest::gtest_main Threads::Threads ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES TIMEOUT 900)
endfunction()

# Runs the tests of a folder's executable that match filter (gtest pattern)
# once more for each lower level of the per-frame kernels (prefixes "sse2."
# and "avx2."); the unprefixed run takes the processor's best. A level the
# processor lacks runs at the next one below it.
function(thalox_test_simd name filter)
  foreach(level sse2 avx2)
    gtest_discover_tests(${name} TEST_PREFIX "${level}." TEST_FILTER "${filter}" DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES TIMEOUT 900 ENVIRONMENT "THALOX_SIMD=${level}")
  endforeach()
endfunction()

# A test folder whose tests draw on a display (Xvfb: the views, the renderer's
# pixels, windows) starts with this; builds without the GUI leave it out.
macro(thalox_display_tests)
  if(NOT THALOX_BUILD_GUI)
    return()
  endif()
endmacro()

# Units compiled from QML (qt_add_qml_module) spend nearly all their time in
# Qt's headers: their targets read them from one precompiled header.
function(thalox_qml_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/qdatetime.h> <QtCore/qobject.h> <QtCore/qstring.h> <QtCore/qstringlist.h> <QtCore/qurl.h>
    <QtCore/qvariant.h> <QtQml/qjsengine.h> <QtQml/qjsprimitivevalue.h> <QtQml/qjsvalue.h>
    <QtQml/qqmlcomponent.h> <QtQml/qqmlcontext.h> <QtQml/qqmlengine.h> <QtQml/qqmlprivate.h> <type_traits>)
endfunction()
