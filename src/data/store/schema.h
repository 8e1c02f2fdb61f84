#pragma once

namespace qm::data::store {

namespace sql {
class Database;
}

// The schema version this code writes.
int latestSchemaVersion();

// Throws NewerStoreError when the file is newer than this code. Call before anything writes to it.
void refuseNewer(sql::Database &db);

// Brings the store up to latestSchemaVersion(), one transaction per step. Throws NewerStoreError when the file
// is newer than this code (and leaves it as it is).
void migrate(sql::Database &db);

}  // namespace qm::data::store
