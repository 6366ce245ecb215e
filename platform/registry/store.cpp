#include "platform/registry/store.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace registry {
namespace detail {
namespace {

constexpr int kBusyTimeoutMs = 10000;
// Our stores carry this mark in SQLite's application id ("VZRG") and the version of their
// tables in the user version, so that another program's database is never taken for one.
constexpr int kApplicationId = 0x565A5247;
constexpr int kSchemaVersion = 1;

const char* const kSql[kStatementCount] = {
    /* kFindChild */ "SELECT id FROM keys WHERE parent = ?1 AND name_fold = ?2",
    /* kInsertKey */ "INSERT INTO keys(parent, name, name_fold) VALUES(?1, ?2, ?3)",
    /* kKeyExists */ "SELECT 1 FROM keys WHERE id = ?1",
    /* kGetValue */ "SELECT type, data FROM vals WHERE key = ?1 AND name_fold = ?2",
    /* kSetValue */
    "INSERT INTO vals(key, name, name_fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, name_fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    /* kDeleteValue */ "DELETE FROM vals WHERE key = ?1 AND name_fold = ?2",
    /* kEnumKey */
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY name_fold LIMIT 1 OFFSET ?2",
    // The first parent's spelling of a name wins (a bare column beside MAX() comes from the
    // row holding the maximum).
    /* kEnumKeyMerged */
    "SELECT name, MAX(parent = ?1) FROM keys WHERE parent IN (?1, ?2) GROUP BY name_fold "
    "ORDER BY name_fold LIMIT 1 OFFSET ?3",
    /* kEnumValue */
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY name_fold LIMIT 1 OFFSET ?2",
    /* kEnumValueMerged */
    "SELECT name, type, data, MAX(key = ?1) FROM vals WHERE key IN (?1, ?2) GROUP BY name_fold "
    "ORDER BY name_fold LIMIT 1 OFFSET ?3",
    /* kDeleteTreeValues */
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = "
    "t.id) DELETE FROM vals WHERE key IN t",
    /* kDeleteTreeKeys */
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = "
    "t.id) DELETE FROM keys WHERE id IN t",
    /* kBegin */ "BEGIN",
    /* kBeginImmediate */ "BEGIN IMMEDIATE",
    /* kCommit */ "COMMIT",
    /* kRollback */ "ROLLBACK",
};

// The hives are the two root rows (ids 1 and 2, parent 0). Ids are never reused
// (AUTOINCREMENT), so a handle to a deleted key can never reach a newer key.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  name_fold TEXT NOT NULL,"
    "  UNIQUE(parent, name_fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  name_fold TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, name_fold)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO keys(id, parent, name, name_fold) VALUES"
    "  (1, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
    "  (2, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');"
    "PRAGMA user_version = 1;"
    "PRAGMA application_id = 1448759879;";
static_assert(kApplicationId == 1448759879 && kSchemaVersion == 1, "the schema sets both marks");

struct Connection {
    sqlite3* db = nullptr;
    bool readOnly = false;
    std::array<sqlite3_stmt*, kStatementCount> statements{};
};

Connection g_connection;
// Set in a child process by fork: the connection it inherited belongs to its parent.
bool g_forked = false;

Status FromErrno(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
        case EROFS:
            return kAccessDenied;
        case ENOENT:
        case ENOTDIR:
            return kPathNotFound;
        case ENOMEM:
            return kNotEnoughMemory;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        default:
            return kRegistryIOFailed;
    }
}

// Creates the folders above the store (mode 0700) as far as they are missing.
Status MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) == 0) {
            // The user must be able to work in a new folder whatever the umask took away.
            if (chmod(dir.c_str(), 0700) != 0)
                return FromErrno(errno);
        } else if (errno != EEXIST) {
            int err = errno;
            struct stat st;
            if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return FromErrno(err);
        }
    }
    return kSuccess;
}

// Creates an empty store file readable and writable by the user only, whatever the umask.
Status CreateFile(const std::string& path) {
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? kSuccess : FromErrno(errno);
    Status s = fchmod(fd, 0600) == 0 ? kSuccess : FromErrno(errno);
    close(fd);
    return s;
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Runs a statement that may meet another process's lock outside the busy handler's reach
// (changing the journal mode), retrying until the busy time-out has passed.
int ExecRetrying(sqlite3* db, const char* sql) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        int rc = Exec(db, sql);
        if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED)
            return rc;
        if (std::chrono::steady_clock::now() > until)
            return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int QueryInt(sqlite3* db, const char* sql, int* value) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            *value = sqlite3_column_int(st, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return rc;
}

