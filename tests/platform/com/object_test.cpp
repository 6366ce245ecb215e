// GUIDs and objects: text forms, new ids, QueryInterface and shared ownership.
#include <gtest/gtest.h>

#include <set>

#include "platform/com/guid.h"
#include "platform/com/object.h"

namespace {

using com::GUID;

// Virtual inheritance from IUnknown gives an object that implements several interfaces one shared
// IUnknown base; each interface carries its own IID as a constant.
class IShape : public virtual com::IUnknown {
  public:
    static constexpr GUID IID = GUID::Literal("{11111111-2222-3333-4444-555555555555}");
    virtual int Sides() = 0;
};

class INamed : public virtual com::IUnknown {
  public:
    static constexpr GUID IID = GUID::Literal("{11111111-2222-3333-4444-666666666666}");
    virtual std::string Name() = 0;
};

// Implements two interfaces through com::Object. Its destructor sets the flag, so the test can see
// exactly when the last reference went away.
class Square : public com::Object<Square, IShape, INamed> {
  public:
    explicit Square(bool* gone) : gone_(gone) {}
    ~Square() override { *gone_ = true; }
    int Sides() override { return 4; }
    std::string Name() override { return "square"; }

  private:
    // Not owned; it points at a flag in the test that must outlive the Square.
    bool* gone_;
};

// Literal accepts lower-case digits, while ToString writes the braced upper-case form and ToHex
// the 32 digits without dashes. bytes[0] and bytes[15] are the first and last hex pairs of the
// text, so byte order follows the text. Parse accepts the form with or without braces and rejects
// empty text, a lone brace, a wrong separator, a non-hex digit and missing dashes.
TEST(Guid, ParsesAndWritesTheTextForms) {
    constexpr GUID g = GUID::Literal("{9b07a8e0-30c2-11d4-998b-0050da52fc5f}");
    EXPECT_EQ(g.ToString(), "{9B07A8E0-30C2-11D4-998B-0050DA52FC5F}");
    EXPECT_EQ(g.ToHex(), "9B07A8E030C211D4998B0050DA52FC5F");
    EXPECT_EQ(g.bytes[0], 0x9B);
    EXPECT_EQ(g.bytes[15], 0x5F);
    EXPECT_EQ(GUID::Parse("9B07A8E0-30C2-11D4-998B-0050DA52FC5F"), g);
    EXPECT_EQ(GUID::Parse(g.ToString()), g);
    for (const char* bad :
         {"", "{9B07A8E0-30C2-11D4-998B-0050DA52FC5F", "9B07A8E0X30C2-11D4-998B-0050DA52FC5F",
          "{9B07A8E0-30C2-11D4-998B-0050DA52FC5G}", "{9B07A8E030C211D4998B0050DA52FC5F}"})
        EXPECT_FALSE(GUID::Parse(bad).has_value()) << bad;
    EXPECT_EQ(com::GUID_NULL.ToString(), "{00000000-0000-0000-0000-000000000000}");
}

// Each id has 4 in the high nibble of bytes[6] and the bits 10 at the top of bytes[8]. All 200 ids
// must differ.
TEST(Guid, NewIdsAreRandomVersion4) {
    std::set<GUID> seen;
    for (int i = 0; i < 200; ++i) {
        GUID g = GUID::New();
        EXPECT_EQ(g.bytes[6] >> 4, 4);
        EXPECT_EQ(g.bytes[8] & 0xC0, 0x80);
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// square is reset right away, so only the interface pointers keep the object alive from here on.
TEST(Object, AnswersItsInterfacesAndSharesOwnership) {
    bool gone = false;
    auto square = std::make_shared<Square>(&gone);
    std::shared_ptr<com::IUnknown> unknown = com::AsUnknown(square);
    ASSERT_TRUE(unknown);
    square.reset();

    auto shape = com::Query<IShape>(unknown);
    auto named = com::Query<INamed>(unknown);
    ASSERT_TRUE(shape && named);
    EXPECT_EQ(shape->Sides(), 4);
    EXPECT_EQ(named->Name(), "square");
    // Every interface pointer is the same object.
    EXPECT_EQ(com::Query<IShape>(com::Query<com::IUnknown>(named)).get(), shape.get());

    // An IID the object does not implement gives null, and Query of null gives null without a
    // call.
    EXPECT_EQ(unknown->QueryInterface(GUID::Literal("{11111111-2222-3333-4444-777777777777}")),
              nullptr);
    EXPECT_EQ(com::Query<IShape>(nullptr), nullptr);

    // The object lives while any of its interfaces is held.
    unknown.reset();
    named.reset();
    EXPECT_FALSE(gone);
    shape.reset();
    EXPECT_TRUE(gone);
}

}  // namespace
