# The Debian package, made in a build tree with `cpack -G DEB` (./lq package):
# lq-today_<version>_<arch>.deb with what `cmake --install` installs, under
# /usr. Its dependencies come from dpkg-shlibdeps, so they follow the libraries
# the programs are linked with; only what is loaded at run time without being
# linked is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lq-today)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "LQ Today developers <lq-today@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quick entry of expenses, incomes and transfers")
# The extended description; CPack puts the summary before it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small window, or a form in the terminal, that adds a transaction to the
store a finance application keeps, without opening the application:
calculator amount fields, currency conversion, suggestions that complete as
you type, keyboard-only entry, undo and restore. lq-store creates, fills and
lists such a store from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://example.org/lq-today)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its platform plugins (xcb, wayland, offscreen) by loading them, and
# the bus calls load libsystemd at the first connection (the newest call they
# take from it came in 246).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsystemd0 (>= 246)")
# The session bus the notices travel on, and a font for the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session | dbus-x11, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Tests, benchmarks and fuzzers install nothing; the package is the programs.
include(CPack)
