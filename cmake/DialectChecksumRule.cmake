# Keeps Support/DialectChecksum.inc in the build tree in step with the dialect
# definitions. A definition file added or removed reconfigures (the glob) and
# so changes the command; an edited one reruns it (a dependency). Include this
# after the Support library is defined.

file(GLOB_RECURSE kelvo_dialect_definitions CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/Dialect/include/*.td)
# Only the dialects' IR counts: pass definitions beside it do not change what
# a precompiled package holds.
list(FILTER kelvo_dialect_definitions INCLUDE REGEX "/IR/[^/]*\\.td$")
set(kelvo_dialect_checksum_header
    ${PROJECT_BINARY_DIR}/Support/include/Support/DialectChecksum.inc)

add_custom_command(
  OUTPUT ${kelvo_dialect_checksum_header}
  COMMAND ${CMAKE_COMMAND}
          -DKELVO_SOURCE_ROOT=${PROJECT_SOURCE_DIR}
          "-DKELVO_DIALECT_FILES=${kelvo_dialect_definitions}"
          -DKELVO_CHECKSUM_OUTPUT=${kelvo_dialect_checksum_header}
          -P ${PROJECT_SOURCE_DIR}/cmake/DialectChecksum.cmake
  DEPENDS ${kelvo_dialect_definitions}
          ${PROJECT_SOURCE_DIR}/cmake/DialectChecksum.cmake
  COMMENT "Checking the dialect checksum"
  VERBATIM)
add_custom_target(KelvoDialectChecksum
                  DEPENDS ${kelvo_dialect_checksum_header})
add_dependencies(SupportLib KelvoDialectChecksum)
