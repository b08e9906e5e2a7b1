# The command surface: argument trees, readers of the structured inputs, the async runtime, the
# dispatcher of the 32 commands and the command bodies.
list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/read_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/value_readers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/async_runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vault_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rule_status_receipt_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alert_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_vault_rule_alert_bodies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_commands.cpp)
