#include "app/db/transaction.h"

#include <utility>

namespace qv::db {

std::expected<Transaction, DbError> Transaction::begin(Database& db) {
    return begin_with(db, "BEGIN DEFERRED");
}

std::expected<Transaction, DbError> Transaction::begin_immediate(Database& db) {
    return begin_with(db, "BEGIN IMMEDIATE");
}

std::expected<Transaction, DbError> Transaction::begin_with(Database& db, const char* statement) {
    if (auto begun = db.execute_batch(statement); !begun) {
        return std::unexpected(std::move(begun.error()));
    }
    return Transaction(db);
}

Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Transaction::~Transaction() { rollback(); }

std::expected<void, DbError> Transaction::commit() {
    // Committing twice, or after a failed commit, must not look like success.
    if (db_ == nullptr) {
        return std::unexpected(DbError::sqlite(1, "cannot commit - no transaction is active"));
    }
    auto committed = db_->execute_batch("COMMIT");
    if (!committed) {
        rollback();
        return committed;
    }
    db_ = nullptr;
    return {};
}

void Transaction::rollback() {
    if (db_ == nullptr) return;
    // SQLite may already have rolled back by itself after some errors; then there is nothing left.
    if (db_->in_transaction()) (void)db_->execute_batch("ROLLBACK");
    db_ = nullptr;
}

}  // namespace qv::db
