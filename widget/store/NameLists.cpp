// Implements the name lists read from the shared store: suggestion lists and the account pop-ups.
#include <unicode/locid.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ObjectContext.h"
#include "platform/text/StringMatching.h"
#include "platform/ui/Style.h"
#include "widget/controller/TodayViewController.h"

namespace lq {

namespace {

namespace A = LQAttribute;
namespace E = LQEntity;

// A record without a name (absent or empty) cannot be shown or chosen by its
// name, so the lists leave it out.
const std::string* nameIn(const ValueDictionary& row, std::string_view key) {
  const auto* name = valueOfType<std::string>(row, key);
  return name != nullptr && !name->empty() ? name : nullptr;
}

std::string* nameIn(RecordValue& cell) {
  auto* name = std::get_if<std::string>(&cell);
  return name != nullptr && !name->empty() ? name : nullptr;
}

}  // namespace

// ---- Name lists ------------------------------------------------------------------

std::vector<std::string> TodayViewController::listOfNamesForEntity_withOwnerName(
    std::string_view entityName, const std::optional<std::string>& ownerName) const {
  return readNamesForEntity(entityName, ownerName).value_or(std::vector<std::string>());
}

std::optional<std::vector<std::string>> TodayViewController::readNamesForEntity(
    std::string_view entityName, const std::optional<std::string>& ownerName) const {
  const bool isCategory = entityName == E::Category;
  const bool isDescription = entityName == E::Description;
  const bool isAccount = entityName == E::Account;

  // 1. Dictionary rows of the name properties only.
  auto request = FetchRequest::fetchRequestWithEntityName(std::string(entityName));
  request.resultType = FetchResultType::Dictionaries;
  request.propertiesToFetch = {A::name};
  if (isCategory) request.propertiesToFetch.emplace_back(A::parentName);

  // 2. Entity filter and order.
  const std::int64_t type = selectedType();
  if (isDescription) {
    request.predicate = Predicate::equal(A::type, type);
  } else if (isCategory) {
    request.predicate =
        Predicate::equal(A::type, type) && Predicate::notEqual(A::name, std::string(LQBalancingCategoryName));
  } else if (isAccount) {
    request.sortDescriptors = {SortDescriptor{A::sort_id, true}};
  }

  // 3. Owner filter, unless every owner is asked for.
  if (ownerName != std::optional<std::string>(LQAllOwnersName)) {
    RecordValue owner = ownerName ? RecordValue(*ownerName) : RecordValue();
    Predicate ownerPredicate = ownerName && isDescription
                                   ? Predicate::equal(A::ownerName, owner) && Predicate::hasAny(A::transactions)
                                   : Predicate::equal(A::ownerName, owner);
    request.predicate = request.predicate ? *request.predicate && ownerPredicate : ownerPredicate;
  }

  // 4. A failed fetch reads as an empty list to the boxes, and is never kept.
  // The rows come one at a time, each name moved out of its cell: a long list
  // never stands beside a copy of itself as rows.
  std::vector<std::string> names;
  auto context = LQDataCloudController::sharedManager().managedObjectContext();
  const bool read = context->executeFetchRequest(request, [&](const FetchedRow& row) {
    if (row.index == 0) names.reserve(row.count);
    // 5-6. Compose; equal names stay separate entries.
    std::string* name = nameIn(row.cells[0]);
    if (name == nullptr) return;
    const std::string* parent = isCategory ? nameIn(row.cells[1]) : nullptr;
    names.push_back(parent != nullptr ? childAndParentName(*name, *parent) : std::move(*name));
  });
  // The connection keeps the pages it read: given back after each list (1 MiB
  // at 500,000 transactions), the next save read its index pages from the file
  // again and reached "Saved" about a tenth later.
  if (!read) return std::nullopt;
  if (!isAccount) sortLocalizedCaseInsensitive(names);
  return names;
}

void TodayViewController::refillSuggestionList(ComboBox* box, std::string_view entityName,
                                               const std::optional<std::string>& ownerName,
                                               const std::optional<StoreContentVersion>& version) {
  // What the list depends on besides the records: the descriptions and
  // categories are read for one type, and every list is sorted for the locale.
  const bool typed = entityName == E::Description || entityName == E::Category;
  const std::int64_t type = typed ? selectedType() : 0;
  const char* locale = icu::Locale::getDefault().getName();

  auto kept = keptLists.find(box);
  if (version && kept != keptLists.end() && kept->second.version == *version && kept->second.entity == entityName &&
      kept->second.owner == ownerName && kept->second.type == type && kept->second.locale == locale &&
      kept->second.items == box->comboCell()->sharedObjectValues()) {
    // The list is the one a refill would read; only its selection goes, as it
    // goes with the items of a refilled box.
    if (box->indexOfSelectedItem() >= 0) box->selectItemAtIndex(-1);
    return;
  }

  std::optional<std::vector<std::string>> names = readNamesForEntity(entityName, ownerName);
  ++suggestionListsRead;
  box->removeAllItems();
  box->addItemsWithObjectValues(names ? std::move(*names) : std::vector<std::string>());
  // A list read after the version was taken holds at least what the version
  // stands for: while the store's version stays equal to it, nothing was
  // written since, and the list is the one a fresh read would give. It is
  // kept only when the version still holds after the read: a save's push
  // into the context (from its own queue) or a write meanwhile may have
  // shown in it.
  if (version && names && LQDataCloudController::sharedManager().managedObjectContext()->contentVersion() == version)
    keptLists.insert_or_assign(box, KeptList{std::string(entityName), ownerName, type, locale, *version,
                                             box->comboCell()->sharedObjectValues()});
  else
    keptLists.erase(box);
}

// ---- Account pop-ups ----------------------------------------------------------------

void TodayViewController::populateFields() {
  PopUpButton* const popUps[] = {singleAccountPopUpButton, fromAccountPopUpButton, toAccountPopUpButton};
  // Taken before the accounts are read, as for the suggestion lists.
  auto context = LQDataCloudController::sharedManager().managedObjectContext();
  const std::optional<StoreContentVersion> version = context->contentVersion();
  const bool kept = version && keptPopUps && keptPopUps->version == *version &&
                    std::all_of(std::begin(popUps), std::end(popUps),
                                [&](const PopUpButton* popUp) { return popUp->items() == keptPopUps->items; });
  if (kept) {
    // The items a fill would make again; the selection as the fill leaves it.
    for (PopUpButton* popUp : popUps) popUp->selectItemAtIndex(keptPopUps->selected);
  } else {
    fillAccountPopUps(*context, version);
  }

  // The caches are read as they are: an empty one leaves the first item selected.
  if (_sourceAccountObject) {
    const std::string name = _sourceAccountObject->stringValueForKey(A::name).value_or("");
    fromAccountPopUpButton->selectItemWithTitle(name);
    singleAccountPopUpButton->selectItemWithTitle(name);
  }
  if (_destinationAccountObject) {
    toAccountPopUpButton->selectItemWithTitle(_destinationAccountObject->stringValueForKey(A::name).value_or(""));
  }
}

void TodayViewController::fillAccountPopUps(ObjectContext& context, const std::optional<StoreContentVersion>& version) {
  PopUpButton* const popUps[] = {singleAccountPopUpButton, fromAccountPopUpButton, toAccountPopUpButton};
  for (PopUpButton* popUp : popUps) popUp->removeAllItems();
  ++accountPopUpsFilled;

  const Color titleColor = Color::blackColor();
  const Font titleFont = Font::systemFontOfSize(Font::systemFontSize());
  std::optional<std::vector<std::string>> names = readNamesForEntity(E::Account, std::string(LQAllOwnersName));
  for (const std::string& name : names ? *names : std::vector<std::string>()) {
    for (PopUpButton* popUp : popUps) {
      popUp->addItemWithTitle(name);
      // The item just added: a repeated title replaced the earlier one, so look it up by title.
      popUp->setAttributedTitle_forItemAtIndex(AttributedString{name, titleColor, titleFont},
                                               popUp->indexOfItemWithTitle(name));
    }
  }

  // Each open menu says whose account it is and in which currency; the titles stay the names.
  auto details = FetchRequest::fetchRequestWithEntityName(E::Account);
  details.resultType = FetchResultType::Dictionaries;
  details.propertiesToFetch = {A::name, A::ownerName, std::string(A::currency) + "." + A::code};
  const FetchResult detailRows = context.executeFetchRequest(details);
  for (const auto& row : detailRows.rows) {
    const std::string* name = nameIn(row, A::name);
    if (name == nullptr) continue;
    std::string detail;
    for (const std::string* part : {nameIn(row, std::string(A::currency) + "." + A::code), nameIn(row, A::ownerName)}) {
      if (part == nullptr) continue;
      if (!detail.empty()) detail += " \u00b7 ";
      detail += *part;
    }
    for (PopUpButton* popUp : popUps) popUp->setDetail_forItemAtIndex(detail, popUp->indexOfItemWithTitle(*name));
  }

  // Kept only when both reads answered, and the version still holds after them
  // (as for the lists): a failed read is tried again at the next fill.
  if (version && names && detailRows.succeeded && context.contentVersion() == version)
    keptPopUps =
        KeptPopUps{*version, singleAccountPopUpButton->items(), singleAccountPopUpButton->indexOfSelectedItem()};
  else
    keptPopUps.reset();
}

}  // namespace lq
