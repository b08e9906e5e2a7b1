if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The tests play the other X11 clients on connections of their own.
  target_link_libraries(quivra_desktop_tests PRIVATE PkgConfig::QUIVRA_X11)
endif()
