# The window-shell seam, plus the library-root records every area uses
# (application handle, environment, scan progress, socket path).
list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../app_handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../environment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../scan_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../socket_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accelerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_shell.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/headless/sources.cmake)
