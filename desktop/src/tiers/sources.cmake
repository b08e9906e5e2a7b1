list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tier_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_ner.cpp)
