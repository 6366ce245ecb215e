// The registry operations over the store: handles, paths, values and the merged classes view.
#include "platform/registry/registry.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

#include "platform/registry/store.h"
#include "platform/sys/sys.h"

namespace registry {
namespace {

using namespace detail;

constexpr int64_t kUserRoot = 1;     // row of HKEY_CURRENT_USER
constexpr int64_t kMachineRoot = 2;  // row of HKEY_LOCAL_MACHINE
constexpr int64_t kNone = -1;        // no row (never matches, not even the hives' parent 0)

// Rights that change the store.
constexpr uint32_t kWritingRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x10000 /* DELETE */ |
                                    0x40000 /* WRITE_DAC */ | 0x80000 /* WRITE_OWNER */;

// What a handle stands for. A key of one hive is one row. A key below HKEY_CLASSES_ROOT is
// the pair of rows of the same path below HKEY_CURRENT_USER\Software\Classes (first) and
// HKEY_LOCAL_MACHINE\Software\Classes (second), either of which may be missing.
struct Handle {
    // A key of one hive uses only `first`; `second` stays kNone.
    int64_t first = kNone;
    int64_t second = kNone;
    // True for HKEY_CLASSES_ROOT and for every key opened or created below it. With an empty
    // `path` it marks the classes root itself, which CheckAlive and WriteTarget treat apart.
    bool merged = false;
    std::vector<std::string> path;  // below Software\Classes, for merged handles
    uint32_t access = KEY_ALL_ACCESS;
};

// The keys handed out by OpenKey and CreateKey, kept until CloseKey and used only with StoreLock
// held. A stored handle keeps the rows found when it was opened.
std::unordered_map<HKEY, Handle> g_handles;
HKEY g_nextHandle = 1;

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string part = path.substr(start, end == std::string::npos ? end : end - start);
        if (!part.empty())
            parts.push_back(std::move(part));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::vector<std::string> ClassesPath(const std::vector<std::string>& below) {
    std::vector<std::string> p{"Software", "Classes"};
    p.insert(p.end(), below.begin(), below.end());
    return p;
}

// The row of `parts` below `from`, or kNone.
Status Walk(int64_t from, const std::vector<std::string>& parts, int64_t* id) {
    // Looks up each part by its folded name beneath the row reached so far, one query per part. A
    // missing part ends the walk with kNone and no error, and an empty `parts` answers `from`
    // itself.
    int64_t at = from;
    for (const auto& part : parts) {
        if (at == kNone)
            break;
        Statement st(kFindChild);
        if (st.status())
            return st.status();
        st.Bind(1, at);
        std::string fold = sys::FoldCase(part);
        st.Bind(2, fold);
        int rc = st.Step();
        if (rc == SQLITE_ROW) {
            at = st.Int(0);
        } else if (rc == SQLITE_DONE) {
            at = kNone;
        } else {
            return FromSqlite(rc);
        }
    }
    *id = at;
    return kSuccess;
}

// Finds or creates `parts` below `from`; `created` tells whether the last one is new.
Status WalkCreating(int64_t from, const std::vector<std::string>& parts, int64_t* id,
                    bool* created) {
    int64_t at = from;
    *created = false;
    // Each part is found with Walk or inserted with its own spelling and its folded name, and the
    // new row's id carries the walk on. `*created` is overwritten at each part, so only the last
    // part decides it.
    for (const auto& part : parts) {
        int64_t next = kNone;
        if (Status s = Walk(at, {part}, &next))
            return s;
        *created = next == kNone;
        if (next == kNone) {
            Statement st(kInsertKey);
            if (st.status())
                return st.status();
            st.Bind(1, at);
            st.Bind(2, part);
            std::string fold = sys::FoldCase(part);
            st.Bind(3, fold);
            int rc = st.Step();
            if (rc != SQLITE_DONE)
                return FromSqlite(rc);
            next = LastInsertId();
        }
        at = next;
    }
    *id = at;
    return kSuccess;
}

bool RowExists(int64_t id, Status* status) {
    // kNone is answered without a query and leaves `*status` as the caller set it, which is why
    // callers start it at kSuccess.
    if (id == kNone)
        return false;
    Statement st(kKeyExists);
    // Stores a failure to prepare in `*status`; the caller must test it along with the false
    // answer.
    if ((*status = st.status()))
        return false;
    st.Bind(1, id);
    int rc = st.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        *status = FromSqlite(rc);
    return rc == SQLITE_ROW;
}

// The handle behind `key`, with the rows of HKEY_CLASSES_ROOT looked up afresh.
Status Resolve(HKEY key, Handle* h) {
    switch (key) {
        case HKEY_CURRENT_USER:
            *h = Handle{};
            h->first = kUserRoot;
            return kSuccess;
        case HKEY_LOCAL_MACHINE:
            *h = Handle{};
            h->first = kMachineRoot;
            return kSuccess;
        case HKEY_CLASSES_ROOT: {
            *h = Handle{};
            // Software\Classes is looked up again on each call, so one created after an earlier
            // call is seen. Either row may come back kNone.
            h->merged = true;
            if (Status s = Walk(kUserRoot, ClassesPath({}), &h->first))
                return s;
            return Walk(kMachineRoot, ClassesPath({}), &h->second);
        }
        // A handle of OpenKey or CreateKey is copied as stored, rows and all, so a key deleted
        // after it was opened is found missing later, by CheckAlive, not here.
        default: {
            auto it = g_handles.find(key);
            if (it == g_handles.end())
                return kInvalidHandle;
            *h = it->second;
            return kSuccess;
        }
    }
}

// kKeyDeleted when none of the handle's rows is left.
Status CheckAlive(const Handle& h) {
    Status s = kSuccess;
    // Either a row was found, with `s` still kSuccess, or the lookup failed and `s` holds why.
    if (RowExists(h.first, &s) || s)
        return s;
    if (RowExists(h.second, &s) || s)
        return s;
    // The classes root stays usable with neither Software\Classes present; any other key with no
    // row left was deleted.
    return h.merged && h.path.empty() ? kSuccess : kKeyDeleted;
}

// The row that changes to a key's values go to: the per-user one of a classes key when it
// exists, else the machine one.
Status WriteTarget(const Handle& h, int64_t* id) {
    Status s = kSuccess;
    // A classes key present only below HKEY_LOCAL_MACHINE has `first` kNone, so its values are
    // written to the machine row.
    if (RowExists(h.first, &s)) {
        *id = h.first;
    } else if (s) {
        return s;
    } else if (RowExists(h.second, &s)) {
        *id = h.second;
    } else {
        // With neither row, the classes root reports that Software\Classes is missing, and any
        // other key reports that it was deleted.
        return s ? s : (h.merged && h.path.empty() ? kFileNotFound : kKeyDeleted);
    }
    return kSuccess;
}

HKEY NewHandle(Handle h) {
    // Skips kNoKey, numbers already handed out and every number from HKEY_CLASSES_ROOT up,
    // wrapping back to 1 at that bound, so a new handle never equals an open one.
    while (g_nextHandle == kNoKey || g_handles.count(g_nextHandle) ||
           g_nextHandle >= HKEY_CLASSES_ROOT)
        g_nextHandle = g_nextHandle >= HKEY_CLASSES_ROOT ? 1 : g_nextHandle + 1;
    HKEY k = g_nextHandle++;
    g_handles.emplace(k, std::move(h));
    return k;
}

// Runs an operation's body: a failure to allocate (or any other exception) becomes a status,
// so that no exception leaves the registry.
template <class F>
Status Guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kNotEnoughMemory;
    } catch (...) {
        return kRegistryIOFailed;
    }
}

