# The page: the embedded front end and its serving, the page policy and the page-to-host bridge.
include(${CMAKE_CURRENT_LIST_DIR}/front_end.cmake)

list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/page_serving.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_script.cpp
  ${QUIVRA_PAGE_GENERATED_SOURCES})
