# The program itself, as a user starts it, against X clients of the tests' own: one program of
# its own, with a display (label gui).
add_executable(quivra_program_tests
  ${CMAKE_CURRENT_LIST_DIR}/program_tray_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/x11/child_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/x11/test_display.cpp)
target_include_directories(quivra_program_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(quivra_program_tests
  PRIVATE quivra_desktop_lib quivra_warnings GTest::gtest_main PkgConfig::QUIVRA_X11)
target_compile_definitions(quivra_program_tests PRIVATE
  QUIVRA_DESKTOP_PROGRAM="$<TARGET_FILE:quivra_desktop>"
  QUIVRA_CLIPBOARD_PEER="$<TARGET_FILE:quivra_clipboard_peer>")
add_dependencies(quivra_program_tests quivra_desktop quivra_clipboard_peer)
add_test(NAME ProgramTrayTest.TheIconOutlivesItsTrayHostAndCopiesStayScrubbed
  COMMAND quivra_program_tests)
set_tests_properties(ProgramTrayTest.TheIconOutlivesItsTrayHostAndCopiesStayScrubbed PROPERTIES
  LABELS gui
  RESOURCE_LOCK x11_display
  TIMEOUT 300
  # The program's toolkit keeps some memory for good (as in the GTK shell's tests).
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../shell/gtk/gtk_leak_suppressions.txt")
