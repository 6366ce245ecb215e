// Texts fitted to the terminal: breaking and fitting costs near the text's length, whatever its
// shape, in every drawing that fits one; widths are the terminal's columns.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/text.h"
#include "platform/ui/user.h"
#include "ui_test_support.h"

namespace {

using uitest::LinesOf;

class TerminalFitting : public uitest::UiTest {};

// `piece` written until the text holds `bytes` bytes at least.
std::string Repeated(const std::string& piece, size_t bytes) {
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

// A long text costs a few measures of each of its characters to break and fit, however long and
// whatever its shape, alone, as a form's value, as a part of a program's window and as a
// message box's prompt; what is cut away is not measured again for every line drawn.
TEST_F(TerminalFitting, CostsNearTheTextsLength) {
    const struct Shape {
        const char* label;
        std::string piece;
    } shapes[] = {
        {"words", "word "},
        {"one word", "x"},
        {"an indented line", std::string(36, ' ') + "indented words " + std::string(400, 'w')},
        {"wide characters", "\xE6\x97\xA5\xE6\x9C\xAC "},  // 日本
        {"combining marks", "e\xCC\x81"},                  // e and an acute accent
        {"blanks", " "},
        {"short lines", "line\r\n"},
    };
    // The text box and its form, drawn around its focus at 80x24.
    auto form = NewForm("frmLong");
    form->Show(ui::vbModeless);
    form->txtName->SetFocus();
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> fits = {
        {"Fit", [](const std::string& text) { ui::TerminalUser::Fit(text, 80); }},
        {"a form's value",
         [&](const std::string& text) {
             form->txtName->SetText(text);
             ui::TerminalUser::Draw(*form, 80, 24);
         }},
        {"a part of a window",
         [](const std::string& text) {
             ui::TerminalUser::Draw(ui::TextWindow{"Host", {{text, false}, {"Ribbon", true}}}, 80,
                                    24);
         }},
        {"a message box",
         [](const std::string& text) {
             std::istringstream in("OK\n");
             std::ostringstream out;
             ui::TerminalUser(in, out).Answer(ui::MessageBoxInfo{text, ui::vbOKOnly, "T"});
         }},
    };
    for (const Shape& shape : shapes) {
        for (size_t bytes : {1000, 10000, 100000}) {
            const std::string text = Repeated(shape.piece, bytes);
            for (const auto& [label, fit] : fits) {
                SCOPED_TRACE(std::string(shape.label) + ", " + std::to_string(bytes) + " bytes, " +
                             label);
                ui::text::charactersMeasured = 0;
                fit(text);
                // Fit measures each character twice at most; a drawing fits its text a few times
                // (as it is, and cut where the window must fit) and a focused box's caret costs
                // a few passes.
                EXPECT_LE(ui::text::charactersMeasured, (label == fits[0].first ? 3 : 40) * bytes);
            }
        }
    }
    form->Unload();
}

// Widths are the terminal's columns: an East Asian wide or fullwidth character takes two, a
// combining mark or a format character none; every broken line fits the width, and a word cut
// to it fills it.
TEST_F(TerminalFitting, WidthsAreTerminalColumns) {
    const struct {
        char32_t c;
        int columns;
    } characters[] = {
        {U'a', 1},          {U'\u00E9', 1},     {U'\u00AD', 1},     {U'\u0301', 0},
        {U'\u200B', 0},     {U'\u0600', 0},     {U'\u1160', 0},     {U'\u1100', 2},
        {U'\u65E5', 2},     {U'\uAC00', 2},     {U'\u3000', 2},     {U'\uFF21', 2},
        {U'\uFF61', 1},     {U'\u4DC0', 1},     {U'\U0001F600', 2}, {U'\U00020000', 2},
        {U'\U0003FFFD', 2}, {U'\U000E0100', 0}, {U'\U0010FFFF', 1},
    };
    for (const auto& [c, columns] : characters)
        EXPECT_EQ(ui::text::Columns(c), columns) << std::hex << static_cast<uint32_t>(c);

    const struct {
        const char* label;
        std::string text;
        bool oneWord;  // a word longer than the line: cut to fill it
    } texts[] = {
        {"Japanese", Repeated("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 45 * 3), true},   // 日本語
        {"Japanese words", Repeated("\xE4\xBC\x9A\xE8\xAD\xB0 minutes ", 200), false},  // 会議
        {"fullwidth letters", Repeated("\xEF\xBC\xA1", 50 * 3), true},                  // Ａ
        {"combining marks", Repeated("e\xCC\x81", 70 * 3), true},  // é as e and an accent
        {"emoji", Repeated("\xF0\x9F\x98\x80", 40 * 4), true},
    };
    for (const auto& [label, text, oneWord] : texts) {
        for (int width : {20, 33, 60}) {
            SCOPED_TRACE(std::string(label) + " at " + std::to_string(width));
            const std::vector<std::string> lines = LinesOf(ui::TerminalUser::Fit(text, width));
            ASSERT_GE(lines.size(), 2u);
            for (const std::string& line : lines)
                EXPECT_LE(ui::text::Columns(line), static_cast<size_t>(width)) << line;
            // Cut to the width, or one column short of it where a wide character does not fit
            // the last one.
            if (oneWord) {
                EXPECT_GE(ui::text::Columns(lines[0]), static_cast<size_t>(width - 1)) << lines[0];
            }
        }
    }

    // A tree node's text gives way to its key by columns too.
    auto form = NewForm("frmWide");
    form->Show(ui::vbModeless);
    form->TreeView1->Add("k1", Repeated("\xE6\x97\xA5\xE6\x9C\xAC", 60));
    form->TreeView1->Add("k2", Repeated("e\xCC\x81", 120));
    const std::string drawn = ui::TerminalUser::Draw(*form, 40);
    for (const std::string& line : LinesOf(drawn))
        EXPECT_LE(ui::text::Columns(line), 40u) << line;
    // 27 columns are left for each text: 24 of them and "...".
    EXPECT_NE(drawn.find(Repeated("\xE6\x97\xA5\xE6\x9C\xAC", 12 * 3) + "... [k1]"),
              std::string::npos)
        << drawn;
    EXPECT_NE(drawn.find(Repeated("e\xCC\x81", 24 * 3) + "... [k2]"), std::string::npos) << drawn;
    form->Unload();
}

}  // namespace
