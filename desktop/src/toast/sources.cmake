list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/alert_dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overlay_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overlay_config_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toast_payload.cpp)
