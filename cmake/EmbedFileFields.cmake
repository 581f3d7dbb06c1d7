# tk6v_embed_file_fields(<target> <version>): gives a library file its embedded
# checksum field and its version record (math/file_fields.cpp), and stamps the
# checksum with the project's own tk6v-crc after every link, so that the file
# as built checks with result 0.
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
  add_dependencies(${target} tk6v-crc)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND tk6v-crc stamp $<TARGET_FILE:${target}>
    COMMENT "Stamping the embedded checksum of ${target}"
    VERBATIM)
endfunction()
