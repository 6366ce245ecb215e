// The process's one connection to the registry store, its cached statements and transactions.
// Internal to the registry library; every function here expects the store lock to be held.
#pragma once

#include <sqlite3.h>

#include <sys/types.h>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/registry/registry.h"

namespace registry::detail {

// The statements the operations run, prepared once per connection.
enum StatementId {
    kFindChild,         // (parent, name_fold) -> id
    kInsertKey,         // (parent, name, name_fold)
    kKeyExists,         // (id) -> 1
    kGetValue,          // (key, name_fold) -> type, data
    kSetValue,          // (key, name, name_fold, type, data)
    kDeleteValue,       // (key, name_fold)
    kEnumKey,           // (parent, index) -> name
    kEnumKeyMerged,     // (first parent, second parent, index) -> name
    kEnumValue,         // (key, index) -> name, type, data
    kEnumValueMerged,   // (first key, second key, index) -> name, type, data
    kDeleteTreeValues,  // (id)
    kDeleteTreeKeys,    // (id)
    kBegin,
    kBeginImmediate,
    kCommit,
    kRollback,
    kStatementCount
};

// The lock every operation holds while it uses the store and the handle table.
std::mutex& StoreLock();

// Makes sure the connection is open (opening it on first use, and again in a child process
// after fork). Answers kSuccess or why the store cannot be used.
Status OpenStore();
// True when the store file could only be opened for reading.
bool StoreReadOnly();

// A cached statement, reset and cleared on every way out.
class Statement {
  public:
    explicit Statement(StatementId id);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Status status() const { return status_; }  // a failure to prepare
    void Bind(int index, int64_t value);
    void Bind(int index, const std::string& text);
    void BindBlob(int index, const uint8_t* data, size_t size);
    // Steps once: SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    int64_t Int(int column) const;
    std::string Text(int column) const;
    const uint8_t* Blob(int column) const;
    size_t BlobSize(int column) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
    Status status_ = kSuccess;
};

// The status for an SQLite result code.
Status FromSqlite(int rc);
// Changes made by the last statement; the row id of the last insertion.
int64_t Changes();
int64_t LastInsertId();

// One reading transaction, so that the statements of one operation see one state of the store
// and take the file's locks once (the locks, not the statements, are what a read costs).
class ReadTransaction {
  public:
    ReadTransaction();
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    Status status() const { return status_; }

  private:
    Status status_;
    bool open_ = false;
};

// One writing transaction (BEGIN IMMEDIATE); rolled back unless committed.
class WriteTransaction {
  public:
    WriteTransaction();
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    Status status() const { return status_; }
    Status Commit();

  private:
    Status status_;
    bool open_ = false;
};

}  // namespace registry::detail
