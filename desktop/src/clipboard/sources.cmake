list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/capture_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password_managers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vault_tokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_decision.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focus_decision.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_alerts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/own_writes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mode2_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watcher_change_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watcher_focus_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watcher_unread_change.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watcher_faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watcher_pace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mode1_scrub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mode1_rehydrate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_reply.cpp)
