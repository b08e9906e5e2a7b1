list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_dto_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wall_clock_test.cpp)
