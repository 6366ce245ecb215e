// Keys, values, enumeration, deletion and the statuses they answer.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include "store_support.h"

using namespace registry;

namespace {

// Returns the key open with KEY_ALL_ACCESS; EXPECT is used because gtest's ASSERT cannot be used
// in a function that returns a value, so a failure is recorded and the returned Key holds no open
// key.
Key Create(HKEY parent, const std::string& path) {
    Key k;
    EXPECT_EQ(CreateKey(parent, path, KEY_ALL_ACCESS, k.out()), kSuccess) << path;
    return k;
}

// Only the status is wanted; the handle itself is not kept.
Status Open(HKEY parent, const std::string& path, uint32_t access = KEY_READ) {
    Key k;
    return OpenKey(parent, path, access, k.out());
}

// Enumerates from index 0 until the first status other than success, then checks that this was
// kNoMoreItems, so an error partway through fails the test instead of silently shortening the
// list.
std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    std::string name;
    Status s;
    for (uint32_t i = 0; (s = EnumKey(key, i, &name)) == kSuccess; ++i)
        names.push_back(name);
    EXPECT_EQ(s, kNoMoreItems);
    return names;
}

TEST(RegistryKeys, CreateMakesParentsAndOpensWithoutCase) {
    bool created = false;
    Key k;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Software\\Keys\\Deep\\Leaf", KEY_ALL_ACCESS, k.out(),
                        &created),
              kSuccess);
    EXPECT_TRUE(created);
    Key again;
    // The same path in other letter case finds the existing key, so created comes back false.
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "SOFTWARE\\keys\\DEEP\\leaf", KEY_ALL_ACCESS,
                        again.out(), &created),
              kSuccess);
    EXPECT_FALSE(created);

    EXPECT_EQ(Open(HKEY_CURRENT_USER, "software\\KEYS\\deep"), kSuccess);
    // A trailing backslash is accepted.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Keys\\Deep\\Leaf\\"), kSuccess);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Keys\\Missing"), kFileNotFound);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Keys"), kFileNotFound);  // other hive
    // Letter case of names beyond ASCII folds too; the name keeps the case it was made with.
    Key u = Create(HKEY_CURRENT_USER, "Software\\Keys\\ÄRGER Ωmega Дом");
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Keys\\ärger ωMEGA дОМ"), kSuccess);
    Key parent = Create(HKEY_CURRENT_USER, "Software\\Keys");
    // Subkeys are listed in name order, each keeping the case it was created with.
    EXPECT_EQ(SubKeys(parent.get()), (std::vector<std::string>{"Deep", "ÄRGER Ωmega Дом"}));

    // A relative path below an opened key.
    EXPECT_EQ(Open(parent.get(), "Deep\\Leaf"), kSuccess);
    // An empty relative path opens the opened key itself.
    EXPECT_EQ(Open(parent.get(), ""), kSuccess);  // the key itself
}

TEST(RegistryKeys, HandlesAndArguments) {
    Key k;
    // A number that was never handed out is not a handle.
    EXPECT_EQ(OpenKey(HKEY(12345), "x", KEY_READ, k.out()), kInvalidHandle);
    EXPECT_EQ(CloseKey(HKEY(12345)), kInvalidHandle);
    // Closing a predefined root key is accepted.
    EXPECT_EQ(CloseKey(HKEY_CURRENT_USER), kSuccess);
    // A null output pointer is rejected before any lookup.
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "x", KEY_READ, nullptr), kInvalidParameter);
    HKEY raw = kNoKey;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Software\\Handles", KEY_ALL_ACCESS, &raw), kSuccess);
    EXPECT_EQ(CloseKey(raw), kSuccess);
    // A handle that has been closed is no longer valid, either for closing again or for
    // enumerating.
    EXPECT_EQ(CloseKey(raw), kInvalidHandle);
    std::string name;
    EXPECT_EQ(EnumKey(raw, 0, &name), kInvalidHandle);
}

