#pragma once
// A transaction on a Database: "BEGIN DEFERRED" (or "BEGIN IMMEDIATE") when made, "COMMIT" on
// commit(). Unless commit() succeeded, it is rolled back ("ROLLBACK", whose own outcome is ignored)
// when commit() fails or when the Transaction goes out of scope, so nothing of a failed change
// remains. The Database must outlive it.
#include <expected>

#include "app/db/database.h"

namespace qv::db {

class Transaction {
  public:
    static std::expected<Transaction, DbError> begin(Database& db);

    // Takes the write lock before anything is read (waiting out the busy time-out), for a command
    // that reads rows and writes what it computed from them: a deferred transaction would read
    // first, and a second process could change those rows before this one gets the lock.
    static std::expected<Transaction, DbError> begin_immediate(Database& db);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // "COMMIT"; on failure the transaction is rolled back before the error is returned. Call once.
    std::expected<void, DbError> commit();

  private:
    explicit Transaction(Database& db) : db_(&db) {}
    static std::expected<Transaction, DbError> begin_with(Database& db, const char* statement);
    void rollback();

    Database* db_;  // null once committed or rolled back
};

}  // namespace qv::db
