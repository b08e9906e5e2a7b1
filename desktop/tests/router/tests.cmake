list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/route_resolution_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rule_pattern_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_rules_test.cpp)
