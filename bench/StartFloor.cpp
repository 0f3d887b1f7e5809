// lq_bench_start_floor: the least a process linked as lq-widget is costs to
// start. It links the libraries a script run needs as lq-widget links them
// (ICU, SQLite and the C++ library from their archives; libsystemd is opened
// at the first bus connection, so neither program loads it to start), calls
// one function of each so that the linker keeps them, and exits: what
// lq-widget's start costs beyond this is its own work (bench/start-up).
#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <iostream>

int main(int argc, char** /*argv*/) {
  // Never true: the calls are there for the linker, not to run.
  if (argc > 1000) {
    UErrorCode status = U_ZERO_ERROR;
    ucol_close(ucol_open(uloc_getDefault(), &status));
    std::cout << status << '\n';
  }
  return sqlite3_libversion_number() > 0 ? 0 : 1;
}
