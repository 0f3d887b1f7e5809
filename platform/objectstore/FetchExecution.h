// Internal to platform/objectstore: runs fetch requests against the file and merges
// a context's unsaved changes over the rows found.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/objectstore/FetchRequest.h"

namespace lq {

class ObjectContext;

namespace detail {

class FetchEngine {
 public:
  static FetchResult execute(ObjectContext& context, const FetchRequest& request);
  // A dictionary request's rows, one at a time (ObjectContext::executeFetchRequest).
  static bool visit(ObjectContext& context, const FetchRequest& request, const FetchRowVisitor& visitor);
  // Records of a to-many as the context sees them; 0 for an unknown key.
  static std::size_t countRelated(ObjectContext& context, const ObjectID& id, std::string_view toManyKey);
};

}  // namespace detail
}  // namespace lq