// Everything an operation holds while it runs: the lock, the open store, its transaction.
struct Begin {
    // Declared first, so the store is opened under the lock. Members are destroyed in reverse
    // order, so the transactions end while the lock is still held.
    std::unique_lock<std::mutex> lock{StoreLock()};
    Status status = OpenStore();
    std::optional<ReadTransaction> read;
    std::optional<WriteTransaction> write;

    Status Read() { return read.emplace().status(); }
    Status Write() { return write.emplace().status(); }
    Status Commit() { return write->Commit(); }

    // Starts an operation on the open key `key`: the store, a read or a write transaction,
    // the key's handle, and the access right the operation needs (none when `right` is 0).
    Status OnKey(bool writing, HKEY key, uint32_t right, Handle* h) {
        // A store that failed to open is reported before any transaction starts.
        if (status)
            return status;
        if (Status s = writing ? Write() : Read())
            return s;
        if (Status s = Resolve(key, h))
            return s;
        if (right && !(h->access & right))
            return kAccessDenied;
        return kSuccess;
    }
};

Status OpenLocked(HKEY parent, const std::vector<std::string>& parts, uint32_t access,
                  Handle* out) {
    // The caller holds the lock and a transaction. Below a classes key the full path is walked
    // again from both hive roots, so the sub-key is found if either hive has it, and the open
    // fails only when both lack it.
    Handle h;
    if (Status s = Resolve(parent, &h))
        return s;
    Handle r;
    r.access = access;
    if (h.merged) {
        r.merged = true;
        r.path = h.path;
        r.path.insert(r.path.end(), parts.begin(), parts.end());
        if (Status s = Walk(kUserRoot, ClassesPath(r.path), &r.first))
            return s;
        if (Status s = Walk(kMachineRoot, ClassesPath(r.path), &r.second))
            return s;
        if (r.first == kNone && r.second == kNone)
            return kFileNotFound;
    } else {
        if (Status s = Walk(h.first, parts, &r.first))
            return s;
        if (r.first == kNone) {
            // A missing sub-key of a deleted parent is reported as kKeyDeleted, not kFileNotFound.
            Status alive = CheckAlive(h);
            return alive ? alive : kFileNotFound;
        }
    }
    *out = std::move(r);
    return kSuccess;
}

}  // namespace

