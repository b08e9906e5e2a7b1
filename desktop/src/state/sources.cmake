list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/operating_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/policy_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inner_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_state.cpp)
