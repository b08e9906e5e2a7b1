list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frontmost_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_desktop.cpp)
