# desktop/config's headers are included as "config/...", like the areas under desktop/src.
target_include_directories(quivra_desktop_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quivra_desktop_lib PRIVATE PkgConfig::BROTLIDEC)
