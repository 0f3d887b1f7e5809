// Implements the shared store's data model description.
#include "corekit/LQStoreSchema.h"

#include "corekit/LQCoreKit.h"

namespace lq {

namespace {

AttributeDescription text(const char* name) { return {name, AttributeType::String, {}}; }
AttributeDescription integer(const char* name, std::int64_t defaultValue) {
  return {name, AttributeType::Integer, RecordValue(defaultValue)};
}
AttributeDescription flag(const char* name) { return {name, AttributeType::Boolean, RecordValue(false)}; }
AttributeDescription decimal(const char* name) { return {name, AttributeType::Decimal, {}}; }
AttributeDescription date(const char* name) { return {name, AttributeType::Date, {}}; }
RelationshipDescription toOne(const char* name, const char* destination, DeleteRule rule = DeleteRule::Nullify) {
  return {name, destination, false, {}, rule, {}};
}
RelationshipDescription toMany(const char* name, const char* destination, const char* inverse,
                               const char* countColumn = "") {
  return {name, destination, true, inverse, DeleteRule::Nullify, countColumn};
}

// The number of transactions using a description, kept by the file's triggers.
constexpr char kDescriptionUseCount[] = "transaction_count";

Schema makeSchema() {
  namespace A = LQAttribute;
  namespace E = LQEntity;
  Schema schema;
  schema.version = 1;
  schema.entities = {
      {E::Currency, {text(A::code), decimal(A::rate)}, {}},
      {E::Account, {text(A::name), text(A::ownerName), integer(A::sort_id, 0)}, {toOne(A::currency, E::Currency)}},
      {E::Category, {text(A::name), integer(A::type, 0), text(A::ownerName)}, {toOne(A::parent, E::Category)}},
      {E::Description,
       {text(A::name), integer(A::type, 0), text(A::ownerName)},
       // The form lists only the descriptions some transaction uses: the count,
       // kept by the file's triggers, answers that without reading the
       // transactions' index, so opening the form does not grow with them.
       {toMany(A::transactions, E::Transaction, A::description, kDescriptionUseCount)}},
      {E::Payee, {text(A::name), text(A::ownerName)}, {toOne(A::last_used_category, E::Category)}},
      {E::Tag, {text(A::name), text(A::ownerName), flag(A::is_default)}, {}},
      // A transfer is one row of type 2: `account` gives, `destination_account`
      // receives, each with its own amount. Deleting an account deletes its rows.
      {E::Transaction,
       {decimal(A::amount), decimal(A::destination_amount), date(A::date), integer(A::type, 0), flag(A::pending),
        text(A::notes)},
       {toOne(A::account, E::Account, DeleteRule::Cascade),
        toOne(A::destination_account, E::Account, DeleteRule::Cascade), toOne(A::category, E::Category),
        toOne(A::description, E::Description), toOne(A::payee, E::Payee), toOne(A::tag, E::Tag)}},
  };
  // The suggestion lists filter by owner and type; accounts list by sort_id.
  // The name ends each owner index so that finding a record by name (every
  // save looks up its description, payee and tag, and the form its category)
  // costs a seek, not a walk over all of the owner's records.
  schema.indexes = {
      {"Account_sort_id", E::Account, {A::sort_id}},
      {"Transaction_category_owner_type_name", E::Category, {A::ownerName, A::type, A::name}},
      {"Transaction_description_owner_type_name", E::Description, {A::ownerName, A::type, A::name}},
      // The form's list of used descriptions is read from this index alone.
      {"Transaction_description_owner_type_used",
       E::Description,
       {A::ownerName, A::type, kDescriptionUseCount, A::name}},
      {"Transaction_payee_owner_name", E::Payee, {A::ownerName, A::name}},
      {"Transaction_tag_owner_name", E::Tag, {A::ownerName, A::name}},
  };
  return schema;
}

}  // namespace

const Schema& LQStoreSchema() {
  static const Schema schema = makeSchema();
  return schema;
}

}  // namespace lq
