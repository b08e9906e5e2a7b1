# The product shell joins the application to the GTK backend, so it is built with that backend.
if(TARGET quivra_desktop_gtk)
  target_sources(quivra_desktop_gtk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/product_shell.cpp)
endif()
