// The store file: where it lives, its rights, several writers at once, a writer killed
// half-way, and files that cannot serve as a store.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

#include "platform/registry/registry.h"
#include "store_support.h"

using namespace registry;
using regtest::DamageStore;
using regtest::InChild;
using regtest::MakeDatabase;
using regtest::PragmaOf;
using regtest::TestFolder;

namespace {

// Points VZ_REGISTRY at a named file in the test folder, for this process and the children it
// forks later.
std::string UseStore(const std::string& name) {
    std::string path = TestFolder() + "/" + name;
    setenv("VZ_REGISTRY", path.c_str(), 1);
    return path;
}

// A missing file gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts values by enumerating indexes from 0 until EnumValue stops succeeding. A failed open is
// answered as the negated status.
int32_t CountValues(HKEY hive, const std::string& path) {
    Key k;
    if (Status s = OpenKey(hive, path, KEY_READ, k.out()))
        return -s;
    std::string name;
    int32_t n = 0;
    while (EnumValue(k.get(), static_cast<uint32_t>(n), &name, nullptr, nullptr) == kSuccess)
        ++n;
    return n;
}

TEST(RegistryStoreFile, PathAndRights) {
    struct Case {
        const char* vzRegistry;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const std::string f = TestFolder();
    // VZ_REGISTRY wins when set and non-empty, and a trailing slash on XDG_DATA_HOME is not
    // doubled. An empty VZ_REGISTRY or a relative XDG_DATA_HOME falls back to HOME's .local/share.
    const Case cases[] = {
        {"/x/y.db", "/data", "/home/u", "/x/y.db"},
        {nullptr, "/data/", "/home/u", "/data/vantora/registry.db"},
        {"", "relative", "/home/u", "/home/u/.local/share/vantora/registry.db"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/vantora/registry.db"},
    };
    for (const Case& c : cases) {
        // Each case runs in a child, so its setenv and unsetenv calls never reach later tests.
        auto got = InChild([&] {
            auto set = [](const char* var, const char* v) {
                v ? setenv(var, v, 1) : unsetenv(var);
            };
            set("VZ_REGISTRY", c.vzRegistry);
            set("XDG_DATA_HOME", c.xdg);
            set("HOME", c.home);
            // The match is sent as 1 or 0, so the parent compares a single number.
            return std::vector<int32_t>{StorePath() == c.expected};
        });
        EXPECT_EQ(got, std::vector<int32_t>{1}) << c.expected;
    }

    // A new store (and its folders) are made for the user alone, whatever the umask.
    for (mode_t mask : {mode_t(0), mode_t(0277)}) {
        // A separate folder per mask makes each round create the store afresh. The mask is printed
        // in decimal, so 0277 gives "xdg191".
        const std::string xdg = f + "/xdg" + std::to_string(mask);
        auto got = InChild([&] {
            umask(mask);
            unsetenv("VZ_REGISTRY");
            setenv("XDG_DATA_HOME", xdg.c_str(), 1);
            Key k;
            Status s = CreateKey(HKEY_CURRENT_USER, "Software\\Mode", KEY_ALL_ACCESS, k.out());
            return std::vector<int32_t>{s};
        });
        ASSERT_EQ(got, std::vector<int32_t>{kSuccess}) << "umask " << mask;
        struct stat st {};
        ASSERT_EQ(stat((xdg + "/vantora/registry.db").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "umask " << mask;
        ASSERT_EQ(stat((xdg + "/vantora").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "umask " << mask;
        // A WAL file need not exist, but if it does it must grant nothing to group or others.
        if (stat((xdg + "/vantora/registry.db-wal").c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 0077, 0u) << "umask " << mask;
        }
    }
}

TEST(RegistryStoreConcurrency, FourWritersAtOnceLoseNothing) {
    // The parent opens the store first, so the writers also start from an inherited connection.
    Key k;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Software\\Concurrent", KEY_ALL_ACCESS, k.out()),
              kSuccess);
    // 4 writers each writing 500 values means 2000 distinct values are expected.
    constexpr int kWriters = 4, kEach = 500;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char c;
            // read returns 0 only at EOF, which comes once every copy of the write end is closed,
            // and the last copy is the parent's. Any byte or error makes the writer exit with 3.
            if (read(go[0], &c, 1) != 0)
                _exit(3);  // all start when the pipe closes
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                Key key;
                Status s = OpenKey(HKEY_CURRENT_USER, "Software\\Concurrent", KEY_WRITE, key.out());
                if (s == kSuccess)
                    s = WriteString(key.get(), "w" + std::to_string(w) + "_" + std::to_string(i),
                                    std::to_string(i));
                if (s != kSuccess)
                    ++failures;
            }
            // _exit keeps the writer from running the test framework's or static teardown.
            _exit(failures == 0 ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    // Closing the parent's ends releases all the writers at the same moment.
    close(go[0]);
    close(go[1]);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed";
    }
    EXPECT_EQ(CountValues(HKEY_CURRENT_USER, "Software\\Concurrent"), kWriters * kEach);
    std::string v;
    // Spot-checks the last value of the last writer through the key opened before the fork.
    EXPECT_EQ(ReadString(k.get(), "w3_499", &v), kSuccess);
    EXPECT_EQ(v, "499");
}

TEST(RegistryStoreConcurrency, WriterKilledHalfwayLeavesWhatItCommitted) {
    // A store of its own keeps the killed writer's leftovers away from the other tests.
    const std::string path = UseStore("killed.db");
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(progress[0]);
        Key k;
        // A nonzero Status means failure here and throughout.
        if (CreateKey(HKEY_CURRENT_USER, "Software\\Killed", KEY_ALL_ACCESS, k.out()))
            _exit(1);
        // The loop has no end of its own and stops only by the kill or by a failure.
        for (int32_t i = 0;; ++i) {
            // A large value makes the kill likely to land inside a transaction.
            if (WriteString(k.get(), "v" + std::to_string(i), std::string(2000, 'a' + i % 26)))
                _exit(1);
            // An index is reported only after WriteString returned, so every reported value was
            // already committed.
            if (write(progress[1], &i, sizeof i) != sizeof i)
                _exit(1);
        }
    }
    ASSERT_GT(pid, 0);
    close(progress[1]);
    int32_t last = -1, i;
    // Reads until index 300 is reported. An EOF from a writer that stopped ends the loop early,
    // and the asserts below catch it.
    while (last < 300 && read(progress[0], &i, sizeof i) == sizeof i)
        last = i;
    // SIGKILL gives the writer no chance to finish a transaction or clean up.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(progress[0]);
    // A normal exit means a write or report failed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
    ASSERT_GE(last, 300);

    // A fresh child reopens the store, inheriting VZ_REGISTRY from UseStore.
    auto got = InChild([&] {
        std::vector<int32_t> r;
        Key k;
        r.push_back(OpenKey(HKEY_CURRENT_USER, "Software\\Killed", KEY_READ, k.out()));
        int32_t missing = 0;
        // Every reported index must read back its exact value, while values after `last` may or
        // may not exist. For example, j = 27 expects 2000 'b's.
        for (int32_t j = 0; j <= last; ++j) {
            std::string v;
            if (ReadString(k.get(), "v" + std::to_string(j), &v) ||
                v != std::string(2000, 'a' + j % 26))
                ++missing;
        }
        r.push_back(missing);
        // The store takes new writes.
        r.push_back(WriteString(HKEY_CURRENT_USER, "after", "x"));
        return r;
    });
    EXPECT_EQ(got, (std::vector<int32_t>{kSuccess, 0, kSuccess}));

    sqlite3* db = nullptr;
    // Opened directly with SQLite to check that integrity_check gives the single row "ok".
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Every operation on `store` (in a child, as an unprivileged user when running as root unless
// `asRoot`).
std::vector<int32_t> StatusesOn(const std::string& store, bool asRoot = false) {
    return InChild([&] {
        setenv("VZ_REGISTRY", store.c_str(), 1);
        // A failed DropRoot gives an empty vector, which callers tell apart from any six statuses.
        if (!asRoot && !regtest::DropRoot())
            return std::vector<int32_t>{};
        Key k;
        uint32_t type;
        std::vector<uint8_t> data;
        std::string name;
        return std::vector<int32_t>{
            OpenKey(HKEY_CURRENT_USER, "Software", KEY_READ, k.out()),
            CreateKey(HKEY_CURRENT_USER, "Software\\New", KEY_ALL_ACCESS, k.out()),
            QueryValue(HKEY_CURRENT_USER, "v", &type, &data),
            WriteString(HKEY_CURRENT_USER, "v", "x"),
            EnumKey(HKEY_CLASSES_ROOT, 0, &name),
            DeleteTree(HKEY_CURRENT_USER, "Software"),
        };
    });
}

TEST(RegistryStoreFaults, FilesThatAreNoStoreAreReportedAndLeftAlone) {
    struct Case {
        const char* what;
        const char* sql;  // null: the file holds 5000 bytes of text
    };
    // The cases are a text file, a foreign SQLite schema, foreign tables with matching names, a
    // foreign application_id, and the store's own application_id (as the mark test below checks)
    // with another user_version.
    const Case cases[] = {
        {"no database at all", nullptr},
        {"another program's database",
         "CREATE TABLE notes(id INTEGER, text TEXT);"
         "INSERT INTO notes VALUES(1, 'mine');"},
        {"another program's tables named as ours",
         "CREATE TABLE keys(a); CREATE TABLE vals(b); PRAGMA user_version = 1;"},
        {"another program's mark", "PRAGMA application_id = 1234; PRAGMA user_version = 1;"},
        {"another version of ours", "PRAGMA application_id = 1448759879; PRAGMA user_version = 2;"},
    };
    // Opens the folder so that the unprivileged user of StatusesOn can reach the files.
    ASSERT_EQ(chmod(TestFolder().c_str(), 0755), 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TestFolder() + "/notastore" + std::to_string(++n) + ".db";
        if (c.sql)
            ASSERT_TRUE(MakeDatabase(path, c.sql));
        else
            std::ofstream(path) << std::string(5000, 'x');
        // At 0666 the dropped user could write, so unchanged bytes show the store chose not to.
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        const std::string before = Slurp(path);
        // All six operations must report kRegistryCorrupt.
        EXPECT_EQ(StatusesOn(path), std::vector<int32_t>(6, kRegistryCorrupt));
        EXPECT_EQ(Slurp(path), before);
    }
}

TEST(RegistryStoreFaults, AStoreMadeBeforeTheMarkKeepsItsKeysAndGetsTheMark) {
    const std::string path = TestFolder() + "/unmarked.db";
    ASSERT_EQ(InChild([&] {
                  setenv("VZ_REGISTRY", path.c_str(), 1);
                  return std::vector<int32_t>{WriteString(HKEY_CURRENT_USER, "old", "kept")};
              }),
              std::vector<int32_t>{kSuccess});
    EXPECT_EQ(PragmaOf(path, "application_id"), 1448759879);
    // Clearing application_id to 0 with plain SQLite gives a store without the mark.
    ASSERT_TRUE(MakeDatabase(path, "PRAGMA application_id = 0;"));
    auto got = InChild([&] {
        setenv("VZ_REGISTRY", path.c_str(), 1);
        std::string value;
        Status s = ReadString(HKEY_CURRENT_USER, "old", &value);
        // The old value must survive, and the application_id checked below must be stamped again.
        return std::vector<int32_t>{s, value == "kept"};
    });
    EXPECT_EQ(got, (std::vector<int32_t>{kSuccess, 1}));
    EXPECT_EQ(PragmaOf(path, "application_id"), 1448759879);
}

TEST(RegistryStoreFaults, AStoreDamagedInTheMiddleIsReportedAsDamaged) {
    const std::string path = TestFolder() + "/damaged.db";
    ASSERT_EQ(InChild([&] {
                  setenv("VZ_REGISTRY", path.c_str(), 1);
                  Key k;
                  Status s = CreateKey(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS, k.out());
                  // 300 values of 100 bytes aim to grow the file past the three pages that
                  // DamageStore needs.
                  for (int i = 0; s == kSuccess && i < 300; ++i)
                      s = WriteString(k.get(), "value" + std::to_string(i), std::string(100, 'v'));
                  return std::vector<int32_t>{s};
              }),
              std::vector<int32_t>{kSuccess});
    ASSERT_TRUE(DamageStore(path));
    // The owner reads it: a store in WAL mode needs its folder to be writable.
    EXPECT_EQ(StatusesOn(path, true), std::vector<int32_t>(6, kBadDb));
}

TEST(RegistryStoreFaults, FileWithoutReadRightsIsAccessDenied) {
    const std::string path = TestFolder() + "/unreadable.db";
    ASSERT_EQ(InChild([&] {
                  setenv("VZ_REGISTRY", path.c_str(), 1);
                  return std::vector<int32_t>{WriteString(HKEY_CURRENT_USER, "v", "x")};
              }),
              std::vector<int32_t>{kSuccess});
    ASSERT_EQ(chmod(TestFolder().c_str(), 0755), 0);
    // Mode 0 denies reading to the unprivileged user, and to the owner too when not running as
    // root.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    auto got = StatusesOn(path);
    // An empty answer under root means DropRoot failed, so the test is skipped rather than failed.
    if (got.empty() && geteuid() == 0)
        GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(got, std::vector<int32_t>(6, kAccessDenied));
}

TEST(RegistryStoreFaults, ReadOnlyFileServesReadsAndRefusesWrites) {
    // A store of the unprivileged user's own that they may only read.
    const std::string folder = TestFolder() + "/ro";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(TestFolder().c_str(), 0755), 0);
    if (geteuid() == 0) {
        // Under root, the folder is handed to the unprivileged user so that the store is theirs.
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }
    const std::string path = folder + "/registry.db";
    auto got = InChild([&] {
        setenv("VZ_REGISTRY", path.c_str(), 1);
        if (!regtest::DropRoot())
            return std::vector<int32_t>{};
        // The store is created in a grandchild that already runs as the dropped user, so the child
        // itself opens it fresh.
        auto made = InChild([] {
            Key k;
            Status s = CreateKey(HKEY_CURRENT_USER, "Software\\RO", KEY_ALL_ACCESS, k.out());
            if (s == kSuccess)
                s = WriteString(k.get(), "v", "kept");
            return std::vector<int32_t>{s};
        });
        // A -1 marks a setup failure, kept apart from the empty answer of a failed DropRoot.
        if (made != std::vector<int32_t>{kSuccess} || chmod(path.c_str(), 0400) != 0)
            return std::vector<int32_t>{-1};
        Key k;
        std::string v;
        std::vector<int32_t> r;
        r.push_back(OpenKey(HKEY_CURRENT_USER, "Software\\RO", KEY_READ, k.out()));
        r.push_back(ReadString(k.get(), "v", &v));
        r.push_back(v == "kept");
        Key w;
        r.push_back(OpenKey(HKEY_CURRENT_USER, "Software\\RO", KEY_WRITE, w.out()));
        // CreateKey on an existing key with KEY_READ only opens it and succeeds, while creating a
        // new key below must be denied.
        r.push_back(CreateKey(HKEY_CURRENT_USER, "Software\\RO", KEY_READ, w.out()));
        r.push_back(CreateKey(HKEY_CURRENT_USER, "Software\\Other", KEY_READ, w.out()));
        r.push_back(WriteString(HKEY_CURRENT_USER, "v", "x"));
        r.push_back(DeleteTree(HKEY_CURRENT_USER, "Software\\RO"));
        return r;
    });
    if (got.empty() && geteuid() == 0)
        GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(got, (std::vector<int32_t>{kSuccess, kSuccess, 1, kAccessDenied, kSuccess,
                                         kAccessDenied, kAccessDenied, kAccessDenied}));
}

}  // namespace
