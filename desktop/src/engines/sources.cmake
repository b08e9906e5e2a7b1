include(${CMAKE_CURRENT_LIST_DIR}/sidecars/sources.cmake)
