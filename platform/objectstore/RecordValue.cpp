// Implements object identifiers, record keys and the store's date text.
#include "platform/objectstore/RecordValue.h"

#include <sys/random.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

namespace lq {

namespace {

constexpr std::string_view kURIPrefix = "lq-object:";

// getrandom may deliver fewer bytes than asked for, so the loop continues where the last call
// stopped. An error, an interrupted call included, returns false with the buffer possibly half
// filled; newRecordKey then overwrites all of it.
bool fillRandom(unsigned char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = getrandom(bytes + done, count - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Moved only once the full width has matched, so a failed read leaves `pos` where it was.
  pos += width;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

// Identifiers

ObjectID::ObjectID(std::string entityName, std::string key) : entity_(std::move(entityName)), key_(std::move(key)) {}

// A null identifier still gives text, but with nothing after the slash, which
// fromURIRepresentation refuses.
std::string ObjectID::uriRepresentation() const { return std::string(kURIPrefix) + entity_ + "/" + key_; }

std::optional<ObjectID> ObjectID::fromURIRepresentation(std::string_view text) {
  if (!text.starts_with(kURIPrefix)) return std::nullopt;
  text.remove_prefix(kURIPrefix.size());
  // Splits at the first slash, so later ones stay in the key: "lq-object:Meal/a/b" gives entity
  // "Meal" and key "a/b". Whether the entity exists or the key is a UUID is not checked here.
  auto slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return std::nullopt;
  return ObjectID(std::string(text.substr(0, slash)), std::string(text.substr(slash + 1)));
}

std::size_t ObjectIDHash::operator()(const ObjectID& id) const {
  return std::hash<std::string>()(id.entityName()) * 31 + std::hash<std::string>()(id.key());
}

// Record keys

std::string newRecordKey() {
  std::array<unsigned char, 16> bytes{};
  if (!fillRandom(bytes.data(), bytes.size())) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  // Keeps the low four bits and sets the high four to 4: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the terminating zero.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// Dates

std::string dateToStoreText(Date date) {
  using namespace std::chrono;
  // floor rounds towards the past, so the time within the day is not negative even before 1970:
  // one microsecond before the epoch gives 1969-12-31 and 23:59:59.999999.
  auto day = floor<days>(date);
  year_month_day ymd{day};
  auto inDay = date - day;
  auto h = duration_cast<hours>(inDay);
  auto m = duration_cast<minutes>(inDay - h);
  auto s = duration_cast<seconds>(inDay - h - m);
  // What remains is counted in the ticks of Date itself, so the six printed digits rely on those
  // being microseconds.
  auto us = (inDay - h - m - s).count();
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()),
                static_cast<int>(m.count()), static_cast<int>(s.count()), static_cast<long long>(us));
  return text;
}

std::optional<Date> dateFromStoreText(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  auto y = digits(text, pos, 4);
  if (!y || !expect(text, pos, '-')) return std::nullopt;
  auto mo = digits(text, pos, 2);
  if (!mo || !expect(text, pos, '-')) return std::nullopt;
  auto d = digits(text, pos, 2);
  if (!d || pos >= text.size() || (text[pos] != 'T' && text[pos] != ' ')) return std::nullopt;
  ++pos;
  auto h = digits(text, pos, 2);
  if (!h || !expect(text, pos, ':')) return std::nullopt;
  auto mi = digits(text, pos, 2);
  if (!mi || !expect(text, pos, ':')) return std::nullopt;
  auto s = digits(text, pos, 2);
  if (!s) return std::nullopt;
  long long fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the sixth are dropped, not rounded: ".1234567" gives 123456.
      if (count < 6) fraction = fraction * 10 + (text[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0 || count > 9) return std::nullopt;
    // Scales a short fraction up to microseconds: ".5" is read as 5 and becomes 500000.
    for (int i = count; i < 6; ++i) fraction *= 10;
  }
  if (pos < text.size() && text[pos] == 'Z') ++pos;
  if (pos != text.size()) return std::nullopt;
  // Second 60 is let through for leap seconds; the sum below carries it over, so 23:59:60 becomes
  // 00:00:00 of the next day.
  if (*h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // Refuses days the calendar lacks, such as 30 February or month 13, before the conversion to
  // sys_days.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} + microseconds{fraction};
}

}  // namespace lq
