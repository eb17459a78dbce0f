# GoogleTest for a cross build: built from Debian's source package (the
# googletest package puts it in /usr/src/googletest), as the build machine's
# own libraries can't link into Windows programs.

set(QX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree for cross builds")
option(QX_CROSS_TEST_PER_CASE
       "Run every GoogleTest case of a cross-built program as its own CTest test (one emulator process each)" OFF)

if(NOT EXISTS ${QX_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest source in ${QX_GOOGLETEST_SOURCE}: install Debian's googletest package "
                      "or set QX_GOOGLETEST_SOURCE.")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# Windows threads, not pthreads: the Win32 toolchain has no libwinpthread.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
# GoogleTest's own sources are not held to this project's warning flags.
get_directory_property(qx_saved_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${QX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${qx_saved_compile_options}")

add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)
add_library(GTest::gmock ALIAS gmock)
add_library(GTest::gmock_main ALIAS gmock_main)

# Starting a program under Wine costs far more than a case takes to run, so by
# default each cross-built test program is one CTest test running all its
# cases. Programs whose cases need a process each say so by passing
# ONE_PROCESS_PER_CASE to gtest_discover_tests.
macro(qx_cross_test_discovery)
  function(gtest_discover_tests target)
    cmake_parse_arguments(qx "ONE_PROCESS_PER_CASE" "" "" ${ARGN})
    if(QX_CROSS_TEST_PER_CASE OR qx_ONE_PROCESS_PER_CASE)
      _gtest_discover_tests(${target} ${qx_UNPARSED_ARGUMENTS} DISCOVERY_MODE PRE_TEST)
    else()
      add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
    endif()
  endfunction()
endmacro()
