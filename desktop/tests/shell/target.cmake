if(TARGET quivra_desktop_gtk)
  include(${CMAKE_CURRENT_LIST_DIR}/gtk/gtk_tests.cmake)
endif()
