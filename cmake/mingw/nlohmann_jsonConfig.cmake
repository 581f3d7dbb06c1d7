# nlohmann-json is headers only: the Windows build takes Debian's, from a
# directory that holds them alone, so no other header of the host is seen.
set(tk6v_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${tk6v_host_headers})
if(NOT EXISTS ${tk6v_host_headers}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${tk6v_host_headers}/nlohmann SYMBOLIC)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${tk6v_host_headers})
endif()
