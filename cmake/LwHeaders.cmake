# What each library shows: its own sources see their whole folder, and the
# targets that link it see only the headers it names as public. A header left
# off the list is the library's own business, and another library that
# includes it fails to compile instead of growing a hidden dependency.
#
# Both views are links into src/, made at configure time under the build
# tree, so every header is still edited in one place.
#
#   lw_headers(<target> [OWN <folder>] PUBLIC <path under src/>...)
function(lw_headers target)
  cmake_parse_arguments(H "" "OWN" "PUBLIC" ${ARGN})
  set(public ${CMAKE_BINARY_DIR}/headers/public/${target})
  file(REMOVE_RECURSE ${public})
  foreach(path IN LISTS H_PUBLIC)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/${path})
      message(FATAL_ERROR "${target}: no header src/${path}")
    endif()
    get_filename_component(dir ${public}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${path} ${public}/${path} SYMBOLIC)
  endforeach()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${public})
    return()
  endif()
  target_include_directories(${target} PUBLIC ${public})
  if(H_OWN)
    set(own ${CMAKE_BINARY_DIR}/headers/own/${target})
    file(REMOVE_RECURSE ${own})
    file(MAKE_DIRECTORY ${own})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${H_OWN} ${own}/${H_OWN} SYMBOLIC)
    target_include_directories(${target} PRIVATE ${own})
  endif()
endfunction()

# Every header of a folder, as paths under src/, less those named after EXCEPT.
function(lw_folder_headers out folder)
  cmake_parse_arguments(F "" "" "EXCEPT" ${ARGN})
  file(GLOB names RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  foreach(name IN LISTS F_EXCEPT)
    list(REMOVE_ITEM names ${folder}/${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
