# The GTK shell's tests: one program whose main runs the GTK loop. Its plain tests (no display)
# run everywhere; the Gui* suites need a virtual X server, carry the label `gui` and are skipped
# (status 77) without one, or on a desktop with a window manager.
pkg_check_modules(QUIVRA_GTK_TEST REQUIRED IMPORTED_TARGET x11 xtst)

set(gui_front_end ${CMAKE_CURRENT_BINARY_DIR}/generated/tests/gui_front_end.cpp)
add_custom_command(OUTPUT ${gui_front_end}
  COMMAND quivra_embed_front_end --input ${CMAKE_CURRENT_LIST_DIR}/../../page/fixtures/front_end
    --output ${gui_front_end} --function gui_front_end --depfile ${gui_front_end}.d
  DEPENDS quivra_embed_front_end
  DEPFILE ${gui_front_end}.d
  COMMENT "Embedding the front end of the GUI tests"
  VERBATIM)

add_executable(quivra_gtk_shell_tests
  ${CMAKE_CURRENT_LIST_DIR}/gtk_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_harness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_parts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_shell_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_desktop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_alert_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_primary_selection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_alert_page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sent_event_filter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_sent_event_flood_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_x_errors_test.cpp
  ${gui_front_end})
# JavaScriptCore is not instrumented, yet (GModule's flags export the program's symbols) its calls
# to libstdc++'s out-of-line shared-pointer release bind to this program's copy, whose vptr check
# cannot read JavaScriptCore's control blocks and aborts. The libraries' copies stay private, and
# the program's own objects are built without that one check; AddressSanitizer still watches
# every release.
target_link_options(quivra_gtk_shell_tests PRIVATE -Wl,--exclude-libs,ALL)
if(QUIVRA_SANITIZE)
  target_compile_options(quivra_gtk_shell_tests PRIVATE -fno-sanitize=vptr)
endif()
target_include_directories(quivra_gtk_shell_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(quivra_gtk_shell_tests PRIVATE quivra_desktop_gtk quivra_warnings
  PkgConfig::QUIVRA_GTK PkgConfig::QUIVRA_GTK_TEST GTest::gtest)

set(gtk_leak_suppressions ${CMAKE_CURRENT_LIST_DIR}/gtk_leak_suppressions.txt)
add_test(NAME gtk_shell_parts
  COMMAND quivra_gtk_shell_tests --gtest_filter=-Gui*)
add_test(NAME gtk_shell_gui
  COMMAND quivra_gtk_shell_tests --gui --gtest_filter=Gui*:-GuiProductPage*)
# The product's own pages in the product's windows, on a shell of their own.
add_test(NAME gtk_shell_gui_product_pages
  COMMAND quivra_gtk_shell_tests --gui --product-pages --gtest_filter=GuiProductPage*)
set_tests_properties(gtk_shell_gui gtk_shell_gui_product_pages PROPERTIES
  LABELS gui
  RESOURCE_LOCK x11_display
  SKIP_RETURN_CODE 77
  TIMEOUT 300
  # No session bus: the tray must work without one, and nothing may start a bus for the test.
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${gtk_leak_suppressions};DBUS_SESSION_BUS_ADDRESS=disabled:;NO_AT_BRIDGE=1")
set_tests_properties(gtk_shell_parts PROPERTIES
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${gtk_leak_suppressions}")
