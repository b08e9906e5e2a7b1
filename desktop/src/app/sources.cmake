# The application's start-up and lifecycle, its identity, windows and icon, the quick-paste
# window's control, the tray menu and the global shortcuts.
list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/application_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/default_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focus_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hud_bodies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hud_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_with.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_records.cpp)
# run() calls the GTK shell's factory, which only the program links, so it stays an object of its
# own: the tests and the test host link the rest of the area without it.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/run.cpp PROPERTIES
  SKIP_UNITY_BUILD_INCLUSION ON)
