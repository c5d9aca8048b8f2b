# kelvo_version_definitions(<out>): the compile definitions that stamp the
# version records, from KELVO_{ZARN,QEL,VANTREL,PROGRAM}_VERSION, KELVO_VERSION_REVISION
# and KELVO_VERSION_BUILD_TYPE. Stops the configure with a message naming the
# setting when a value is malformed: the texts become C string literals and
# the numbers signed 32-bit literals, so anything else is refused here rather
# than with a compiler error. Reads the settings from the calling scope.
function(kelvo_version_definitions out)
  set(text_characters "A-Za-z0-9_.+-")
  set(parts MAJOR MINOR PATCH)
  set(definitions)
  foreach(product ZARN QEL VANTREL PROGRAM)
    set(version "${KELVO_${product}_VERSION}")
    if(NOT version MATCHES
       "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(\\.[${text_characters}]+)?$")
      message(FATAL_ERROR
        "KELVO_${product}_VERSION is '${version}'; expected three numbers "
        "joined by '.', optionally followed by a label that starts with '.', "
        "e.g. 1.1.0 or 1.1.0.dev0")
    endif()
    set(numbers "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
    set(label "${CMAKE_MATCH_4}")
    foreach(part digits IN ZIP_LISTS parts numbers)
      # Leading zeros would make octal literals.
      string(REGEX REPLACE "^0+([0-9])" "\\1" digits "${digits}")
      string(LENGTH "${digits}" length)
      if(length GREATER 10 OR
         (length EQUAL 10 AND digits STRGREATER "2147483647"))
        message(FATAL_ERROR "KELVO_${product}_VERSION is '${version}'; "
                            "its numbers must fit in 32 bits")
      endif()
      list(APPEND definitions KELVO_${product}_VERSION_${part}=${digits})
    endforeach()
    list(APPEND definitions "KELVO_${product}_VERSION_LABEL=\"${label}\"")
  endforeach()

  foreach(name REVISION BUILD_TYPE)
    if(NOT KELVO_VERSION_${name} MATCHES "^[${text_characters}]+$")
      message(FATAL_ERROR "KELVO_VERSION_${name} is '${KELVO_VERSION_${name}}'; "
                          "expected letters, digits, '_', '.', '+' or '-'")
    endif()
    list(APPEND definitions
         "KELVO_VERSION_${name}=\"${KELVO_VERSION_${name}}\"")
  endforeach()
  set(${out} ${definitions} PARENT_SCOPE)
endfunction()
