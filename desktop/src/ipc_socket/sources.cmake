# The companion socket: wire format, handling of one request, and the server.
list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/socket_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_handling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_server.cpp)
