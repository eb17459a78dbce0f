cmake_minimum_required(VERSION 3.20)
# Checks that a layer takes symbols only from the layers below it:
#   cmake -DNM=... -DLAYER=name -DOWN="a.o|b.a|..." -DBELOW="..." -DOTHERS="..." -P check_layer_symbols.cmake
# OWN are the layer's objects or archives, BELOW those of the layers it may
# use, OTHERS those of every other layer of the system. A symbol the layer
# leaves undefined must be defined by itself, by a layer below, or by none of
# the system's layers (the C and C++ runtimes, the system's libraries). Weak
# definitions (inline functions, template instances) belong to whoever
# includes them and are no evidence of a dependency.
foreach(var NM LAYER OWN)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layer_symbols: ${var} not given")
  endif()
endforeach()

# The external symbols of `files`: the undefined ones into <out>_undefined,
# the strongly defined ones into <out>_defined.
function(symbols_of files out)
  string(REPLACE "|" ";" files "${files}")
  set(undefined)
  set(defined)
  foreach(file IN LISTS files)
    if(file STREQUAL "")
      continue()
    endif()
    execute_process(COMMAND ${NM} -P -g ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE failed ERROR_VARIABLE err)
    if(failed)
      message(FATAL_ERROR "${NM} -P -g ${file} failed: ${err}")
    endif()
    string(REPLACE "\n" ";" lines "${dump}")
    foreach(line IN LISTS lines)
      # POSIX format: "name type [value size]"; archive members head their
      # lists as "archive[member]:".
      if(line MATCHES "^([^ ]+) ([A-Za-z])( |$)")
        set(name ${CMAKE_MATCH_1})
        set(type ${CMAKE_MATCH_2})
        if(type STREQUAL "U")
          list(APPEND undefined ${name})
        elseif(type MATCHES "^[TDBRGSC]$")
          list(APPEND defined ${name})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES undefined)
  list(REMOVE_DUPLICATES defined)
  set(${out}_undefined ${undefined} PARENT_SCOPE)
  set(${out}_defined ${defined} PARENT_SCOPE)
endfunction()

symbols_of("${OWN}" own)
symbols_of("${BELOW}" below)
symbols_of("${OTHERS}" others)

set(needed ${own_undefined})
if(own_defined)
  list(REMOVE_ITEM needed ${own_defined})
endif()
if(below_defined AND needed)
  list(REMOVE_ITEM needed ${below_defined})
endif()
set(taken)
foreach(name IN LISTS needed)
  if(name IN_LIST others_defined)
    list(APPEND taken ${name})
  endif()
endforeach()
if(taken)
  list(JOIN taken "\n  " shown)
  message(FATAL_ERROR "${LAYER} takes symbols defined in layers that are not below it:\n  ${shown}")
endif()
list(LENGTH own_undefined count)
message(STATUS "${LAYER}: ${count} undefined symbols, none from a layer that is not below it")
