list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_contract_suite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated/simulated_desktop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated/applescript_test.cpp)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(${CMAKE_CURRENT_LIST_DIR}/x11/tests.cmake)
endif()
