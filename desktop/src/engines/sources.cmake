include(${CMAKE_CURRENT_LIST_DIR}/sidecars/sources.cmake)
list(APPEND QUIVRA_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_environment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_engine_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ollama_pull.cpp
  ${CMAKE_CURRENT_LIST_DIR}/private_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_checked.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sidecar_launch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_tail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uv_bootstrap.cpp)
