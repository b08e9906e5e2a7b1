list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tier_records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_ner_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_ner_linear_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_http_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_peer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ner_labels_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gliner_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_discovery_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audit_content_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tier3_audit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tier_orchestration_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tier_status_probe_test.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/sidecars/sidecars.cmake)
