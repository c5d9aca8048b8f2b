# kelvo_add_subdirectories(): adds every sub-folder of the current source
# folder that has a CMakeLists.txt, so a new library folder needs no edit of
# its parent.
function(kelvo_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
