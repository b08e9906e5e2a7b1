list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frontmost_app.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/simulated/sources.cmake)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(${CMAKE_CURRENT_LIST_DIR}/x11/sources.cmake)
endif()
