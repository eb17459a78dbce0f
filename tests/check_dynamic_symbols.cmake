# Lists an ELF shared library's dynamic symbols with nm -D --defined-only:
#   cmake -DNM=... -DLIB=... -DSYMBOLS="A;B;..." [-DOBJDUMP=... -DNO_RUNTIME=ON [-DSHARED_UNWINDER=ON]]
#         -P check_dynamic_symbols.cmake
# The defined names must be exactly SYMBOLS: anything more is an internal a
# host could bind to, or one that could take the place of a host's own. With
# NO_RUNTIME the library must need no shared C++ runtime either, since it links
# its own in; with SHARED_UNWINDER too it needs the system's unwinder
# (libgcc_s), which a Python module shares with the C library's thread exit.
foreach(var NM LIB SYMBOLS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_dynamic_symbols: ${var} not given")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIB} failed")
endif()
string(REPLACE "\n" ";" lines "${dump}")

set(names)
foreach(line IN LISTS lines)
  # "address type name", the name with a version suffix when it has one.
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()

list(SORT names)
set(expected ${SYMBOLS})
list(SORT expected)
if(NOT names STREQUAL expected)
  list(LENGTH names count)
  message(FATAL_ERROR "${LIB} defines ${count} dynamic symbols\n  ${names}\nexpected\n  ${expected}")
endif()

if(NO_RUNTIME)
  execute_process(COMMAND ${OBJDUMP} -p ${LIB} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -p ${LIB} failed")
  endif()
  if(headers MATCHES "NEEDED +(libstdc\\+\\+[^\n]*)")
    message(FATAL_ERROR "${LIB} needs ${CMAKE_MATCH_1}: the C++ runtime is not linked statically")
  endif()
  if(headers MATCHES "NEEDED +(libgcc_s[^\n]*)" AND NOT SHARED_UNWINDER)
    message(FATAL_ERROR "${LIB} needs ${CMAKE_MATCH_1}: the C++ runtime is not linked statically")
  endif()
  if(SHARED_UNWINDER AND NOT headers MATCHES "NEEDED +libgcc_s")
    message(FATAL_ERROR "${LIB} has an unwinder of its own: a thread's exit can't unwind through it")
  endif()
endif()
list(LENGTH names count)
message(STATUS "${LIB}: ${count} dynamic symbols as expected")
