list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_dto_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_guards_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_decisions_test.cpp)
