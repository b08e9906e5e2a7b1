# Debian's interpreter runs the sidecar scripts in tests, with stub model packages; the product
# starts them with each engine's own interpreter.
find_program(QUIVRA_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(QUIVRA_PYTHON3 python3)
set(quivra_sidecar_dir ${PROJECT_SOURCE_DIR}/desktop/src/engines/sidecars)
set(quivra_sidecar_python "${QUIVRA_PYTHON3}")
if(NOT QUIVRA_PYTHON3)
  set(quivra_sidecar_python "")
endif()

list(APPEND QUIVRA_DESKTOP_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sidecar_scripts_test.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/sidecar_scripts_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUIVRA_SIDECAR_DIR=\"${quivra_sidecar_dir}\";QUIVRA_SIDECAR_STUBS=\"${CMAKE_CURRENT_LIST_DIR}/stubs\";QUIVRA_PYTHON3=\"${quivra_sidecar_python}\"")

if(QUIVRA_PYTHON3)
  foreach(quivra_program test_gliner2_server test_lfm3_server)
    add_test(NAME sidecars.${quivra_program}
      COMMAND ${QUIVRA_PYTHON3} -m unittest -v ${quivra_program}
      WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(sidecars.${quivra_program} PROPERTIES
      ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;QUIVRA_SIDECAR_DIR=${quivra_sidecar_dir}")
  endforeach()
endif()
