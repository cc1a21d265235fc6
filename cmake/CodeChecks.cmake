# Formatting and static checks of the project's own sources:
#   Format        rewrites them with clang-format
#   FormatCheck   fails on any file that clang-format would change (also a ctest test)
#   Tidy          runs clang-tidy over the compiled sources
file(GLOB_RECURSE UIDEMOS_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/demos/*.cpp ${PROJECT_SOURCE_DIR}/demos/*.h
  ${PROJECT_SOURCE_DIR}/platform/*.cpp ${PROJECT_SOURCE_DIR}/platform/*.h
  ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.h
  ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h ${PROJECT_SOURCE_DIR}/tests/*.c
  ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h ${PROJECT_SOURCE_DIR}/fuzz/*.cpp
  ${PROJECT_SOURCE_DIR}/reference/*.h)

find_program(CLANG_FORMAT NAMES clang-format clang-format-14)
if(CLANG_FORMAT)
  add_custom_target(Format COMMAND ${CLANG_FORMAT} -i ${UIDEMOS_SOURCES} COMMENT "clang-format" VERBATIM)
  add_custom_target(FormatCheck COMMAND ${CLANG_FORMAT} --dry-run --Werror ${UIDEMOS_SOURCES}
                    COMMENT "Checking the format" VERBATIM)
  if(BUILD_TESTING)
    add_test(NAME code_format COMMAND ${CLANG_FORMAT} --dry-run --Werror ${UIDEMOS_SOURCES})
    set_tests_properties(code_format PROPERTIES LABELS headless)
  endif()
endif()

find_program(CLANG_TIDY NAMES clang-tidy clang-tidy-14)
if(CLANG_TIDY)
  # Captions.cpp is only literals, compiled with an execution character set clang lacks.
  set(tidy_sources ${UIDEMOS_SOURCES})
  list(FILTER tidy_sources INCLUDE REGEX "/(demos|platform|app)/[^/]*\\.cpp$")
  list(FILTER tidy_sources EXCLUDE REGEX "/Captions\\.cpp$")
  add_custom_target(Tidy COMMAND ${CLANG_TIDY} -p ${PROJECT_BINARY_DIR} --quiet ${tidy_sources}
                    COMMENT "clang-tidy" VERBATIM)
endif()
