# The real window shell exists only where GTK and WebKitGTK do.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(${CMAKE_CURRENT_LIST_DIR}/gtk/gtk.cmake)
endif()
