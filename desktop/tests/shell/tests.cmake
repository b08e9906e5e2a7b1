list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/accelerator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_handle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/headless_shell_desktop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/headless_shell_test.cpp)
