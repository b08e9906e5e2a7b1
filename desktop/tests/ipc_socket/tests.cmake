list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/socket_handling_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_protocol_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_server_test.cpp)

# A companion program that keeps what it sends and receives masked (the memory scan's peer).
add_executable(quivra_socket_peer ${CMAKE_CURRENT_LIST_DIR}/socket_peer_main.cpp)
target_include_directories(quivra_socket_peer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(quivra_socket_peer PRIVATE quivra_warnings)
set_target_properties(quivra_socket_peer PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
