list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tier_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_ner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_peer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_cancel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ner_labels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gliner_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sidecar_pause.cpp)
list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/model_discovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audit_content.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tier3_audit.cpp)
list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tier_environment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tier_orchestration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tier2_prefetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tier_status_probe.cpp)
