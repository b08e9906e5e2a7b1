# A small built front end, embedded by the same tool and table format as the real one.
set(fixture_table ${CMAKE_CURRENT_BINARY_DIR}/generated/tests/fixture_front_end.cpp)
add_custom_command(OUTPUT ${fixture_table}
  COMMAND quivra_embed_front_end --input ${CMAKE_CURRENT_LIST_DIR}/fixtures/front_end
    --output ${fixture_table} --function fixture_front_end --depfile ${fixture_table}.d
    --require-shipped-shape
  DEPENDS quivra_embed_front_end
  DEPFILE ${fixture_table}.d
  COMMENT "Embedding the fixture front end"
  VERBATIM)

list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_context_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/front_end_embedding_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_serving_test.cpp
  ${fixture_table})
