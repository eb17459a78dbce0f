# QXPrimitives.pyd for 32-bit Windows, from a Windows Python 2 development kit:
# its include folder (Python.h, pyconfig.h) and its python2x import library
# (python27.lib or libpython27.a). The build machine's own Python can't serve,
# so without a kit the module is left out, plainly, and all else is built.

set(QX_WIN_PYTHON2_INCLUDE "" CACHE PATH "Include folder of a 32-bit Windows Python 2 kit")
set(QX_WIN_PYTHON2_LIBRARY "" CACHE FILEPATH "python2x import library of a 32-bit Windows Python 2 kit")

if(NOT QX_WIN_PYTHON2_INCLUDE OR NOT QX_WIN_PYTHON2_LIBRARY)
  message(WARNING "No Windows Python 2 kit given: QXPrimitives.pyd is NOT built. Set QX_WIN_PYTHON2_INCLUDE "
                  "and QX_WIN_PYTHON2_LIBRARY to a 32-bit Windows Python 2 include folder and python2x library.")
  return()
endif()
if(NOT EXISTS ${QX_WIN_PYTHON2_INCLUDE}/Python.h OR NOT EXISTS ${QX_WIN_PYTHON2_LIBRARY})
  message(FATAL_ERROR "The Windows Python 2 kit is incomplete: need ${QX_WIN_PYTHON2_INCLUDE}/Python.h "
                      "and ${QX_WIN_PYTHON2_LIBRARY}.")
endif()

add_library(QXPrimitives_win32 MODULE ${QX_PYTHON_GLUE_SOURCES})
target_include_directories(QXPrimitives_win32 SYSTEM PRIVATE ${QX_WIN_PYTHON2_INCLUDE})
target_link_libraries(QXPrimitives_win32 PRIVATE ${QX_PYTHON_GLUE_LINK} qx_platform ${QX_WIN_PYTHON2_LIBRARY})
set_target_properties(QXPrimitives_win32 PROPERTIES
  OUTPUT_NAME QXPrimitives PREFIX "" SUFFIX ".pyd"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python2-win32)
message(STATUS "Windows Python 2 kit: ${QX_WIN_PYTHON2_INCLUDE}, ${QX_WIN_PYTHON2_LIBRARY}")
