// What the save dialogs' tests share: a process with a private registry store (Hivetool
// registered, the custom names created from it), Outlook as the mail program, a scripted user
// that shows a dialog and reports what it saw, the server's answers a test scripts, and the
// link properties of a saved file.
//
// A test program that includes this header links the shared add-in code's test helpers (see
// this folder's CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/CCustomNames.h"
#include "Common/Globals.h"
#include "platform/com/variant.h"
#include "platform/office/package.h"
#include "platform/registry/registry.h"
#include "platform/ui/form.h"
#include "platform/ui/user.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/RegistryStore_support.h"
#include "tests/support/testserver_process.h"

namespace savedialogtest {

// The mailto command that makes Outlook the default mail program.
inline const char kOutlookMailto[] =
    "\"C:\\Program Files\\Microsoft Office\\Root\\Office16\\OUTLOOK.EXE\" -c IPM.Note /m \"%1\"";

// Names the mailto protocol's open command in the per-user classes. A test that relies on the
// mail program sets it in its SetUp: a test that registers the simulated Outlook leaves none.
inline void SetMailProgram(const std::string& command) {
    registry::HKEY key = registry::kNoKey;
    ASSERT_EQ(registry::CreateKey(registry::HKEY_CURRENT_USER,
                                  "Software\\Classes\\mailto\\shell\\open\\command",
                                  registry::KEY_ALL_ACCESS, &key),
              registry::kSuccess);
    EXPECT_EQ(registry::WriteString(key, "", command), registry::kSuccess);
    registry::CloseKey(key);
}

// Once per test program, before anything touches the registry.
class SaveDialogEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        testsupport::UseFreshStoreWithHivetool();
        wiro::g_oCustomNames = std::make_shared<wiro::CCustomNames>();
    }
    void TearDown() override { wiro::g_oCustomNames.reset(); }
};

// Shows `form` modally while a scripted user follows `script`; the user afterwards holds the
// message boxes it answered. The script must be followed to its end without a failure.
inline std::shared_ptr<ui::ScriptedUser> ShowWith(ui::Form& form, const std::string& script) {
    auto user = std::make_shared<ui::ScriptedUser>(script);
    ui::SetUser(user);
    form.Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_TRUE(user->Finished()) << user->StepsLeft() << " steps left";
    ui::SetUser(nullptr);
    return user;
}

// A box as the user saw it.
struct Box {
    std::string prompt;
    int32_t style = 0;
    std::string title;
};
inline std::vector<Box> BoxesOf(const ui::ScriptedUser& user) {
    std::vector<Box> boxes;
    for (const ui::MessageBoxInfo& b : user.MessageBoxes())
        boxes.push_back({b.Prompt, b.Style, b.Title});
    return boxes;
}

// The user saw exactly one box when `prompt` is not empty (a prompt ending in "*" is a prefix),
// with that style and title (an empty title is not compared), and none when it is empty.
inline void ExpectBox(const ui::ScriptedUser& user, const std::string& prompt, int32_t style,
                      const std::string& title) {
    std::vector<Box> boxes = BoxesOf(user);
    ASSERT_EQ(boxes.size(), prompt.empty() ? 0u : 1u);
    if (prompt.empty())
        return;
    if (prompt.back() == '*') {
        EXPECT_EQ(boxes[0].prompt.substr(0, prompt.size() - 1),
                  prompt.substr(0, prompt.size() - 1));
    } else {
        EXPECT_EQ(boxes[0].prompt, prompt);
    }
    EXPECT_EQ(boxes[0].style, style);
    if (!title.empty()) {
        EXPECT_EQ(boxes[0].title, title);
    }
}

// A rowset answer of one row with the given attribute text (already escaped for XML).
inline std::string OneRow(const std::string& attributes) {
    return "<xml xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">"
           "<rs:data><z:row " +
           attributes + "/></rs:data></xml>";
}

// A server error element in a 200 answer.
inline std::string ErrorAnswer(int32_t number) {
    return "<?xml version=\"1.0\"?><error number=\"" + std::to_string(number) +
           "\" source=\"TLXBLL.Application\" description=\"Scripted failure\"/>";
}

inline vztest::ScriptedAnswer Answer(const std::string& operation, const std::string& body) {
    return vztest::ScriptedAnswer(operation).body(body).contentType("text/xml");
}

// The link property `name` of the package at `path` (Empty when the file has none).
inline com::Variant LinkProperty(const std::string& path, const std::string& name) {
    for (const office::CustomProperty& p : office::ReadPackage(path, "test").custom)
        if (p.name == name)
            return p.value;
    return com::Variant();
}

// The requests of one operation, in order.
inline std::vector<vztest::LoggedRequest> RequestsOf(const vztest::TestServer& server,
                                                     const std::string& operation) {
    std::vector<vztest::LoggedRequest> found;
    for (const vztest::LoggedRequest& r : server.requests())
        if (r.operation == operation)
            found.push_back(r);
    return found;
}

// The parameters of a web-service request (query and form body), decoded.
inline std::map<std::string, std::string> Params(const vztest::LoggedRequest& r) {
    std::map<std::string, std::string> out;
    std::string all = r.target.substr(r.target.find('?') + 1) + "&" + r.body;
    std::stringstream pieces(all);
    std::string piece;
    while (std::getline(pieces, piece, '&')) {
        size_t eq = piece.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value;
        for (size_t i = eq + 1; i < piece.size(); ++i) {
            if (piece[i] == '+') {
                value += ' ';
            } else if (piece[i] == '%' && i + 2 < piece.size()) {
                value += static_cast<char>(std::stoi(piece.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                value += piece[i];
            }
        }
        out[piece.substr(0, eq)] = value;
    }
    return out;
}

}  // namespace savedialogtest
