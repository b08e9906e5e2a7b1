list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_dto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password_managers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vault_tokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wall_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_change.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focus_decisions.cpp)
