list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_types_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notification_sender_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scripted_owner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_conversion_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_desktop_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_desktop_platform_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session_read_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session_write_test.cpp)
# Suites that talk to an X server (Xvfb under scripts/test.sh).
list(APPEND QUIVRA_DESKTOP_GUI_SUITES "X11*")
