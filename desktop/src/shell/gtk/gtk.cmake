# quivra_desktop_gtk: the window shell over GTK 3 and WebKitGTK, with the tray (application
# indicator), global shortcuts (keybinder) and the single-instance guard. The program and the GUI
# tests link it; the library and its unit tests do not.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUIVRA_GTK REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 keybinder-3.0 x11 xext)

add_library(quivra_desktop_gtk STATIC)
target_sources(quivra_desktop_gtk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_scheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/countdown_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdk_x_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_shell_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_shell_reveal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_shell_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_tray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keybinder_accelerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_call.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/primary_selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/private_directory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_hardening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sent_event_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_icon_keeper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_entrance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_reveal.cpp)
# Xlib's extension interface, which the sent-event filter and the error report include, defines
# macros no other file of the folder should see.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/sent_event_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdk_x_errors.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_link_libraries(quivra_desktop_gtk
  PUBLIC quivra_desktop_lib
  PRIVATE PkgConfig::QUIVRA_GTK quivra_warnings)
