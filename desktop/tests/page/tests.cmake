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
  ${CMAKE_CURRENT_LIST_DIR}/front_end_embedding_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_serving_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_protocol_test.cpp
  ${fixture_table})

# The bridge script runs in Node against fake web-view and loopback hosts; the printer hands it
# the script exactly as the program builds it.
find_program(QUIVRA_NODE node)
if(QUIVRA_NODE)
  add_executable(quivra_print_bridge_script ${CMAKE_CURRENT_LIST_DIR}/print_bridge_script.cpp)
  target_link_libraries(quivra_print_bridge_script PRIVATE quivra_desktop_lib quivra_warnings)
  add_test(NAME host_bridge_script
    COMMAND ${QUIVRA_NODE} ${CMAKE_CURRENT_LIST_DIR}/host_bridge_test.mjs
      $<TARGET_FILE:quivra_print_bridge_script>)
else()
  message(NOTICE "node not found: the bridge script test is not registered")
endif()
