# Application context: identity, windows, page policy, default icon, the embedded front end, page
# serving and the page-to-host bridge. The code lives in desktop/config.
include(${CMAKE_CURRENT_SOURCE_DIR}/config/front_end.cmake)

list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/config/window_records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/config/default_icon.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/config/page_serving.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/config/bridge_protocol.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/config/bridge_script.cpp
  ${QUIVRA_CONFIG_GENERATED_SOURCES})
