if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The tests play the other X11 clients on connections of their own.
  target_link_libraries(quivra_desktop_tests PRIVATE PkgConfig::QUIVRA_X11)
  add_dependencies(quivra_desktop_tests quivra_clipboard_peer quivra_gtk_clipboard_peer)
  target_compile_definitions(quivra_desktop_tests PRIVATE
    QUIVRA_CLIPBOARD_PEER="$<TARGET_FILE:quivra_clipboard_peer>"
    QUIVRA_GTK_CLIPBOARD_PEER="$<TARGET_FILE:quivra_gtk_clipboard_peer>")
endif()
