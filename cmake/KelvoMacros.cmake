# Helpers that give every kelvo target the same shape. Their arguments follow
# MLIR's own helpers: sources first, DEPENDS names generated-file targets,
# LINK_LIBS names libraries to link.
#
# Sources are listed, never globbed; each helper checks that every .cpp in
# its folder is listed, so a file that was forgotten fails the configure
# instead of silently not being built.

include(KelvoSubdirs)

# The component a folder belongs to: the first folder below the project root
# (Support, Korvo, Cache, Config, BROX, ...).
function(_kelvo_component out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" component "${relative}")
  set(${out} ${component} PARENT_SCOPE)
endfunction()

# Records `sources` as listed in the current folder; once the folder is
# configured, every .cpp in it must have been listed by some target.
function(_kelvo_check_sources_listed)
  foreach(source ${ARGN})
    get_filename_component(source ${source} ABSOLUTE)
    file(RELATIVE_PATH source ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    set_property(DIRECTORY APPEND PROPERTY KELVO_LISTED_SOURCES ${source})
  endforeach()
  get_property(deferred DIRECTORY PROPERTY KELVO_SOURCE_CHECK_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY KELVO_SOURCE_CHECK_DEFERRED ON)
    cmake_language(DEFER CALL _kelvo_check_folder_sources)
  endif()
endfunction()

function(_kelvo_check_folder_sources)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  get_property(listed DIRECTORY PROPERTY KELVO_LISTED_SOURCES)
  foreach(source ${present})
    if(NOT source IN_LIST listed)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${source} belongs to "
              "no target; list it in ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# kelvo_add_library(Name sources... [DEPENDS targets...] [LINK_LIBS libs...])
# One static library per lib/ folder. Its users see the headers of its
# component (<Component>/include) and the generated ones in the build tree.
function(kelvo_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LINK_LIBS" ${ARGN})
  _kelvo_check_sources_listed(${ARG_UNPARSED_ARGUMENTS})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  _kelvo_component(component)
  target_include_directories(${name} PUBLIC
    ${PROJECT_SOURCE_DIR}/${component}/include
    ${PROJECT_BINARY_DIR}/${component}/include)
  target_link_libraries(${name} PUBLIC ${ARG_LINK_LIBS})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()

# kelvo_add_sources(Target sources...)
# Adds the current folder's sources to a library or unit test defined in a
# folder above it: a stage kept in a sub-folder of its own without being a
# library of its own. The folder's .cpp files are checked as for any target.
function(kelvo_add_sources name)
  _kelvo_check_sources_listed(${ARGN})
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  target_sources(${name} PRIVATE ${ARGN})
endfunction()

# The libraries reached from `target` through the libraries it links
# publicly, itself excluded.
function(_kelvo_reachable target out)
  set(reached "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(next ${current} INTERFACE_LINK_LIBRARIES)
    foreach(library ${next})
      if(TARGET ${library} AND NOT library IN_LIST reached)
        list(APPEND reached ${library})
        list(APPEND pending ${library})
      endif()
    endforeach()
  endwhile()
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

# `libraries` without those another of them already brings in. Link lines
# then name every archive once: CMake keeps the written order and repeats a
# library that is written before one that needs it.
function(_kelvo_minimal_links out)
  set(reached "")
  foreach(library ${ARGN})
    _kelvo_reachable(${library} below)
    list(APPEND reached ${below})
  endforeach()
  set(kept "")
  foreach(library ${ARGN})
    if(NOT library IN_LIST reached AND NOT library IN_LIST kept)
      list(APPEND kept ${library})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# kelvo_add_unittest(Name sources... [LINK_LIBS libs...])
# A GoogleTest binary in build/unittests, discovered test by test by ctest.
function(kelvo_add_unittest name)
  cmake_parse_arguments(ARG "" "" "LINK_LIBS" ${ARGN})
  _kelvo_check_sources_listed(${ARG_UNPARSED_ARGUMENTS})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/unittests)
  _kelvo_minimal_links(links ${ARG_LINK_LIBS})
  target_link_libraries(${name} PRIVATE ${links} KelvoTestMain GTest::gmock
                        GTest::gtest)
  set_property(GLOBAL APPEND PROPERTY KELVO_UNITTESTS ${name})
  # The label selects the unit tests alone (`ctest -L unittest`). A case of a
  # parameterised test without a name keeps its index, so that test names
  # never carry the bytes of a pointer.
  # Listing the tests of a sanitized binary on a machine busy with other
  # work can take far longer than CMake's five seconds; a slow listing is
  # not a failure.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 300
    PROPERTIES ENVIRONMENT "KELVO_BUILD_DIR=${CMAKE_BINARY_DIR}"
               LABELS unittest)
endfunction()

# kelvo_add_dialect(Name
#   DIALECT <td> [ATTRS <td>] [TYPES <td>] [ENUMS <td>] [OPS <td>]
#   [ATTR_INTERFACES <td>] [TYPE_INTERFACES <td>] [OP_INTERFACES <td>]
#   [NAME <dialect name>] [OP_SHARDS <n>] [ATTR_FAMILIES <td>...])
# Called from the dialect's include folder. Generates, beside the .td files
# in the build tree, <Name>Dialect.{h,cpp}.inc from DIALECT and <Base>.{h,cpp}.inc
# from every other file, plus the dialect's reference pages in
# build/docs/dialects/ (<Name>.md from DIALECT, and one page each for the
# attributes, types and interfaces). One target, <Name>IncGen, builds all of
# it; the dialect's library names it in DEPENDS. NAME is the dialect's name in
# its definition when it differs from `Name` (a lower-case IR namespace).
# OP_SHARDS splits the generated operation definitions into that many parts,
# compiled apart (see kelvo_op_shard_sources). ATTR_FAMILIES names the files
# that ATTRS includes, in order: each family's attribute classes are
# generated on their own, to compile apart (see kelvo_attr_family_sources).
function(kelvo_add_dialect name)
  set(kinds DIALECT ATTRS TYPES ENUMS OPS ATTR_INTERFACES TYPE_INTERFACES
            OP_INTERFACES)
  cmake_parse_arguments(ARG "" "${kinds};NAME;OP_SHARDS" "ATTR_FAMILIES"
                        ${ARGN})
  if(NOT ARG_DIALECT)
    message(FATAL_ERROR "kelvo_add_dialect(${name}) needs DIALECT <td>")
  endif()
  set(td_name ${name})
  if(ARG_NAME)
    set(td_name ${ARG_NAME})
  endif()

  # .td files include each other by their path below include/.
  _kelvo_component(component)
  include_directories(${PROJECT_SOURCE_DIR}/${component}/include)
  set(docs_dir ${PROJECT_BINARY_DIR}/docs/dialects)
  set(docs)

  # _generate(<td> <output base> <decls flags> <defs flags> [doc flags])
  macro(_generate td base decls defs)
    set(LLVM_TARGET_DEFINITIONS ${td})
    mlir_tablegen(${base}.h.inc ${decls})
    mlir_tablegen(${base}.cpp.inc ${defs})
    if(NOT "${ARGN}" STREQUAL "")
      mlir_tablegen(${base}.md ${ARGN})
      add_custom_command(OUTPUT ${docs_dir}/${base}.md
        COMMAND ${CMAKE_COMMAND} -E copy
                ${CMAKE_CURRENT_BINARY_DIR}/${base}.md ${docs_dir}/${base}.md
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${base}.md)
      list(APPEND docs ${docs_dir}/${base}.md)
    endif()
  endmacro()

  _generate(${ARG_DIALECT} ${name}Dialect
            "-gen-dialect-decls;-dialect=${td_name}"
            "-gen-dialect-defs;-dialect=${td_name}")
  foreach(kind ${kinds})
    if(NOT ARG_${kind} OR kind STREQUAL "DIALECT")
      continue()
    endif()
    get_filename_component(base ${ARG_${kind}} NAME_WE)
    if(kind STREQUAL "ATTRS")
      _generate(${ARG_ATTRS} ${base}
                "-gen-attrdef-decls;-attrdefs-dialect=${td_name}"
                "-gen-attrdef-defs;-attrdefs-dialect=${td_name}"
                "-gen-attrdef-doc;-attrdefs-dialect=${td_name}")
    elseif(kind STREQUAL "TYPES")
      _generate(${ARG_TYPES} ${base}
                "-gen-typedef-decls;-typedefs-dialect=${td_name}"
                "-gen-typedef-defs;-typedefs-dialect=${td_name}"
                "-gen-typedef-doc;-typedefs-dialect=${td_name}")
    elseif(kind STREQUAL "ENUMS")
      _generate(${ARG_ENUMS} ${base} -gen-enum-decls -gen-enum-defs
                -gen-enum-doc)
    elseif(kind STREQUAL "OPS" AND ARG_OP_SHARDS)
      _generate(${ARG_OPS} ${base}
                "-gen-op-decls;-op-shard-count=${ARG_OP_SHARDS}"
                "-gen-op-defs;-op-shard-count=${ARG_OP_SHARDS}" -gen-op-doc)
      set_property(GLOBAL PROPERTY KELVO_${name}_OP_SHARDS ${ARG_OP_SHARDS})
    elseif(kind STREQUAL "OPS")
      _generate(${ARG_OPS} ${base} -gen-op-decls -gen-op-defs -gen-op-doc)
    elseif(kind STREQUAL "ATTR_INTERFACES")
      _generate(${ARG_ATTR_INTERFACES} ${base} -gen-attr-interface-decls
                -gen-attr-interface-defs -gen-attr-interface-docs)
    elseif(kind STREQUAL "TYPE_INTERFACES")
      _generate(${ARG_TYPE_INTERFACES} ${base} -gen-type-interface-decls
                -gen-type-interface-defs -gen-type-interface-docs)
    elseif(kind STREQUAL "OP_INTERFACES")
      _generate(${ARG_OP_INTERFACES} ${base} -gen-op-interface-decls
                -gen-op-interface-defs -gen-op-interface-docs)
    endif()
  endforeach()

  set(families)
  foreach(family ${ARG_ATTR_FAMILIES})
    get_filename_component(base ${family} NAME_WE)
    set(LLVM_TARGET_DEFINITIONS ${family})
    mlir_tablegen(${base}.cpp.inc -gen-attrdef-defs
                  -attrdefs-dialect=${td_name})
    list(APPEND families ${base})
  endforeach()
  file(RELATIVE_PATH include_dir ${PROJECT_BINARY_DIR}/${component}/include
       ${CMAKE_CURRENT_BINARY_DIR})
  set_property(GLOBAL PROPERTY KELVO_${name}_ATTR_FAMILIES "${families}")
  set_property(GLOBAL PROPERTY KELVO_${name}_INCLUDE_DIR ${include_dir})

  # The dialect's own page: its description, then its attributes and types.
  set(LLVM_TARGET_DEFINITIONS ${ARG_DIALECT})
  mlir_tablegen(${name}.md -gen-dialect-doc -dialect=${td_name})
  add_custom_command(OUTPUT ${docs_dir}/${name}.md
    COMMAND ${CMAKE_COMMAND} -E copy
            ${CMAKE_CURRENT_BINARY_DIR}/${name}.md ${docs_dir}/${name}.md
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.md)
  list(APPEND docs ${docs_dir}/${name}.md)

  add_public_tablegen_target(${name}IncGen)
  add_custom_target(${name}DocGen ALL DEPENDS ${docs})
  add_dependencies(${name}IncGen ${name}DocGen)
  set_property(GLOBAL APPEND PROPERTY KELVO_DIALECTS ${name})
endfunction()

# kelvo_op_shard_sources(<out var> <dialect> <source>)
# The sources that compile the operation definitions of a dialect declared
# with OP_SHARDS: one file per part in the build tree, each defining
# GET_OP_DEFS_<i> and KELVO_OP_SHARD=<i> and including <source>, which
# includes the generated definitions once without a GET_OP_* define and
# registers the operations where KELVO_OP_SHARD is 0. The generated
# definitions are the largest unit of a dialect; their parts build in
# parallel.
function(kelvo_op_shard_sources out dialect source)
  get_property(count GLOBAL PROPERTY KELVO_${dialect}_OP_SHARDS)
  if(NOT count)
    message(FATAL_ERROR "kelvo_op_shard_sources: dialect '${dialect}' has no "
            "OP_SHARDS")
  endif()
  _kelvo_check_sources_listed(${source})
  get_filename_component(base ${source} NAME_WE)
  set(shards)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    set(shard ${CMAKE_CURRENT_BINARY_DIR}/${base}.${index}.cpp)
    file(GENERATE OUTPUT ${shard} CONTENT
         "#define GET_OP_DEFS_${index}\n#define KELVO_OP_SHARD ${index}\n#include \"${CMAKE_CURRENT_SOURCE_DIR}/${source}\"\n")
    list(APPEND shards ${shard})
  endforeach()
  set(${out} ${shards} PARENT_SCOPE)
endfunction()

# kelvo_attr_family_sources(<out var> <dialect> <source>)
# The sources that compile the attribute classes of a dialect declared with
# ATTR_FAMILIES: one file per family in the build tree (<family>Classes.cpp),
# each defining KELVO_ATTR_FAMILY_NAME (the family's file name without
# extension) and KELVO_ATTR_FAMILY_DEFS (its generated definitions) and
# including <source>.
# The build tree also gets <dialect>AttrFamilies.inc, one
# KELVO_ATTR_FAMILY(<family>) line per family in registration order, for the
# dispatch over the families; the library includes the build folder.
function(kelvo_attr_family_sources out dialect source)
  get_property(families GLOBAL PROPERTY KELVO_${dialect}_ATTR_FAMILIES)
  get_property(include_dir GLOBAL PROPERTY KELVO_${dialect}_INCLUDE_DIR)
  if(NOT families)
    message(FATAL_ERROR "kelvo_attr_family_sources: dialect '${dialect}' has "
            "no ATTR_FAMILIES")
  endif()
  _kelvo_check_sources_listed(${source})
  set(sources)
  set(list "")
  foreach(family ${families})
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/${family}Classes.cpp)
    file(GENERATE OUTPUT ${unit} CONTENT
         "#define KELVO_ATTR_FAMILY_NAME ${family}\n#define KELVO_ATTR_FAMILY_DEFS \"${include_dir}/${family}.cpp.inc\"\n#include \"${CMAKE_CURRENT_SOURCE_DIR}/${source}\"\n")
    list(APPEND sources ${unit})
    string(APPEND list "KELVO_ATTR_FAMILY(${family})\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${dialect}AttrFamilies.inc
       CONTENT "${list}")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The libraries that every compiled program loads carry their own copy of the
# C++ runtime, kept local, instead of needing libstdc++.so: a link against
# them then reads no libstdc++ symbol table, which costs the system linker
# more than the rest of a small program's link, and a program starts without
# loading it. The unwinder (libgcc_s) stays shared, so that there is one in a
# process. An instrumented build keeps the shared runtime, which the
# sanitizer's interceptors replace.
function(kelvo_carry_cxx_runtime target)
  if(KELVO_SANITIZE OR KELVO_FUZZ)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++
    -Wl,--exclude-libs,ALL)
endfunction()

# Executables that ship find their libraries in ../lib, and, once installed,
# LLVM's and MLIR's where they are installed (the build tree's run path has
# every folder it links from). Shared libraries search their own folder and
# ../lib only.
function(kelvo_set_deliverable_rpath target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(rpath "$ORIGIN/../lib")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH_USE_LINK_PATH ON)
  else()
    set(rpath "$ORIGIN:$ORIGIN/../lib")
  endif()
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "${rpath}" INSTALL_RPATH "${rpath}"
    BUILD_WITH_INSTALL_RPATH OFF)
endfunction()

# kelvo_add_test_library(Name sources... [DEPENDS targets...] [LINK_LIBS libs...])
# A library of test/lib: test dialects and passes, linked by zarn-opt's test
# registration and the unit tests only, never installed. Its headers are
# included by their path below test/lib ("Dialect/HLCF/TestHLCFDialect.h"),
# generated ones by their name.
function(kelvo_add_test_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LINK_LIBS" ${ARGN})
  _kelvo_check_sources_listed(${ARG_UNPARSED_ARGUMENTS})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC
    ${PROJECT_SOURCE_DIR}/test/lib ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK_LIBS})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()