Status OpenKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY* result) {
    return Guarded([&]() -> Status {
        if (!result)
            return kInvalidParameter;
        *result = kNoKey;
        Begin b;
        if (b.status)
            return b.status;
        // Writing rights are refused on a read-only store before any lookup, so even an existing
        // key cannot be opened for writing.
        if ((access & kWritingRights) && StoreReadOnly())
            return kAccessDenied;
        if (Status s = b.Read())
            return s;
        Handle h;
        if (Status s = OpenLocked(parent, SplitPath(subKey), access, &h))
            return s;
        *result = NewHandle(std::move(h));
        return kSuccess;
    });
}

Status CreateKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY* result,
                 bool* created) {
    return Guarded([&]() -> Status {
        if (!result)
            return kInvalidParameter;
        *result = kNoKey;
        if (created)
            *created = false;
        Begin b;
        if (b.status)
            return b.status;
        auto parts = SplitPath(subKey);
        Handle h;
        if (StoreReadOnly()) {
            // Nothing can be created; an existing key opens for reading.
            if (access & kWritingRights)
                return kAccessDenied;
            if (Status s = b.Read())
                return s;
            Status s = OpenLocked(parent, parts, access, &h);
            // A key that would have to be made is refused as a write, not reported missing.
            if (s == kFileNotFound)
                return kAccessDenied;
            if (s)
                return s;
            *result = NewHandle(std::move(h));
            return kSuccess;
        }
        if (Status s = b.Write())
            return s;
        Handle p;
        if (Status s = Resolve(parent, &p))
            return s;
        Handle r;
        r.access = access;
        bool isNew = false;
        if (p.merged) {
            r.merged = true;
            r.path = p.path;
            r.path.insert(r.path.end(), parts.begin(), parts.end());
            auto full = ClassesPath(r.path);
            if (Status s = Walk(kUserRoot, full, &r.first))
                return s;
            if (Status s = Walk(kMachineRoot, full, &r.second))
                return s;
            if (r.first == kNone && r.second == kNone) {
                // A new classes key goes below the per-user parent when that exists, else below
                // the machine one.
                int64_t userParent = kNone;
                if (Status s = Walk(kUserRoot, ClassesPath(p.path), &userParent))
                    return s;
                // With parent A present only under HKEY_LOCAL_MACHINE\Software\Classes, creating B
                // makes HKEY_LOCAL_MACHINE\Software\Classes\A\B and leaves `first` kNone.
                // WalkCreating starts at the hive root, so missing Software and Classes rows are
                // made too.
                bool toUser = userParent != kNone;
                if (Status s = WalkCreating(toUser ? kUserRoot : kMachineRoot, full,
                                            toUser ? &r.first : &r.second, &isNew))
                    return s;
            }
        } else {
            // A parent deleted since it was opened gives kKeyDeleted, and nothing is created below
            // it.
            if (Status s = CheckAlive(p))
                return s;
            if (Status s = WalkCreating(p.first, parts, &r.first, &isNew))
                return s;
        }
        // The handle and `*created` are handed out only after the commit succeeds, so a failed
        // commit leaves `*result` at kNoKey.
        if (Status s = b.Commit())
            return s;
        if (created)
            *created = isNew;
        *result = NewHandle(std::move(r));
        return kSuccess;
    });
}

