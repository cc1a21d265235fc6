# The tests of the program on Wayland desktops: desktop.wayland_e2e on sway (headless), the
# program on Qt's wayland platform and on XWayland, which needs sway, grim, wtype and
# wl-clipboard to run, and WlPointer, its pointer, which needs wayland-scanner and the
# wayland-client headers (libwayland-dev) to build, without which the test is skipped;
# HiddenDesktopTest; desktop.kwin_window_list on KWin.
find_program(UIDEMOS_WAYLAND_SCANNER wayland-scanner)
pkg_check_modules(UIDEMOS_TEST_WAYLAND IMPORTED_TARGET wayland-client)
include(CheckLanguage)
check_language(C)
set(wl_pointer_file "")
if(UIDEMOS_WAYLAND_SCANNER AND UIDEMOS_TEST_WAYLAND_FOUND AND CMAKE_C_COMPILER)
  enable_language(C)
  set(protocol ${CMAKE_CURRENT_SOURCE_DIR}/desktop/protocols/wlr-virtual-pointer-unstable-v1.xml)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/wl_pointer_protocol)
  add_custom_command(
    OUTPUT ${generated}/wlr-virtual-pointer-unstable-v1-client-protocol.h
           ${generated}/wlr-virtual-pointer-unstable-v1-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${UIDEMOS_WAYLAND_SCANNER} client-header ${protocol}
            ${generated}/wlr-virtual-pointer-unstable-v1-client-protocol.h
    COMMAND ${UIDEMOS_WAYLAND_SCANNER} private-code ${protocol} ${generated}/wlr-virtual-pointer-unstable-v1-protocol.c
    DEPENDS ${protocol} VERBATIM)
  add_executable(WlPointer desktop/WlPointer.cpp ${generated}/wlr-virtual-pointer-unstable-v1-protocol.c)
  target_include_directories(WlPointer PRIVATE ${generated})
  target_link_libraries(WlPointer PRIVATE PkgConfig::UIDEMOS_TEST_WAYLAND Warnings)
  set(wl_pointer_file $<TARGET_FILE:WlPointer>)
endif()

add_test(NAME desktop.wayland_e2e COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/wayland_e2e.sh)
set_tests_properties(desktop.wayland_e2e PROPERTIES LABELS desktop SKIP_RETURN_CODE ${UIDEMOS_SKIP} TIMEOUT 300
  RESOURCE_LOCK desktop ENVIRONMENT
  "UIDEMOS=$<TARGET_FILE:UiDemos>;PROGRAM_TEXT=$<TARGET_FILE:ProgramText>;WL_POINTER=${wl_pointer_file};ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts/wayland_e2e")

# The note beside the title list where a compositor lists nothing, against a compositor of
# the test's own (libwayland-server).
pkg_check_modules(UIDEMOS_TEST_WAYLAND_SERVER IMPORTED_TARGET wayland-server)
if(UIDEMOS_TEST_WAYLAND_SERVER_FOUND)
  uidemos_test(HiddenDesktopTest SOURCES HiddenDesktopTest.cpp GUI)
  target_link_libraries(HiddenDesktopTest PRIVATE PkgConfig::UIDEMOS_TEST_WAYLAND_SERVER)
endif()

# 查阅 on KWin, hidden from the program and granted through the installed desktop entry.
add_test(NAME desktop.kwin_window_list COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/kwin_window_list.sh)
set_tests_properties(desktop.kwin_window_list PROPERTIES LABELS desktop SKIP_RETURN_CODE ${UIDEMOS_SKIP} TIMEOUT 300
  RESOURCE_LOCK desktop ENVIRONMENT
  "UIDEMOS=$<TARGET_FILE:UiDemos>;PROGRAM_TEXT=$<TARGET_FILE:ProgramText>;WL_TOPLEVELS=${wl_toplevels_file};UIDEMOS_BUILD_DIR=${CMAKE_BINARY_DIR};ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts/kwin_window_list")
