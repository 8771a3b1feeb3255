# The stored texts: the plain .txt files in src/texts are scrambled at build
# time by a small host tool into generated/stored_texts.inc, which
# src/texts/stored_text.cpp includes (target morva_stored_texts).

if(NOT MORVA_HOST_TOOLS)
  add_executable(morva-scramble-texts
    ${MORVA_ROOT}/tools/scramble_texts.cpp
    ${MORVA_ROOT}/src/texts/text_scrambler.cpp)
  target_include_directories(morva-scramble-texts PRIVATE ${MORVA_ROOT}/src)
endif()

set(MORVA_TEXT_DIR ${MORVA_ROOT}/src/texts)
set(MORVA_STORED_TEXTS ${CMAKE_BINARY_DIR}/generated/stored_texts.inc)
set(MORVA_TEXT_BLOCKS banner closing help usage)
set(MORVA_TEXT_ARGS)
set(MORVA_TEXT_FILES)
foreach(block IN LISTS MORVA_TEXT_BLOCKS)
  # The banner's block is read-only data, copied as the program starts
  # (src/texts/stored_text.cpp).
  if(block STREQUAL "banner")
    list(APPEND MORVA_TEXT_ARGS --const)
  endif()
  list(APPEND MORVA_TEXT_ARGS ${block}=${MORVA_TEXT_DIR}/${block}.txt)
  list(APPEND MORVA_TEXT_FILES ${MORVA_TEXT_DIR}/${block}.txt)
endforeach()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${MORVA_STORED_TEXTS}
  COMMAND ${MORVA_SCRAMBLE_TEXTS} ${MORVA_STORED_TEXTS} ${PROJECT_VERSION} ${MORVA_TEXT_ARGS}
  DEPENDS ${MORVA_SCRAMBLE_TEXTS} ${MORVA_TEXT_FILES}
  COMMENT "Scrambling the stored texts"
  VERBATIM)
add_custom_target(morva_stored_texts DEPENDS ${MORVA_STORED_TEXTS})
set_source_files_properties(${MORVA_TEXT_DIR}/stored_text.cpp PROPERTIES OBJECT_DEPENDS ${MORVA_STORED_TEXTS})
