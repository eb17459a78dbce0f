# GoogleTest for a cross build: built from Debian's source package (the
# googletest package puts it in /usr/src/googletest), as the build machine's
# own libraries can't link into Windows programs.

set(QX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree for cross builds")

if(NOT EXISTS ${QX_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest source in ${QX_GOOGLETEST_SOURCE}: install Debian's googletest package "
                      "or set QX_GOOGLETEST_SOURCE.")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# GoogleTest keeps to Windows threads on MinGW; no pthreads.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
# GoogleTest's own sources are not held to this project's warning flags.
get_directory_property(qx_saved_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${QX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${qx_saved_compile_options}")

# Newer GoogleTest releases name their targets GTest::* themselves.
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
