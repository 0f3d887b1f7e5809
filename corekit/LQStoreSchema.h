// The shared store's data model, as the core kit creates and reads it.
#pragma once

#include "platform/objectstore/Schema.h"

namespace lq {

// Version 1 of the model (PRAGMA user_version = 1); docs/store.md shows its SQL.
const Schema& LQStoreSchema();

}  // namespace lq
