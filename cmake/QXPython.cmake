# Finds Python 2.7 and Python 3 for the extension modules.
#
# Python 2.7 is looked for in QX_PYTHON2 (a python2.7 interpreter), then under
# pyenv ($PYENV_ROOT, `pyenv root`, ~/.pyenv), then on PATH. Python 3 is what
# FindPython3 finds. Each one found gets a module; each one missing is said
# plainly, and its module and tests are left out.

set(QX_PYTHON2 "" CACHE FILEPATH "Python 2.7 interpreter to build and test the Python 2 module with")

function(qx_find_python2)
  set(candidates)
  if(QX_PYTHON2)
    list(APPEND candidates ${QX_PYTHON2})
  endif()
  set(roots)
  if(DEFINED ENV{PYENV_ROOT})
    list(APPEND roots $ENV{PYENV_ROOT})
  endif()
  find_program(QX_PYENV pyenv PATHS $ENV{HOME}/.pyenv/bin /root/.pyenv/bin)
  if(QX_PYENV)
    execute_process(COMMAND ${QX_PYENV} root OUTPUT_VARIABLE root OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    list(APPEND roots ${root})
  endif()
  list(APPEND roots $ENV{HOME}/.pyenv /root/.pyenv)
  foreach(root IN LISTS roots)
    file(GLOB found ${root}/versions/2.7*/bin/python2.7)
    list(APPEND candidates ${found})
  endforeach()
  find_program(QX_PYTHON2_ON_PATH NAMES python2.7 python2)
  if(QX_PYTHON2_ON_PATH)
    list(APPEND candidates ${QX_PYTHON2_ON_PATH})
  endif()

  foreach(python IN LISTS candidates)
    execute_process(
      COMMAND ${python} -c "import sys, sysconfig; assert sys.version_info[:2] == (2, 7); print(sysconfig.get_path('include'))"
      OUTPUT_VARIABLE include RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND EXISTS ${include}/Python.h)
      set(QX_PYTHON2_EXECUTABLE ${python} PARENT_SCOPE)
      set(QX_PYTHON2_INCLUDE ${include} PARENT_SCOPE)
      message(STATUS "Python 2.7: ${python} (headers in ${include})")
      return()
    endif()
  endforeach()
  message(WARNING "No Python 2.7 with its headers was found: the Python 2 module and its tests are NOT built. "
                  "Set QX_PYTHON2 to a python2.7 interpreter that has its development headers.")
  set(QX_PYTHON2_EXECUTABLE "" PARENT_SCOPE)
  set(QX_PYTHON2_INCLUDE "" PARENT_SCOPE)
endfunction()

macro(qx_find_pythons)
  if(NOT QX_PYTHONS_FOUND)
    set(QX_PYTHONS_FOUND TRUE)
    qx_find_python2()
    find_package(Python3 COMPONENTS Interpreter Development.Module)
    if(Python3_FOUND)
      set(QX_PYTHON3_EXECUTABLE ${Python3_EXECUTABLE})
      set(QX_PYTHON3_INCLUDE ${Python3_INCLUDE_DIRS})
      message(STATUS "Python 3: ${Python3_EXECUTABLE} (headers in ${Python3_INCLUDE_DIRS})")
    else()
      message(WARNING "No Python 3 with its headers was found: the Python 3 module and its tests are NOT built.")
      set(QX_PYTHON3_EXECUTABLE "")
      set(QX_PYTHON3_INCLUDE "")
    endif()
    set(QX_PYTHON2_EXECUTABLE ${QX_PYTHON2_EXECUTABLE} CACHE INTERNAL "")
    set(QX_PYTHON2_INCLUDE ${QX_PYTHON2_INCLUDE} CACHE INTERNAL "")
    set(QX_PYTHON3_EXECUTABLE ${QX_PYTHON3_EXECUTABLE} CACHE INTERNAL "")
    set(QX_PYTHON3_INCLUDE ${QX_PYTHON3_INCLUDE} CACHE INTERNAL "")
  endif()
endmacro()

# An extension module named QXPrimitives in `outdir`, from the Python glue
# (QX_PYTHON_GLUE_SOURCES and QX_PYTHON_GLUE_LINK, src/module), the
# module's core and the platform objects `platform` (qx_platform, or the
# emulated hardware for a test build).
#
# Its only export is the init function: every object in it is compiled with
# hidden visibility, and the C++ runtime is linked in (as the Windows build
# links it) with its symbols hidden too, since loading the shared libstdc++
# was most of an import's time. The unwinder stays the system's (libgcc_s,
# small): Python 3 ends a daemon thread at exit with pthread_exit, whose
# forced unwind through the module's frames aborts in an unwinder of the
# module's own. DYNAMIC_RUNTIME links the shared runtime instead: the import
# benchmark's yardstick. EXPORTS names more exports, for a test build that
# exports control functions of its own.
#
# The init function of each interpreter, the module's only exports; a module
# built for one interpreter defines just its own.
set(QX_MODULE_INIT_py2 initQXPrimitives CACHE INTERNAL "")
set(QX_MODULE_INIT_py3 PyInit_QXPrimitives CACHE INTERNAL "")
function(qx_add_python_module target include outdir platform)
  cmake_parse_arguments(PARSE_ARGV 4 arg "DYNAMIC_RUNTIME" "" "EXPORTS")
  set(arg_EXPORT_MAP ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  qx_version_script(${arg_EXPORT_MAP} ${QX_MODULE_INIT_py2} ${QX_MODULE_INIT_py3} ${arg_EXPORTS})
  add_library(${target} MODULE ${QX_PYTHON_GLUE_SOURCES})
  target_include_directories(${target} SYSTEM PRIVATE ${include})
  target_link_libraries(${target} PRIVATE ${QX_PYTHON_GLUE_LINK} ${platform})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME QXPrimitives PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The objects are compiled by their own targets: the module's preset alone
  # doesn't reach them. Archives linked in are hidden by --exclude-libs.
  foreach(objects ${QX_MODULE_LAYERS} ${QX_PLATFORM_OBJECTS} ${platform})
    set_target_properties(${objects} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endforeach()
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL
                      -Wl,--version-script=${arg_EXPORT_MAP})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_EXPORT_MAP})
  # The sanitizers' runtime wants the shared C++ runtime beside it.
  if(NOT arg_DYNAMIC_RUNTIME AND NOT QX_SANITIZER_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++)
  endif()
endfunction()
