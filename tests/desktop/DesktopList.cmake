# desktop.desktop_list.sway and .kwin: 查阅 clicked in DesktopListTest on each compositor,
# on Qt's wayland platform and on xcb through XWayland; desktop.desktop_list.killed: on an
# Xvfb beside a sway that is killed. Each skips where its compositor cannot start or
# WlToplevels is not built.
add_executable(DesktopListTest DesktopListTest.cpp)
target_link_libraries(DesktopListTest PRIVATE GuiMain MainWindow TestSupport Qt6::Test
                                              GTest::gtest Warnings)
target_compile_definitions(DesktopListTest PRIVATE UIDEMOS_WL_TOPLEVELS="${wl_toplevels_file}"
                                                   UIDEMOS_COMPOSITOR_SH="${CMAKE_CURRENT_SOURCE_DIR}/desktop/compositor.sh")
if(TARGET WlToplevels)
  add_dependencies(DesktopListTest WlToplevels)
endif()
foreach(desktop sway kwin killed)
  add_test(NAME desktop.desktop_list.${desktop}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/desktop_list.sh ${desktop})
  set_tests_properties(desktop.desktop_list.${desktop} PROPERTIES LABELS desktop SKIP_RETURN_CODE ${UIDEMOS_SKIP}
    TIMEOUT 300 RESOURCE_LOCK desktop ENVIRONMENT
    "DESKTOP_LIST_TEST=$<TARGET_FILE:DesktopListTest>;WL_TOPLEVELS=${wl_toplevels_file}")
endforeach()
