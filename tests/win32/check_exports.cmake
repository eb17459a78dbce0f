# Reads a DLL's export and import tables with objdump -p:
#   cmake -DOBJDUMP=... -DDLL=... -DEXPORTS="A;B;..." -P check_exports.cmake
# The exported names must be exactly EXPORTS (plain names: no leading
# underscore, no @N), and the DLL may import nothing but system DLLs, so a
# host needs no compiler runtime beside it.
foreach(var OBJDUMP DLL EXPORTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_exports: ${var} not given")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
string(REPLACE "\n" ";" lines "${dump}")

set(names)
set(imports)
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_table TRUE)
  elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  elseif(in_table)
    set(in_table FALSE)
  endif()
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

list(SORT names)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "${DLL} exports\n  ${names}\nexpected\n  ${expected}")
endif()

# The compiler's own runtime DLLs are what a static link leaves out.
foreach(dll IN LISTS imports)
  if(dll MATCHES "^(libstdc\\+\\+|libgcc|libwinpthread|libssp)")
    message(FATAL_ERROR "${DLL} imports ${dll}: the runtime is not linked statically")
  endif()
endforeach()
list(LENGTH names count)
message(STATUS "${DLL}: ${count} exports as expected; imports ${imports}")
