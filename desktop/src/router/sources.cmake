list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/route_action.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canonical_token.cpp
  ${CMAKE_CURRENT_LIST_DIR}/destination_rule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/route_resolution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rule_pattern.cpp)
