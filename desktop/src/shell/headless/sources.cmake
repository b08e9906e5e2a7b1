# The headless window shell: a stand-in for tests and the test host, never part of the program.
list(APPEND QUIVRA_DESKTOP_STAND_IN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/headless_lifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless_tray_shortcuts.cpp)
