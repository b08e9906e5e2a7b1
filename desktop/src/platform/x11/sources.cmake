# The X11 desktop backend: clipboard, active window and notifications.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUIVRA_X11 REQUIRED IMPORTED_TARGET x11 xfixes)

list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/active_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection_owner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_atoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_property.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session.cpp)
list(APPEND QUIVRA_DESKTOP_LIBRARIES PkgConfig::QUIVRA_X11)
