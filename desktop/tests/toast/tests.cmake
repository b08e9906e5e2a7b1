list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/alert_dispatcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overlay_config_test.cpp)
