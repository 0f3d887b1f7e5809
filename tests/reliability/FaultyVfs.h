// A SQLite VFS that wraps the default one and, when armed, fails chosen file
// operations or runs a hook before reads: the I/O faults and interleavings
// the reliability tests put under a real store file.
#pragma once

#include <functional>

namespace lq::test {

// The operations the VFS counts and can fail.
enum class FileOperation { Write, Sync, Truncate, Read };

class FaultyVfs {
 public:
  // Registers the wrapper as the default VFS, once per process, so every
  // connection opened afterwards (the widget's included) goes through it.
  static void install();

  // From now on, counts the operations of `kind` on every file of every
  // read-write connection (not on threads marked exempt, nor on the files of
  // read-only connections, such as the store's background check) and fails the `nth` one
  // (1-based); with `always`, every later one too. A failed write answers
  // SQLITE_FULL when `diskFull`, else the I/O error of its kind.
  static void arm(FileOperation kind, int nth, bool always, bool diskFull = false);
  // Stops failing and counting; answers the operations counted since arm.
  static int disarm();
  static int failuresSinceArm();

  // Runs `hook` (with the 1-based read count) before each read while set;
  // reads on exempt threads and of read-only connections are neither
  // counted nor hooked. The hook may run on any thread.
  static void setReadHook(std::function<void(int)> hook);

  // Marks the calling thread's file operations as outside the experiment.
  static void setThreadExempt(bool exempt);
};

}  // namespace lq::test
