// Switches ICU's default locale for one test and puts the previous one back.
#pragma once

#include <unicode/locid.h>

namespace lq::test {

class LocaleGuard {
 public:
  explicit LocaleGuard(const char* identifier) : previous_(icu::Locale::getDefault()) { set(identifier); }
  ~LocaleGuard() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previous_, status);
  }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

  static void set(const char* identifier) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(identifier), status);
  }

 private:
  icu::Locale previous_;
};

}  // namespace lq::test
