list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/child_process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_install_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_engine_manager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ollama_pull_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sidecar_launch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_tail_test.cpp)
