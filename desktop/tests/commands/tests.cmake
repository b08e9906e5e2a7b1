list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/input_records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vault_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rule_status_receipt_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alert_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sanitize_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rehydrate_and_copy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_command_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_commands_test.cpp)
