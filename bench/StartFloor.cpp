// lq_bench_start_floor: the least a process linked as lq-widget is costs to
// start. It links the libraries a script run needs (ICU, SQLite, libsystemd
// for the bus, the C++ library), calls one function of each so that the
// linker keeps them, and exits: what lq-widget's start costs beyond this is
// its own work (bench/start-up).
#include <sqlite3.h>
#include <systemd/sd-bus.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <iostream>

int main(int argc, char** /*argv*/) {
  // Never true: the calls are there for the linker, not to run.
  if (argc > 1000) {
    sd_bus* bus = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    ucol_close(ucol_open(uloc_getDefault(), &status));
    std::cout << sd_bus_open_user(&bus) << '\n';
  }
  return sqlite3_libversion_number() > 0 ? 0 : 1;
}