TEST(RegistryValues, SetQueryAndSizes) {
    Key k = Create(HKEY_CURRENT_USER, "Software\\Values");
    const uint8_t dword[4] = {0x2A, 0, 0, 0};
    // The bytes are little-endian 42; ReadString later renders them as the text "42".
    ASSERT_EQ(SetValue(k.get(), "Count", REG_DWORD, dword, 4), kSuccess);
    ASSERT_EQ(WriteString(k.get(), "", "default text"), kSuccess);
    ASSERT_EQ(WriteString(k.get(), "Name", "héllo 𝄞"), kSuccess);
    ASSERT_EQ(SetValue(k.get(), "Empty", REG_BINARY, nullptr, 0), kSuccess);

    uint32_t type = 0, size = 0;
    ASSERT_EQ(QueryValue(k.get(), "NAME", &type, nullptr, &size), kSuccess);  // no case
    EXPECT_EQ(type, uint32_t(REG_SZ));
    // In UTF-16, "héllo " is 6 units and 𝄞 is a surrogate pair of 2, so with the NUL that makes 9
    // units of 2 bytes, or 18 bytes.
    EXPECT_EQ(size, (8 + 1) * 2u);  // h é l l o blank and a surrogate pair, and the NUL
    std::vector<uint8_t> small(4);
    uint32_t smallSize = 4;
    // A buffer that is too small answers kMoreData and writes the needed size, 18, back into
    // smallSize.
    EXPECT_EQ(QueryValue(k.get(), "Name", &type, small.data(), &smallSize), kMoreData);
    EXPECT_EQ(smallSize, size);
    std::vector<uint8_t> buf(size);
    ASSERT_EQ(QueryValue(k.get(), "Name", &type, buf.data(), &size), kSuccess);
    EXPECT_EQ(DecodeString(buf), "héllo 𝄞");
    EXPECT_EQ(buf, EncodeString("héllo 𝄞"));
    // A data buffer without a size pointer is rejected.
    EXPECT_EQ(QueryValue(k.get(), "Name", &type, buf.data(), nullptr), kInvalidParameter);

    std::string text;
    EXPECT_EQ(ReadString(k.get(), "", &text), kSuccess);
    EXPECT_EQ(text, "default text");
    EXPECT_EQ(ReadString(k.get(), "count", &text), kSuccess);
    EXPECT_EQ(text, "42");
    std::vector<uint8_t> data{1, 2, 3};
    // A zero-length binary value leaves the vector empty, replacing the {1, 2, 3} it held before.
    EXPECT_EQ(QueryValue(k.get(), "Empty", &type, &data), kSuccess);
    EXPECT_EQ(type, uint32_t(REG_BINARY));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(QueryValue(k.get(), "Missing", &type, &data), kFileNotFound);

    // Replacing keeps one value and the case of its name; a new name is another value.
    ASSERT_EQ(WriteString(k.get(), "name", "second"), kSuccess);
    // "name" replaced "Name" and kept that spelling; "Name " with a trailing blank is a different
    // name and makes a fifth value.
    ASSERT_EQ(WriteString(k.get(), "Name ", "trailing blank"), kSuccess);
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; EnumValue(k.get(), i, &name, &type, &data) == kSuccess; ++i)
        names.push_back(name);
    // The default value "" comes first and the rest follow in name order; with five values, index
    // 5 is already past the end.
    EXPECT_EQ(names, (std::vector<std::string>{"", "Count", "Empty", "Name", "Name "}));
    EXPECT_EQ(EnumValue(k.get(), 5, &name, &type, &data), kNoMoreItems);
    EXPECT_EQ(ReadString(k.get(), "NAME", &text), kSuccess);
    EXPECT_EQ(text, "second");

    EXPECT_EQ(DeleteValue(k.get(), "COUNT"), kSuccess);
    // Deletion ignores case, so after "COUNT" is gone, "Count" is not found.
    EXPECT_EQ(DeleteValue(k.get(), "Count"), kFileNotFound);
    EXPECT_EQ(QueryValue(k.get(), "Count", &type, &data), kFileNotFound);
}

TEST(RegistryValues, StringCoding) {
    // A terminating NUL is dropped; data without one loses nothing; an odd last byte is the
    // low half of a last character.
    EXPECT_EQ(DecodeString({'a', 0, 'b', 0, 0, 0}), "ab");
    EXPECT_EQ(DecodeString({'a', 0, 'b', 0}), "ab");
    EXPECT_EQ(DecodeString({'a', 0, 'b'}), "ab");
    // Only one terminating NUL is dropped: the units are a, NUL, NUL, so the result is "a"
    // followed by one NUL character.
    EXPECT_EQ(DecodeString({'a', 0, 0, 0, 0, 0}), std::string("a\0", 2));
    EXPECT_EQ(DecodeString({}), "");
    // 0xD83D is a high surrogate with no low half; it decodes to U+FFFD, which is EF BF BD in
    // UTF-8.
    EXPECT_EQ(DecodeString({0x3D, 0xD8}), "\xEF\xBF\xBD");  // lone surrogate
    EXPECT_EQ(EncodeString(""), (std::vector<uint8_t>{0, 0}));
    // An invalid UTF-8 byte becomes U+FFFD, which is FD FF in little-endian order, followed by the
    // two-byte terminating NUL.
    EXPECT_EQ(EncodeString("\xFF"), (std::vector<uint8_t>{0xFD, 0xFF, 0, 0}));
}

