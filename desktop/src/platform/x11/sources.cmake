# The X11 desktop backend: clipboard, active window, running applications and notifications.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUIVRA_X11 REQUIRED IMPORTED_TARGET x11 x11-xcb xcb xfixes)

list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/active_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client_shares.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compound_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/foreign_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/foreign_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/make_desktop_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notification_sender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/retired_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection_owner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/served_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_decoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_masks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_atoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_desktop_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_property.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session.cpp)
