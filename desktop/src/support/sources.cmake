list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/arg_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rate_allowance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stack_wipe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_limits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wipe_on_free.cpp)
