// Symbol tables for the extended-data tests: an application-id table (APP_A, APP_B, APP_C) and a layer
// table (0, WALLS, DOORS) added to the database with their ids.
#pragma once

#include <vector>

#include "database/core/api_object.h"
#include "foundation/object_id.h"

namespace drafter {
namespace ext_data_test_tables {

void MakeTables(ApiDatabase* database, std::vector<ObjectId>* apps, std::vector<ObjectId>* layers);
// The application's legacy table index (-1 when it has none).
int AppIndexOf(ObjectId id);

}  // namespace ext_data_test_tables
}  // namespace drafter
