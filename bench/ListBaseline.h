// The least that filling the form's lists can cost: the same queries as raw
// prepared statements on a fresh connection, and a bare ICU collation sort.
#pragma once

#include <unicode/coll.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lq::bench {

struct FormLists {
  std::vector<std::string> accounts;  // by sort_id
  std::optional<std::string> owner;   // the first account's owner
  std::vector<std::string> descriptions, categories, payees, tags;
};

// An en_US collator at secondary strength (case ignored, accents count).
std::unique_ptr<icu::Collator> makeListCollator();

// Sorts by collation key, equal keys by code points. Deliberately not the
// platform's sort (sortLocalizedCaseInsensitive and its sortByKeys), though it
// does the same: lq_bench_open_form checks the widget's lists against this
// order, so a fault in the platform's sort must not be on both sides, and a
// change in the platform's cost must move the ratio, not the baseline with it.
void collationSort(const icu::Collator& collator, std::vector<std::string>& names);

// Opens the file, runs the five queries of an expense form (type 0) for the
// first account's owner, composes the category entries and sorts the four
// suggestion lists. Nothing on failure.
std::optional<FormLists> readFormListsRaw(const std::filesystem::path& file, const icu::Collator& collator);

}  // namespace lq::bench
