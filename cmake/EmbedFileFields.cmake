# tk6v_embed_file_fields(<target> <version>): gives a library file its embedded
# checksum field and its version record (math/file_fields.cpp; on Windows a
# version resource generated from cmake/version.rc.in), and stamps the checksum
# with the project's own tk6v-crc after every link, so that the file as built
# checks with result 0. On Windows the stamping runs under Wine.
function(tk6v_embed_file_fields target version)
  if(NOT version MATCHES "^[0-9A-Za-z._-]+$")
    message(FATAL_ERROR "tk6v_embed_file_fields: version \"${version}\" must be letters, digits, '.', '_' or '-'")
  endif()
  string(LENGTH "${version}" length)
  if(length GREATER 31)
    message(FATAL_ERROR "tk6v_embed_file_fields: version \"${version}\" is longer than 31 characters")
  endif()
  set(fields ${PROJECT_SOURCE_DIR}/math/file_fields.cpp)
  target_sources(${target} PRIVATE ${fields})
  set_property(SOURCE ${fields} TARGET_DIRECTORY ${target}
    APPEND PROPERTY COMPILE_DEFINITIONS "TK6V_FILE_VERSION=\"${version}\"")
  set_property(SOURCE ${fields} TARGET_DIRECTORY ${target}
    APPEND PROPERTY INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})
  if(WIN32)
    tk6v_version_resource(${target} "${version}")
  endif()
  add_dependencies(${target} tk6v-crc)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND tk6v-crc stamp $<TARGET_FILE:${target}>
    COMMENT "Stamping the embedded checksum of ${target}"
    VERBATIM)
endfunction()

# The version resource: "FileVersion" is the version text, the numeric file
# version its first four dot-separated parts' leading digits.
function(tk6v_version_resource target version)
  string(REPLACE "." ";" parts "${version}")
  set(numbers)
  foreach(i RANGE 3)
    list(LENGTH parts count)
    set(n 0)
    if(i LESS count)
      list(GET parts ${i} part)
      if(part MATCHES "^([0-9]+)")
        set(n ${CMAKE_MATCH_1})
      endif()
    endif()
    list(APPEND numbers ${n})
  endforeach()
  list(JOIN numbers "," TK6V_RC_NUMBERS)
  set(TK6V_RC_VERSION "${version}")
  set(TK6V_RC_NAME ${target})
  set(TK6V_RC_FILE ${target}${CMAKE_SHARED_LIBRARY_SUFFIX})
  get_target_property(prefix ${target} PREFIX)
  if(NOT prefix STREQUAL "prefix-NOTFOUND")
    set(TK6V_RC_FILE ${prefix}${TK6V_RC_FILE})
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
