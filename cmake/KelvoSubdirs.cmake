# kelvo_add_subdirectories([folder]): adds every sub-folder of `folder` (by
# default the current source folder) that has a CMakeLists.txt, so a new
# library, dialect or test folder needs no edit of its parent.
function(kelvo_add_subdirectories)
  set(parent ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 0)
    set(parent ${CMAKE_CURRENT_SOURCE_DIR}/${ARGV0})
  endif()
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${parent}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kelvo_add_nested_subdirectories(folder): the same one level further down:
# every `folder/<a>/<b>` with a CMakeLists.txt, such as a dialect's `IR` and
# `Transforms` below `lib/` or `include/Dialect/`.
function(kelvo_add_nested_subdirectories folder)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${child})
      kelvo_add_subdirectories(${relative})
    endif()
  endforeach()
endfunction()