TEST(RegistryAccess, RightsOfTheHandleAreChecked) {
    Create(HKEY_CURRENT_USER, "Software\\Rights");
    Key ro;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Rights", KEY_QUERY_VALUE, ro.out()), kSuccess);
    // A handle opened with only KEY_QUERY_VALUE cannot write or delete values.
    EXPECT_EQ(WriteString(ro.get(), "v", "x"), kAccessDenied);
    EXPECT_EQ(DeleteValue(ro.get(), "v"), kAccessDenied);
    std::string name;
    // Listing subkeys needs a right that KEY_QUERY_VALUE does not give.
    EXPECT_EQ(EnumKey(ro.get(), 0, &name), kAccessDenied);
    Key wo;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Rights", KEY_SET_VALUE, wo.out()), kSuccess);
    EXPECT_EQ(WriteString(wo.get(), "v", "x"), kSuccess);
    uint32_t type;
    std::vector<uint8_t> data;
    // A write-only handle cannot read back what it wrote.
    EXPECT_EQ(QueryValue(wo.get(), "v", &type, &data), kAccessDenied);
}

TEST(RegistryDelete, TreeGoesWithEverythingBelow) {
    Key a = Create(HKEY_CURRENT_USER, "Software\\Del\\A");
    Key b = Create(HKEY_CURRENT_USER, "Software\\Del\\A\\B\\C");
    Create(HKEY_CURRENT_USER, "Software\\Del\\Keep");
    ASSERT_EQ(WriteString(b.get(), "v", "x"), kSuccess);
    ASSERT_EQ(WriteString(a.get(), "v", "x"), kSuccess);

    // An empty path and a path made only of separators are both rejected.
    EXPECT_EQ(DeleteTree(HKEY_CURRENT_USER, ""), kInvalidParameter);
    EXPECT_EQ(DeleteTree(HKEY_CURRENT_USER, "\\\\"), kInvalidParameter);
    EXPECT_EQ(DeleteTree(HKEY_CURRENT_USER, "Software\\Del\\Nothing"), kFileNotFound);
    // The path matches regardless of case, and the subtree goes along with every value in it.
    ASSERT_EQ(DeleteTree(HKEY_CURRENT_USER, "software\\del\\a"), kSuccess);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Del\\A"), kFileNotFound);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Del\\Keep"), kSuccess);

    // Handles to keys deleted meanwhile answer "key deleted"; re-creating the path makes a new
    // key, which the old handles do not reach.
    uint32_t type;
    std::vector<uint8_t> data;
    std::string name;
    Key k;
    // Handles opened before the delete answer kKeyDeleted for every operation shown, including
    // opening or creating below them.
    EXPECT_EQ(QueryValue(b.get(), "v", &type, &data), kKeyDeleted);
    EXPECT_EQ(WriteString(a.get(), "w", "x"), kKeyDeleted);
    EXPECT_EQ(EnumKey(a.get(), 0, &name), kKeyDeleted);
    EXPECT_EQ(EnumValue(a.get(), 0, &name, &type, &data), kKeyDeleted);
    EXPECT_EQ(CreateKey(a.get(), "New", KEY_ALL_ACCESS, k.out()), kKeyDeleted);
    EXPECT_EQ(OpenKey(a.get(), "B", KEY_READ, k.out()), kKeyDeleted);
    Key again = Create(HKEY_CURRENT_USER, "Software\\Del\\A");
    // The re-created key is new: the old handle still answers kKeyDeleted, and the new key has no
    // value v.
    EXPECT_EQ(QueryValue(a.get(), "v", &type, &data), kKeyDeleted);
    EXPECT_EQ(QueryValue(again.get(), "v", &type, &data), kFileNotFound);

    // Below an opened key.
    Key del = Create(HKEY_CURRENT_USER, "Software\\Del");
    // The path is resolved relative to the opened key, leaving only A below it.
    EXPECT_EQ(DeleteTree(del.get(), "Keep"), kSuccess);
    EXPECT_EQ(SubKeys(del.get()), std::vector<std::string>{"A"});
}

}  // namespace
