# The layers as the build enforces them: each library's headers are reached
# through an include root of its own, in the build tree, that holds links to
# just the headers it offers. A target sees only the roots of the libraries
# it links, so an include against the layering is not found and fails to
# build: a layer offers its public headers, and its own sources alone see the
# rest of its folder.

# Links each `path` (relative to src/) into `root`, as "<path>".
function(qx_link_into root)
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/${path})
      message(FATAL_ERROR "qx_link_into: src/${path} does not exist")
    endif()
    # A folder on the path that is itself a link would put the header's link
    # inside the source folder: it goes, and a real folder takes its place.
    set(at ${root})
    string(REPLACE "/" ";" parts "${path}")
    list(POP_BACK parts)
    foreach(part IN LISTS parts)
      set(at ${at}/${part})
      if(IS_SYMLINK ${at})
        file(REMOVE ${at})
      endif()
    endforeach()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${path})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${path} ${root}/${path} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# qx_expose(<target> <path>...): `path`, relative to src/ (one header such as
# "platform/port_io.h", or a folder for a layer whose every header is public),
# is what <target> offers to itself and to whatever links it, included as
# "<path>".
function(qx_expose target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  qx_link_into(${root} ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# qx_keep_inside(<target> <folder>): the layer's own sources see every header
# of its folder; nothing that links it does.
function(qx_keep_inside target folder)
  set(root ${CMAKE_BINARY_DIR}/include-inside/${target})
  qx_link_into(${root} ${folder})
  target_include_directories(${target} PRIVATE ${root})
endfunction()
