list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_context_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp)
list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/hud_control_test.cpp)
list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tray_and_shortcuts_test.cpp)
list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/primary_selection_test.cpp)

# The process's memory after a shred: a program of its own (see the test file).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(quivra_memory_after_shred_test
    ${CMAKE_CURRENT_LIST_DIR}/memory_after_shred_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/memory_scan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/x11/child_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/x11/test_display.cpp)
  target_include_directories(quivra_memory_after_shred_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(quivra_memory_after_shred_test
    PRIVATE quivra_desktop_stand_ins quivra_warnings GTest::gtest PkgConfig::QUIVRA_X11)
  target_compile_definitions(quivra_memory_after_shred_test PRIVATE
    QUIVRA_CLIPBOARD_PEER="$<TARGET_FILE:quivra_clipboard_peer>"
    QUIVRA_SOCKET_PEER="$<TARGET_FILE:quivra_socket_peer>")
  add_dependencies(quivra_memory_after_shred_test quivra_clipboard_peer quivra_socket_peer)
  add_test(NAME X11MemoryAfterShred.NoPlantedValueRemains COMMAND quivra_memory_after_shred_test)
  set_tests_properties(X11MemoryAfterShred.NoPlantedValueRemains PROPERTIES
    LABELS gui RESOURCE_LOCK x11_display)
endif()
