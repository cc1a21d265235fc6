# Run by `cmake --install` (and CPack): installs the desktop entry with its Exec naming the
# program by its absolute path under the prefix of this install, which `--prefix` may set
# only now. KWin grants the Wayland interfaces that an entry asks for in
# X-KDE-Wayland-Interfaces only to the program whose path its Exec holds.
#
# Set by the install rule: UIDEMOS_ENTRY (the entry as it stands in data/, Exec=uidemos),
# UIDEMOS_ENTRY_SCRATCH (a folder of the build tree), UIDEMOS_BINDIR, UIDEMOS_DATADIR.
set(bindir "${UIDEMOS_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
file(READ "${UIDEMOS_ENTRY}" entry)
string(REPLACE "\nExec=uidemos\n" "\nExec=${bindir}/uidemos\n" absolute "${entry}")
if(absolute STREQUAL entry)
  message(FATAL_ERROR "${UIDEMOS_ENTRY} holds no line Exec=uidemos")
endif()
get_filename_component(name "${UIDEMOS_ENTRY}" NAME)
# Installs into other places may run at the same time (the install tests do): each writes
# its entry in a folder of its own, whole before it is taken.
string(SHA1 place "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}|${bindir}")
set(scratch "${UIDEMOS_ENTRY_SCRATCH}/${place}")
string(RANDOM LENGTH 12 unique)
file(WRITE "${scratch}/${name}.${unique}" "${absolute}")
file(RENAME "${scratch}/${name}.${unique}" "${scratch}/${name}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${UIDEMOS_DATADIR}/applications" TYPE FILE
     FILES "${scratch}/${name}")
