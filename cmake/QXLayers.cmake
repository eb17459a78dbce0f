# The layers as the build enforces them: each library's headers are reached
# through an include root of its own, in the build tree, that holds links to
# just the folders or headers it offers. A target sees only the roots of the
# libraries it links, so an include against the layering is not found and
# fails to build.

# qx_expose(<target> <path>...): `path`, relative to src/ (a folder such as
# "lpt" or one header such as "platform/port_io.h"), is what <target> offers
# to itself and to whatever links it, included as "<path>".
function(qx_expose target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/${path})
      message(FATAL_ERROR "qx_expose(${target}): src/${path} does not exist")
    endif()
    # A root that offered the whole folder before offers single headers of
    # it now: the old link must go first, or the new one would be made
    # through it, in the source tree.
    string(REGEX MATCH "^[^/]+" top ${path})
    if(NOT top STREQUAL path AND IS_SYMLINK ${root}/${top})
      file(REMOVE ${root}/${top})
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${path})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${path} ${root}/${path} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
