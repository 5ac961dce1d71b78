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
# once more with the per-frame kernels held to their SSE2 forms.
function(thalox_test_sse2 name filter)
  gtest_discover_tests(${name} TEST_PREFIX "sse2." TEST_FILTER "${filter}" DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 900 ENVIRONMENT "THALOX_SIMD=sse2")
endfunction()
