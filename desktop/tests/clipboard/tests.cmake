list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/copy_guards_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decisions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mode2_watcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watcher_faults_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watcher_pace_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mode1_clipboard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slow_sidecar_test.cpp)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Named X11*, so it runs with the display suites.
  list(APPEND QUIVRA_DESKTOP_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_linux_apps_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/slow_owner_watcher_test.cpp)
endif()
