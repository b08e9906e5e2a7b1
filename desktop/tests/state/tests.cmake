list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/modes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inner_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/front_end_records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_builder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/owned_clipboard_release_test.cpp)
