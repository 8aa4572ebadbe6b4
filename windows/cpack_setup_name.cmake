# Read by cpack for each generator: the setup program's name for External,
# the zip's for ZIP.
if(CPACK_GENERATOR STREQUAL "External")
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_TALONAR_SETUP_FILE_NAME})
endif()
