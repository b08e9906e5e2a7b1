list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/socket_handling_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_server_test.cpp)