// What a database file holds, read before anything is written to it.
enum class Contents { Ours, Empty, Foreign };

int Inspect(sqlite3* db, Contents* contents) {
    int appId = 0, version = 0, objects = 0, ourColumns = 0;
    int rc = QueryInt(db, "PRAGMA application_id", &appId);
    if (rc == SQLITE_OK)
        rc = QueryInt(db, "PRAGMA user_version", &version);
    if (rc == SQLITE_OK)
        rc = QueryInt(db, "SELECT count(*) FROM sqlite_master", &objects);
    if (rc == SQLITE_OK)
        rc = QueryInt(db,
                      "SELECT (SELECT count(*) FROM pragma_table_info('keys') WHERE name IN "
                      "('id', 'parent', 'name', 'name_fold')) + (SELECT count(*) FROM "
                      "pragma_table_info('vals') WHERE name IN ('key', 'name', 'name_fold', "
                      "'type', 'data'))",
                      &ourColumns);
    if (rc != SQLITE_OK)
        return rc;
    const bool ourTables = ourColumns == 9;
    if (appId == kApplicationId && version == kSchemaVersion)
        *contents = Contents::Ours;
    else if (appId == 0 && version == 0 && objects == 0)
        *contents = Contents::Empty;
    // A store made before stores were marked: our version and our tables' columns, no mark.
    else if (appId == 0 && version == kSchemaVersion && ourTables)
        *contents = Contents::Ours;
    else
        *contents = Contents::Foreign;
    return SQLITE_OK;
}

Status Setup(sqlite3* db, bool readOnly) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Nothing is written, not even the journal mode, before the file is known to be ours.
    Contents contents;
    int rc = Inspect(db, &contents);
    if (rc != SQLITE_OK)
        return FromSqlite(rc);
    if (contents == Contents::Foreign)
        return kRegistryCorrupt;  // not our store
    if (readOnly)
        return contents == Contents::Ours ? kSuccess : kAccessDenied;
    rc = ExecRetrying(db, "PRAGMA journal_mode = WAL");
    if (rc != SQLITE_OK)
        return FromSqlite(rc);
    // In WAL mode NORMAL loses no committed transaction when a process dies; only a power cut
    // may take the last ones back.
    rc = Exec(db, "PRAGMA synchronous = NORMAL");
    if (rc != SQLITE_OK)
        return FromSqlite(rc);
    // An empty file gets the tables and the marks; so does an unmarked store of ours (the
    // statements change nothing else in it). Another process may have done it meanwhile, so
    // the file is looked at again under the write lock.
    if (contents == Contents::Empty || contents == Contents::Ours) {
        int appId = 0;
        rc = QueryInt(db, "PRAGMA application_id", &appId);
        if (rc != SQLITE_OK)
            return FromSqlite(rc);
        if (appId == kApplicationId)
            return kSuccess;
        rc = Exec(db, "BEGIN IMMEDIATE");
        if (rc == SQLITE_OK)
            rc = Inspect(db, &contents);
        if (rc == SQLITE_OK && contents == Contents::Foreign) {
            Exec(db, "ROLLBACK");
            return kRegistryCorrupt;
        }
        if (rc == SQLITE_OK)
            rc = Exec(db, kSchema);
        if (rc == SQLITE_OK)
            rc = Exec(db, "COMMIT");
        if (rc != SQLITE_OK) {
            Exec(db, "ROLLBACK");
            return FromSqlite(rc);
        }
    }
    return kSuccess;
}

}  // namespace

std::mutex& StoreLock() {
    static std::mutex lock;
    return lock;
}

Status FromSqlite(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return kSuccess;
        case SQLITE_NOMEM:
            return kNotEnoughMemory;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            return kAccessDenied;
        case SQLITE_NOTADB:
            return kRegistryCorrupt;
        case SQLITE_CORRUPT:
            return kBadDb;
        default:
            return kRegistryIOFailed;
    }
}

