# Helpers that give every kelvo target the same shape.

# kelvo_add_library(Name SOURCES... [DEPENDS libs...])
# One static library per lib/ folder; headers come from the owning
# component's include/ directory, generated headers from the build tree.
function(kelvo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# kelvo_add_unittest(Name SOURCES... [DEPENDS libs...])
function(kelvo_add_unittest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/unittests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} KelvoTestMain
                        GTest::gtest GTest::gmock)
  set_property(GLOBAL APPEND PROPERTY KELVO_UNITTESTS ${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "KELVO_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Executables that ship find their libraries in ../lib.
function(kelvo_set_deliverable_rpath target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(rpath "$ORIGIN/../lib")
  else()
    set(rpath "$ORIGIN:$ORIGIN/../lib")
  endif()
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "${rpath}" INSTALL_RPATH "${rpath}"
    BUILD_WITH_INSTALL_RPATH OFF)
endfunction()

include(KelvoSubdirs)
