# The simulated desktop: a stand-in for tests and the test host, never part of the program.
list(APPEND QUIVRA_DESKTOP_STAND_IN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/applescript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_desktop.cpp)
