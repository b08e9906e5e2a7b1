# The sidecar scripts stay runnable files; the build embeds each as a generated source.
foreach(quivra_sidecar gliner2_server lfm3_server)
  set(quivra_sidecar_source ${CMAKE_CURRENT_BINARY_DIR}/sidecars/${quivra_sidecar}_script.cpp)
  add_custom_command(
    OUTPUT ${quivra_sidecar_source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_LIST_DIR}/${quivra_sidecar}.py
      -DOUTPUT=${quivra_sidecar_source} -DFUNCTION=${quivra_sidecar}_script
      -P ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${quivra_sidecar}.py ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake
    COMMENT "Embedding ${quivra_sidecar}.py"
    VERBATIM)
  list(APPEND QUIVRA_DESKTOP_SOURCES ${quivra_sidecar_source})
endforeach()
