# Build-time steps of the page: the tool that embeds the built front end, the generated table of
# its files, and the bridge script compiled in as text. Included from src/page/sources.cmake;
# sets QUIVRA_PAGE_GENERATED_SOURCES.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

set(QUIVRA_PAGE_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/page)

# The embedding tool; its library is shared with the tests.
set(embed_tool_dir ${PROJECT_SOURCE_DIR}/desktop/tools/embed)
add_library(quivra_front_end_embedder STATIC
  ${embed_tool_dir}/front_end_files.cpp
  ${embed_tool_dir}/asset_table_writer.cpp)
# Included as "tools/embed/..."; the embedded table's header is the page's.
target_include_directories(quivra_front_end_embedder PUBLIC ${PROJECT_SOURCE_DIR}/desktop
  ${PROJECT_SOURCE_DIR}/desktop/src)
target_link_libraries(quivra_front_end_embedder PRIVATE PkgConfig::BROTLIENC quivra_warnings)

add_executable(quivra_embed_front_end ${embed_tool_dir}/embed_front_end_main.cpp)
target_link_libraries(quivra_embed_front_end PRIVATE quivra_front_end_embedder quivra_warnings)

set(QUIVRA_WEB_DIST ${PROJECT_SOURCE_DIR}/web/dist CACHE PATH
  "Built front end embedded into the program")
option(QUIVRA_REQUIRE_WEB_DIST
  "Refuse to build without the built front end, and check its shape (for the shipped program)" OFF)

set(embedded_table ${QUIVRA_PAGE_GENERATED_DIR}/embedded_front_end.cpp)
if(EXISTS ${QUIVRA_WEB_DIST}/index.html)
  set(shape_check "")
  if(QUIVRA_REQUIRE_WEB_DIST)
    set(shape_check --require-shipped-shape)
  endif()
  add_custom_command(OUTPUT ${embedded_table}
    COMMAND quivra_embed_front_end --input ${QUIVRA_WEB_DIST} --output ${embedded_table}
      --function embedded_front_end --depfile ${embedded_table}.d ${shape_check}
    DEPENDS quivra_embed_front_end
    DEPFILE ${embedded_table}.d
    COMMENT "Embedding the built front end from ${QUIVRA_WEB_DIST}"
    VERBATIM)
else()
  if(QUIVRA_REQUIRE_WEB_DIST)
    message(FATAL_ERROR "QUIVRA_REQUIRE_WEB_DIST is on but ${QUIVRA_WEB_DIST}/index.html is "
      "missing: build the front end first.")
  endif()
  message(NOTICE "Front end not built (${QUIVRA_WEB_DIST}/index.html missing): the program "
    "embeds a one-line placeholder page. Build web/ and configure again.")
  add_custom_command(OUTPUT ${embedded_table}
    COMMAND quivra_embed_front_end --stub --output ${embedded_table} --function embedded_front_end
    DEPENDS quivra_embed_front_end
    COMMENT "Embedding the placeholder page"
    VERBATIM)
endif()
# Building or removing the front end changes its parent folder, which configures again and so
# switches between the real table and the placeholder.
get_filename_component(web_folder ${QUIVRA_WEB_DIST} DIRECTORY)
if(IS_DIRECTORY ${web_folder})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web_folder})
endif()

# The bridge script, kept as JavaScript beside the code and compiled in as one string.
set(host_bridge_js ${CMAKE_CURRENT_LIST_DIR}/host_bridge.js)
file(READ ${host_bridge_js} QUIVRA_HOST_BRIDGE_JS)
string(FIND "${QUIVRA_HOST_BRIDGE_JS}" ")quivra_js\"" delimiter_clash)
if(NOT delimiter_clash EQUAL -1)
  message(FATAL_ERROR "${host_bridge_js} contains the raw-string delimiter )quivra_js\"")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${host_bridge_js})
configure_file(${CMAKE_CURRENT_LIST_DIR}/host_bridge_text.cpp.in
  ${QUIVRA_PAGE_GENERATED_DIR}/host_bridge_text.cpp @ONLY)

set(QUIVRA_PAGE_GENERATED_SOURCES
  ${embedded_table}
  ${QUIVRA_PAGE_GENERATED_DIR}/host_bridge_text.cpp)
