list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/operating_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/policy_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exposure_counters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inner_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/front_end_listings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compliance_receipt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sanitize_response.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rehydrate_response.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_action_response.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hud_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/owned_clipboard_release.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tier2_outside_lock.cpp)
