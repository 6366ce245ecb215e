// Parameter encoding, the conversions that never fail, the string builder and the throttled pump.
#include "Common/ClientAddinCommonFunctions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/CFastString.h"
#include "platform/com/object.h"
#include "platform/ui/event_loop.h"

using namespace std::chrono_literals;

namespace {

struct EncodeCase {
    std::string in, out;
};

TEST(URLEncode, Table) {
    const std::vector<EncodeCase> cases = {
        {"", ""},
        {"ABZabz09", "ABZabz09"},
        {"a b&c", "a+b%26c"},
        {"50%", "50%25"},
        {"x.y_z-1", "x%2Ey%5Fz%2D1"},
        {"*~", "%2A%7E"},
        {"\r\n", "%0D%0A"},                    // one hexadecimal digit gets its "0"
        {std::string("\0\x01", 2), "%00%01"},  // code unit 0 is escaped too
        {"\xC3\xA9", "\xC3\xA9"},              // U+00E9 stays as it is
        {"\xC3\xBF", "\xC3\xBF"},              // U+00FF, the last unescaped one
        {"\xC2\x80", "\xC2\x80"},              // U+0080, the first
        {"\xC4\x81", "%C4%81"},                // U+0101
        {"\xE2\x82\xAC", "%E2%82%AC"},         // U+20AC
        {"\xEF\xBF\xBF", "%EF%BF%BF"},         // U+FFFF, a code unit above 0x8000
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},  // U+1F600, a surrogate pair: one character
        {"a\xF0\x9F\x98\x80 b", "a%F0%9F%98%80+b"},
        {"\xFF", "%EF%BF%BD"},               // a malformed byte counts as U+FFFD
        {"\xE2\x82", "%EF%BF%BD%EF%BF%BD"},  // a cut-off sequence, byte by byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(wiro::URLEncode(c.in), c.out) << "input: " << c.in;
}

struct SafeCase {
    const char* name;
    com::Variant value;
    bool asBool;
    std::optional<int32_t> asLong;  // unset: not pinned here (the number of a Boolean text)
    std::string asText;
};

TEST(SafeConversions, GiveTheValueOrTheFallbackAndNeverRaise) {
    const std::vector<SafeCase> cases = {
        {"empty", com::Variant(), false, 0, ""},
        {"null (a missing rowset attribute)", com::Variant::Null(), false, 0, ""},
        {"numeric text", com::Variant("12"), true, 12, "12"},
        {"negative text", com::Variant("-5"), true, -5, "-5"},
        {"non-numeric text", com::Variant("abc"), false, 0, "abc"},
        {"empty text", com::Variant(""), false, 0, ""},
        {"text True", com::Variant("True"), true, -1, "True"},
        {"text False", com::Variant("False"), false, 0, "False"},
        {"Boolean True", com::Variant(true), true, -1, "True"},
        {"Long", com::Variant(int32_t{7}), true, 7, "7"},
        {"half to even, down", com::Variant(2.5), true, 2, "2.5"},
        {"half to even, up", com::Variant(3.5), true, 4, "3.5"},
        {"Long overflow", com::Variant(1e10), true, 0, "10000000000"},
        {"object", com::Variant(com::ObjectPtr()), false, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wiro::CBoolSafe(c.value), c.asBool) << c.name;
        if (c.asLong) {
            EXPECT_EQ(wiro::CLngSafe(c.value), *c.asLong) << c.name;
        }
        EXPECT_EQ(wiro::CStrSafe(c.value), c.asText) << c.name;
    }
}

TEST(CFastString, NoPiecesGiveTheEmptyVariant) {
    wiro::CFastString s;
    EXPECT_EQ(s.Chunks(), 0);
    EXPECT_TRUE(s.ToString(",").IsEmpty());
}

TEST(CFastString, JoinsWithTheDelimiter) {
    wiro::CFastString s;
    s.Append("a");
    s.Append("");
    s.Append("b");
    EXPECT_EQ(s.Chunks(), 3);
    EXPECT_EQ(s.ToString(", "), com::Variant("a, , b"));
}

TEST(CFastString, ManyPiecesComeBackInOrderAcrossGrowthSteps) {
    wiro::CFastString s;
    std::string expected;
    for (int i = 0; i < 2500; ++i) {
        s.Append(std::to_string(i));
        expected += (i ? "|" : "") + std::to_string(i);
    }
    EXPECT_EQ(s.Chunks(), 2500);
    EXPECT_EQ(s.ToString("|"), com::Variant(expected));
    // Appending after the store was trimmed stays safe.
    s.Append("x");
    EXPECT_EQ(s.ToString("|"), com::Variant(expected + "|x"));
}

// The throttle keeps its last pump time for the library's life, so one test drives every case,
// each starting well after the last pump. The first call of each case pumps.
TEST(ThrottledDoEvents, PumpsAboutEveryTwoSecondsByTheRoundedTime) {
    auto clock = std::make_shared<ui::ManualClock>();
    ui::EventLoop& loop = ui::EventLoop::Instance();
    loop.SetClock(clock);
    // Count the pumps the throttle lets through with a timer that ticks on every pump.
    int ticks = 0;
    std::vector<double> at;
    std::chrono::steady_clock::time_point begin{};
    ui::TimerId id = loop.StartTimer(1ms, [&] {
        ++ticks;
        at.push_back(std::chrono::duration<double>(clock->Now() - begin).count());
    });
    struct Case {
        const char* name;
        std::chrono::milliseconds start;
        std::vector<double> pumps;  // seconds after the start
    };
    const std::vector<Case> cases = {
        {"whole second", 100000ms, {0.0, 2.0, 4.0, 6.0, 8.0}},
        {"half rounds down to even", 200500ms, {0.0, 1.5, 3.5, 5.5, 7.5}},
        {"half rounds up to even", 301500ms, {0.0, 2.5, 4.5, 6.5, 8.5}},
        {"fraction rounds up", 400550ms, {0.0, 2.5, 4.5, 6.5, 8.5}},
        {"fraction rounds down", 500450ms, {0.0, 1.6, 3.6, 5.6, 7.6}},
    };
    for (const auto& c : cases) {
        clock->Advance(c.start - clock->Now().time_since_epoch());
        begin = clock->Now();
        at.clear();
        for (int i = 0; i < 90; ++i) {  // a call every 100 ms for 9 s
            wiro::ThrottledDoEvents();
            clock->Advance(100ms);
        }
        ASSERT_EQ(at.size(), c.pumps.size()) << c.name;
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(at[i], c.pumps[i], 1e-9) << c.name;
    }
    loop.StopTimer(id);
    loop.SetClock(nullptr);
}

}  // namespace
