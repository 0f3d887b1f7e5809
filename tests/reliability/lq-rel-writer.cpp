// A second writer on the store, as the main application would be: a small
// program that commits transactions on command or continuously, each in its own
// BEGIN IMMEDIATE, some of them held open for a long time.
//
// lq-rel-writer STORE ACCOUNT_UUID, then lines on standard input:
//   commit TAG          one transaction row (notes = TAG); answers "ok" or "refused RC"
//   load EVERY HOLD_MS PAUSE_MS  commits continuously, PAUSE_MS apart; every EVERY-th transaction holds the
//                       write lock HOLD_MS ms before its commit; stops at the next
//                       input line or end of input, then answers
//                       "done COMMITS REFUSALS LONGEST_HOLD_MS"
//   hold MS             one transaction held MS ms; answers "held" once it has
//                       the lock and "ok" or "refused RC" after its commit
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

sqlite3* db = nullptr;
std::string account;
long long serial = 0;

void say(const std::string& line) {
  std::cout << line << std::endl;  // flushed: the test waits for each answer
}

// One transaction row; `holdMs` keeps the write lock that long before COMMIT.
// Answers SQLITE_OK or the code that refused it.
int commitOne(const std::string& notes, int holdMs, bool announceHold) {
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  if (announceHold) say("held");
  sqlite3_stmt* insert = nullptr;
  rc = sqlite3_prepare_v2(db,
                          "INSERT INTO Transaction_record (uuid, amount, date, type, pending, notes, account) "
                          "VALUES (?, '1', '2024-01-01T00:00:00.000000Z', 0, 0, ?, ?)",
                          -1, &insert, nullptr);
  if (rc == SQLITE_OK) {
    std::string uuid = "writer-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    sqlite3_bind_text(insert, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, notes.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, account.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
  }
  sqlite3_finalize(insert);
  if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

bool inputWaiting() {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return poll(&fd, 1, 0) > 0;
}

void load(int every, int holdMs, int pauseMs) {
  long long commits = 0, refusals = 0;
  long long longest = 0;
  std::mt19937 random(static_cast<unsigned>(getpid()));
  for (long long i = 1; !inputWaiting(); ++i) {
    int hold = every > 0 && i % every == 0 ? holdMs : 0;
    auto start = std::chrono::steady_clock::now();
    int rc = commitOne("load-" + std::to_string(i), hold, false);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (rc == SQLITE_OK) {
      ++commits;
      if (hold > 0 && took.count() > longest) longest = took.count();
    } else {
      ++refusals;
    }
    // A short pause between commits, as a person's edits in the application would leave.
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs) + std::chrono::microseconds(random() % 1000));
  }
  say("done " + std::to_string(commits) + " " + std::to_string(refusals) + " " + std::to_string(longest));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lq-rel-writer STORE ACCOUNT_UUID\n";
    return 64;
  }
  account = argv[2];
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 1;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "commit") {
      std::string tag;
      words >> tag;
      int rc = commitOne(tag, 0, false);
      say(rc == SQLITE_OK ? "ok" : "refused " + std::to_string(rc));
    } else if (command == "hold") {
      int ms = 0;
      words >> ms;
      int rc = commitOne("hold", ms, true);
      say(rc == SQLITE_OK ? "ok" : "refused " + std::to_string(rc));
    } else if (command == "load") {
      int every = 0, holdMs = 0, pauseMs = 0;
      words >> every >> holdMs >> pauseMs;
      load(every, holdMs, pauseMs);
    }
  }
  sqlite3_close(db);
  return 0;
}