Status CloseKey(HKEY key) {
    return Guarded([&]() -> Status {
        // Predefined keys are never stored, so closing one always succeeds. The lock is taken
        // without opening the store, since only g_handles changes.
        if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
            return kSuccess;
        std::lock_guard lock(StoreLock());
        return g_handles.erase(key) ? kSuccess : kInvalidHandle;
    });
}

namespace {

// Finds a value: the first row's before the second's. `found` false when neither has it.
Status FindValue(const Handle& h, const std::string& fold, bool* found, uint32_t* type,
                 std::vector<uint8_t>* data) {
    *found = false;
    // The per-user row is tried first, so a value present in both hives is read from
    // HKEY_CURRENT_USER.
    for (int64_t id : {h.first, h.second}) {
        if (id == kNone)
            continue;
        Statement st(kGetValue);
        if (st.status())
            return st.status();
        st.Bind(1, id);
        st.Bind(2, fold);
        int rc = st.Step();
        if (rc == SQLITE_ROW) {
            *found = true;
            *type = static_cast<uint32_t>(st.Int(0));
            const uint8_t* p = st.Blob(1);
            size_t n = st.BlobSize(1);
            // A null pointer from the blob column gives empty data.
            data->assign(p, p + (p ? n : 0));
            return kSuccess;
        }
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    return kSuccess;
}

}  // namespace

Status QueryValue(HKEY key, const std::string& name, uint32_t* type, std::vector<uint8_t>* data) {
    return Guarded([&]() -> Status {
        Begin b;
        Handle h;
        if (Status s = b.OnKey(false, key, KEY_QUERY_VALUE, &h))
            return s;
        bool found = false;
        uint32_t t = REG_NONE;
        std::vector<uint8_t> bytes;
        // Names are matched by their folded form, so "Path" and "PATH" name the same value.
        if (Status s = FindValue(h, sys::FoldCase(name), &found, &t, &bytes))
            return s;
        if (!found) {
            // Tells a missing value (kFileNotFound) apart from a key deleted since it was opened
            // (kKeyDeleted).
            Status alive = CheckAlive(h);
            return alive ? alive : kFileNotFound;
        }
        if (type)
            *type = t;
        if (data)
            *data = std::move(bytes);
        return kSuccess;
    });
}

Status QueryValue(HKEY key, const std::string& name, uint32_t* type, uint8_t* data,
                  uint32_t* size) {
    return Guarded([&]() -> Status {
        if (data && !size)
            return kInvalidParameter;
        std::vector<uint8_t> bytes;
        // No lock is held here: the vector overload takes StoreLock itself, and a std::mutex
        // cannot be taken twice by one thread.
        if (Status s = QueryValue(key, name, type, &bytes))
            return s;
        if (!size)
            return kSuccess;
        uint32_t have = *size;
        *size = static_cast<uint32_t>(bytes.size());
        if (!data)
            return kSuccess;
        // A 10-byte value with `*size` 4 sets `*size` to 10 and returns kMoreData without touching
        // `data`; with a null `data`, only the 10 is reported.
        if (have < bytes.size())
            return kMoreData;
        if (!bytes.empty())
            std::memcpy(data, bytes.data(), bytes.size());
        return kSuccess;
    });
}

Status SetValue(HKEY key, const std::string& name, uint32_t type, const uint8_t* data,
                uint32_t size) {
    return Guarded([&]() -> Status {
        // A null `data` is allowed only for an empty value.
        if (!data && size)
            return kInvalidParameter;
        Begin b;
        Handle h;
        if (Status s = b.OnKey(true, key, KEY_SET_VALUE, &h))
            return s;
        int64_t target = kNone;
        // For a classes key the value goes to the per-user row whenever that row exists, even if
        // the machine row already holds the value.
        if (Status s = WriteTarget(h, &target))
            return s;
        {
            Statement st(kSetValue);
            if (st.status())
                return st.status();
            st.Bind(1, target);
            // The name is stored as given, for enumeration, and in folded form, for lookup.
            st.Bind(2, name);
            std::string fold = sys::FoldCase(name);
            st.Bind(3, fold);
            st.Bind(4, static_cast<int64_t>(type));
            st.BindBlob(5, data, size);
            int rc = st.Step();
            if (rc != SQLITE_DONE)
                return FromSqlite(rc);
        }
        return b.Commit();
    });
}

Status DeleteValue(HKEY key, const std::string& name) {
    return Guarded([&]() -> Status {
        Begin b;
        Handle h;
        if (Status s = b.OnKey(true, key, KEY_SET_VALUE, &h))
            return s;
        int64_t target = kNone;
        // Only the write target's value is deleted. Removing a per-user value of a classes key
        // lets a machine value of the same name show through FindValue. A value present only in
        // the machine row gives kFileNotFound.
        if (Status s = WriteTarget(h, &target))
            return s;
        {
            Statement st(kDeleteValue);
            if (st.status())
                return st.status();
            st.Bind(1, target);
            std::string fold = sys::FoldCase(name);
            st.Bind(2, fold);
            int rc = st.Step();
            if (rc != SQLITE_DONE)
                return FromSqlite(rc);
            // No changed row means the name was absent; returning before Commit leaves the write
            // transaction uncommitted.
            if (Changes() == 0)
                return kFileNotFound;
        }
        return b.Commit();
    });
}

namespace {

// Steps to row `index` of a key's enumeration (of sub-keys or of values, over both keys of a
// merged view) and hands it to `read`; kNoMoreItems past the last row, or the handle's status
// when its key was deleted meanwhile.
template <class Read>
Status EnumRow(const Handle& h, StatementId plain, StatementId merged, uint32_t index, Read read) {
    {
        Statement st(h.merged ? merged : plain);
        if (st.status())
            return st.status();
        st.Bind(1, h.first);
        if (h.merged)
            st.Bind(2, h.second);
        // The merged statements take both rows, so the index moves to the third parameter.
        st.Bind(h.merged ? 3 : 2, static_cast<int64_t>(index));
        int rc = st.Step();
        if (rc == SQLITE_ROW) {
            read(st);
            return kSuccess;
        }
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    // Past the last row, a deleted key reports kKeyDeleted rather than kNoMoreItems, which would
    // look like an empty key.
    Status alive = CheckAlive(h);
    return alive ? alive : kNoMoreItems;
}

}  // namespace

Status EnumKey(HKEY key, uint32_t index, std::string* name) {
    return Guarded([&]() -> Status {
        // Sub-keys need an output name, whereas EnumValue accepts null for each of its outputs.
        if (!name)
            return kInvalidParameter;
        Begin b;
        Handle h;
        if (Status s = b.OnKey(false, key, KEY_ENUMERATE_SUB_KEYS, &h))
            return s;
        return EnumRow(h, kEnumKey, kEnumKeyMerged, index,
                       [&](Statement& st) { *name = st.Text(0); });
    });
}

Status EnumValue(HKEY key, uint32_t index, std::string* name, uint32_t* type,
                 std::vector<uint8_t>* data) {
    return Guarded([&]() -> Status {
        Begin b;
        Handle h;
        if (Status s = b.OnKey(false, key, KEY_QUERY_VALUE, &h))
            return s;
        return EnumRow(h, kEnumValue, kEnumValueMerged, index, [&](Statement& st) {
            if (name)
                *name = st.Text(0);
            if (type)
                *type = static_cast<uint32_t>(st.Int(1));
            if (data) {
                const uint8_t* p = st.Blob(2);
                data->assign(p, p + (p ? st.BlobSize(2) : 0));
            }
        });
    });
}

Status DeleteTree(HKEY key, const std::string& subKey) {
    return Guarded([&]() -> Status {
        auto parts = SplitPath(subKey);
        // An empty path is refused, so this call cannot delete a handle's own key.
        if (parts.empty())
            return kInvalidParameter;
        Begin b;
        Handle h;
        if (Status s = b.OnKey(true, key, 0, &h))
            return s;
        int64_t target = kNone;
        if (h.merged) {
            // As with values, the per-user key goes first; the machine key only when there is no
            // per-user one.
            auto path = h.path;
            path.insert(path.end(), parts.begin(), parts.end());
            if (Status s = Walk(kUserRoot, ClassesPath(path), &target))
                return s;
            if (target == kNone)
                if (Status s = Walk(kMachineRoot, ClassesPath(path), &target))
                    return s;
        } else {
            if (Status s = CheckAlive(h))
                return s;
            if (Status s = Walk(h.first, parts, &target))
                return s;
        }
        if (target == kNone)
            return kFileNotFound;
        // Both statements are bound to the target row only. The values statement runs before the
        // keys one, and nothing is committed unless both finish.
        for (StatementId id : {kDeleteTreeValues, kDeleteTreeKeys}) {
            Statement st(id);
            if (st.status())
                return st.status();
            st.Bind(1, target);
            int rc = st.Step();
            if (rc != SQLITE_DONE)
                return FromSqlite(rc);
        }
        return b.Commit();
    });
}

Status WriteString(HKEY key, const std::string& name, const std::string& utf8) {
    return Guarded([&]() -> Status {
        // EncodeString gives the stored REG_SZ bytes. SetValue takes the lock, so none is held
        // here.
        auto bytes = EncodeString(utf8);
        return SetValue(key, name, REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
}

Status ReadString(HKEY key, const std::string& name, std::string* utf8) {
    return Guarded([&]() -> Status {
        uint32_t type = REG_NONE;
        std::vector<uint8_t> bytes;
        if (Status s = QueryValue(key, name, &type, &bytes))
            return s;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            if (utf8)
                *utf8 = DecodeString(bytes);
            return kSuccess;
        }
        // A REG_DWORD of exactly four bytes becomes signed decimal text in the machine's byte
        // order, so the bytes FF FF FF FF give "-1".
        if (type == REG_DWORD && bytes.size() == 4) {
            int32_t v;
            std::memcpy(&v, bytes.data(), 4);
            if (utf8)
                *utf8 = std::to_string(v);
            return kSuccess;
        }
        // Any other type, or a DWORD of another size, is refused, and `*utf8` is left unchanged.
        return kInvalidParameter;
    });
}

}  // namespace registry