Status OpenStore() {
    Connection& c = g_connection;
    if (c.db) {
        if (!g_forked)
            return kSuccess;
        // A child after fork must not use its parent's connection: it is left alone (not
        // closed, which would disturb the parent's locks) and a new one is opened.
        c = Connection{};
    }
    g_forked = false;
    // A fork waits for the operation under way, so that the child's copy of the lock is free.
    static const bool watching =
        pthread_atfork([] { StoreLock().lock(); }, [] { StoreLock().unlock(); },
                       [] {
                           g_forked = true;
                           StoreLock().unlock();
                       }) == 0;
    if (!watching)
        return kNotEnoughMemory;
    std::string path = StorePath();
    if (path.empty())
        return kPathNotFound;
    if (Status s = MakeFolders(path))
        return s;
    if (Status s = CreateFile(path))
        return s;
    if (access(path.c_str(), R_OK) != 0)
        return FromErrno(errno);

    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        int err = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close(db);
        return (rc & 0xFF) == SQLITE_CANTOPEN && err ? FromErrno(err) : FromSqlite(rc);
    }
    bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    if (Status s = Setup(db, readOnly)) {
        sqlite3_close(db);
        return s;
    }
    c.db = db;
    c.readOnly = readOnly;
    return kSuccess;
}

bool StoreReadOnly() {
    return g_connection.readOnly;
}

int64_t Changes() {
    return sqlite3_changes(g_connection.db);
}
int64_t LastInsertId() {
    return sqlite3_last_insert_rowid(g_connection.db);
}

Statement::Statement(StatementId id) {
    sqlite3_stmt*& cached = g_connection.statements[id];
    if (!cached) {
        int rc = sqlite3_prepare_v3(g_connection.db, kSql[id], -1, SQLITE_PREPARE_PERSISTENT,
                                    &cached, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(cached);
            cached = nullptr;
            status_ = FromSqlite(rc);
            return;
        }
    }
    stmt_ = cached;
}

Statement::~Statement() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

void Statement::Bind(int index, int64_t value) {
    if (stmt_)
        sqlite3_bind_int64(stmt_, index, value);
}
void Statement::Bind(int index, const std::string& text) {
    if (stmt_)
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}
void Statement::BindBlob(int index, const uint8_t* data, size_t size) {
    static const uint8_t kNothing = 0;
    if (stmt_)
        sqlite3_bind_blob64(stmt_, index, data ? data : &kNothing, size, SQLITE_STATIC);
}
int Statement::Step() {
    return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE;
}
int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
std::string Statement::Text(int column) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}
const uint8_t* Statement::Blob(int column) const {
    return static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
}
size_t Statement::BlobSize(int column) const {
    return static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
}

ReadTransaction::ReadTransaction() {
    Statement begin(kBegin);
    status_ = begin.status();
    if (status_ == kSuccess)
        status_ = FromSqlite(begin.Step());
    open_ = status_ == kSuccess;
}

ReadTransaction::~ReadTransaction() {
    if (open_) {
        Statement commit(kCommit);
        if (commit.Step() != SQLITE_DONE) {
            Statement rollback(kRollback);
            rollback.Step();
        }
    }
}

WriteTransaction::WriteTransaction() {
    if (g_connection.readOnly) {
        status_ = kAccessDenied;
        return;
    }
    Statement begin(kBeginImmediate);
    status_ = begin.status();
    if (status_ == kSuccess)
        status_ = FromSqlite(begin.Step());
    open_ = status_ == kSuccess;
}

WriteTransaction::~WriteTransaction() {
    if (open_) {
        Statement rollback(kRollback);
        rollback.Step();
    }
}

Status WriteTransaction::Commit() {
    Statement commit(kCommit);
    if (commit.status())
        return commit.status();
    Status s = FromSqlite(commit.Step());
    if (s == kSuccess)
        open_ = false;
    return s;
}

}  // namespace detail

std::string StorePath() {
    if (const char* p = std::getenv("VZ_REGISTRY"); p && *p)
        return p;
    std::string data;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
        data = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || !*home)
            return {};
        data = std::string(home) + "/.local/share";
    }
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    return data + "/vantora/registry.db";
}

}  // namespace registry
