# Every dependency is a Debian 12 package; ./lq installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)

# lq-widget starts once for every one-line entry and script run, and a program
# that loads ICU, SQLite and the C++ runtime as shared libraries spends about a
# millisecond resolving their symbols before main (docs/performance.md). So
# the target that sets LQ_STATIC_RUNTIME links the same Debian packages'
# archives instead; every other program and test links the shared libraries.
# The sanitizer presets turn this off: their runtimes must see the shared ones.
option(LQ_STATIC_COMMAND "Link ICU, SQLite and the C++ runtime into lq-widget itself" ON)
set(lq_static_archives)
if(LQ_STATIC_COMMAND)
  foreach(archive icui18n icuuc icudata sqlite3)
    find_library(LQ_${archive}_ARCHIVE NAMES lib${archive}.a REQUIRED)
    list(APPEND lq_static_archives ${LQ_${archive}_ARCHIVE})
  endforeach()
  list(APPEND lq_static_archives ${CMAKE_DL_LIBS} m)
endif()
set(lq_static "$<BOOL:$<TARGET_PROPERTY:LQ_STATIC_RUNTIME>>")
# ICU (both libraries, in the order an archive link needs) and SQLite, as the
# consuming program wants them.
add_library(lq_icu INTERFACE)
target_link_libraries(lq_icu INTERFACE
  "$<${lq_static}:${lq_static_archives}>" "$<$<NOT:${lq_static}>:ICU::i18n;ICU::uc>")
target_include_directories(lq_icu SYSTEM INTERFACE ${ICU_INCLUDE_DIRS})
add_library(lq_sqlite INTERFACE)
target_link_libraries(lq_sqlite INTERFACE
  "$<${lq_static}:${lq_static_archives}>" "$<$<NOT:${lq_static}>:SQLite::SQLite3>")
target_include_directories(lq_sqlite SYSTEM INTERFACE ${SQLite3_INCLUDE_DIRS})
# A program that sets LQ_STATIC_RUNTIME calls this to take the C++ runtime in too.
function(lq_link_static_runtime target)
  if(LQ_STATIC_COMMAND)
    set_target_properties(${target} PROPERTIES LQ_STATIC_RUNTIME ON)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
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
