# Every dependency is a Debian 12 package; ./lq installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
if(LQ_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Intel's decimal floating point: the variant with values by value, the
# rounding mode as an argument and flags through a pointer (no globals).
find_library(LQ_BID_LIBRARY NAMES libbidgcc000.a REQUIRED)
find_path(LQ_BID_INCLUDE_DIR bid_functions.h REQUIRED)
add_library(lq_bid STATIC IMPORTED GLOBAL)
set_target_properties(lq_bid PROPERTIES IMPORTED_LOCATION ${LQ_BID_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LQ_BID_INCLUDE_DIR})
