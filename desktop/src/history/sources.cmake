list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_dto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wall_clock.cpp)
