list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client_shares_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compound_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flooder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intruder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_types_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notification_sender_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scripted_owner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_conversion_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_decoding_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_desktop_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_desktop_platform_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session_flood_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session_hostile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session_intruder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session_read_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session_stop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_session_write_test.cpp)
# Suites that talk to an X server (Xvfb under scripts/test.sh).
list(APPEND QUIVRA_DESKTOP_GUI_SUITES "X11*")

# Another application on the clipboard, run as a program of its own: a slow owner, a paster.
add_executable(quivra_clipboard_peer ${CMAKE_CURRENT_LIST_DIR}/clipboard_peer_main.cpp)
target_include_directories(quivra_clipboard_peer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(quivra_clipboard_peer PRIVATE PkgConfig::QUIVRA_X11 quivra_warnings)
# Without sanitizers: it stands for an outside program, and exits without tidying up.
set_target_properties(quivra_clipboard_peer PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")

# A GTK application copying an image or files, as a program of its own.
add_executable(quivra_gtk_clipboard_peer ${CMAKE_CURRENT_LIST_DIR}/gtk_clipboard_peer_main.cpp)
target_link_libraries(quivra_gtk_clipboard_peer PRIVATE PkgConfig::QUIVRA_GTK quivra_warnings)
set_target_properties(quivra_gtk_clipboard_peer PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
