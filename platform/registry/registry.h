// The registry: hives of keys holding typed values, kept in one SQLite store per user.
//
// Operations answer Win32 status numbers (Status below). Key and value names compare without
// regard to letter case and keep the case they were created with. A value is a type and raw
// bytes; a REG_SZ is stored as the platform stores it: UTF-16LE with its terminating NUL
// (WriteString/ReadString do the conversion). The unnamed default value of a key has the
// empty name.
//
// The store is the file named by the environment variable VZ_REGISTRY, else
// $XDG_DATA_HOME/vantora/registry.db (or ~/.local/share/...). It is created with mode 0600 and
// opened once per process (one connection, WAL, busy time-out); every change is one
// transaction, so several processes share it safely. A store that cannot be opened makes
// every operation answer an error status (kAccessDenied when the file may not be read,
// kRegistryCorrupt when it is not a store, kBadDb when it is a store but damaged,
// kPathNotFound when its folder cannot be made, kRegistryIOFailed when reading or writing it
// fails), never an exception; opening is tried
// again on the next operation. A store is marked as ours (SQLite's application id and the
// version of its tables); any other database, even an empty-looking one with tables of its
// own, is refused with kRegistryCorrupt and left exactly as it was. A store file that may only be
// read serves reads and answers kAccessDenied to every change. A child process after fork opens its
// own connection and keeps its parent's open handles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace registry {

enum Status : int32_t {
    kSuccess = 0,
    kInvalidFunction = 1,
    kFileNotFound = 2,  // key or value missing
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kArenaTrashed = 7,
    kNotEnoughMemory = 8,
    kInvalidParameter = 87,
    kMoreData = 234,  // the buffer is too small for the value
    kNoMoreItems = 259,
    kKeyDeleted = 1018,
    kBadDb = 1009,            // the store is damaged
    kRegistryCorrupt = 1015,  // the file is not a store
    kRegistryIOFailed = 1016,
};

enum ValueType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// Access rights asked for when opening a key; a store opened read-only refuses the writing
// rights with kAccessDenied.
enum Access : uint32_t {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

// A key handle. The predefined hives are fixed handles; opened keys are closed with CloseKey
// (or by the Key guard below). A handle keeps the rights it was opened with: setting or
// deleting values needs KEY_SET_VALUE, reading and enumerating values KEY_QUERY_VALUE,
// enumerating sub-keys KEY_ENUMERATE_SUB_KEYS (else kAccessDenied); the hives have every right.
// A key deleted while a handle to it is open answers kKeyDeleted through that handle.
//
// HKEY_CLASSES_ROOT merges HKEY_CURRENT_USER\Software\Classes (first) with
// HKEY_LOCAL_MACHINE\Software\Classes: a key below it is found in either; a value is read
// from the per-user key when that has it, else from the machine key; enumeration lists the
// names of both once (the per-user spelling first). Changes go to the per-user key when it
// exists, else to the machine key: values are set and deleted there, DeleteTree removes the
// per-user key (the machine one then shows through) or else the machine key, and a new key is
// created below the per-user parent when that exists, else below the machine one.
using HKEY = uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;  // merged view of the two below
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY kNoKey = 0;

// A sub-key path is a backslash-separated list of key names below `parent`; an empty path
// names `parent` itself.
Status OpenKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY* result);
// Opens the key, creating it and any missing parents. `created` (may be null) tells whether
// the key is new.
Status CreateKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY* result,
                 bool* created = nullptr);
Status CloseKey(HKEY key);

// Type and size of a value, then its data: with `data` null only type and size are answered;
// with a buffer smaller than the value, kMoreData and the size needed.
Status QueryValue(HKEY key, const std::string& name, uint32_t* type, uint8_t* data, uint32_t* size);
// The whole value in one call.
Status QueryValue(HKEY key, const std::string& name, uint32_t* type, std::vector<uint8_t>* data);
Status SetValue(HKEY key, const std::string& name, uint32_t type, const uint8_t* data,
                uint32_t size);
Status DeleteValue(HKEY key, const std::string& name);

// Enumeration by index in a stable order (by name, letter case ignored); kNoMoreItems past the
// end.
Status EnumKey(HKEY key, uint32_t index, std::string* name);
Status EnumValue(HKEY key, uint32_t index, std::string* name, uint32_t* type,
                 std::vector<uint8_t>* data);

// Deletes the key `subKey` below `key` with all its sub-keys and values. An empty `subKey`
// is refused with kInvalidParameter: a hive is never emptied by accident.
Status DeleteTree(HKEY key, const std::string& subKey);

// REG_SZ data: UTF-8 text to UTF-16LE bytes with a terminating NUL, and back (a terminating
// NUL is dropped when present; nothing else is).
std::vector<uint8_t> EncodeString(const std::string& utf8);
std::string DecodeString(const std::vector<uint8_t>& utf16le);

// Convenience for the tools and the class registry: a REG_SZ or REG_DWORD value by name.
Status WriteString(HKEY key, const std::string& name, const std::string& utf8);
Status ReadString(HKEY key, const std::string& name, std::string* utf8);

// Closes the key on every way out.
class Key {
  public:
    Key() = default;
    explicit Key(HKEY k) : k_(k) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&& o) noexcept : k_(o.release()) {}
    Key& operator=(Key&& o) noexcept {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    ~Key() { reset(); }
    HKEY get() const { return k_; }
    HKEY* out() {
        reset();
        return &k_;
    }
    HKEY release() {
        HKEY k = k_;
        k_ = kNoKey;
        return k;
    }
    void reset(HKEY k = kNoKey) {
        if (k_ != kNoKey)
            CloseKey(k_);
        k_ = k;
    }
    explicit operator bool() const { return k_ != kNoKey; }

  private:
    HKEY k_ = kNoKey;
};

// The path of the store this process uses.
std::string StorePath();

// Looks at the store as an operation would (opening it, making it when it is not there):
// kSuccess when it can be read, and with `forWriting` also changed; else the status that
// operations on it answer.
Status CheckStore(bool forWriting);
// Why the store could not serve an operation that answered `status`, as a sentence for a
// person, naming the store file (or the folder that stops it from being made) and the reason:
// "The registry store /home/u/.local/share/vantora/registry.db is damaged. Move it aside ...".
// Empty when the status is not about the store (a missing key, a bad name).
std::string DescribeStoreFailure(Status status);

}  // namespace registry
