/*
 * Shares the setup of the server-conversation tests and two readers of the server's request log.
 * Each ServerTest gets the process-wide registry store, a test server of its own whose URL the
 * test calls, and the login flag cleared both before and after, so no test inherits another's
 * login state.
 */
#include "tests/Components/WIRO/WIRO_Addin/Common/WebService_support.h"

#include "Common/WebService.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/RegistryStore_support.h"

namespace wstest {

// For GET, the text after the first '?' of the target, or empty text when there is none.
std::string ParameterTextOf(const vztest::LoggedRequest& r) {
    if (r.method == "POST")
        return r.body;
    auto q = r.target.find('?');
    return q == std::string::npos ? std::string() : r.target.substr(q + 1);
}

std::vector<std::string> HeaderNames(const vztest::LoggedRequest& r) {
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers)
        names.push_back(name);
    return names;
}

void ServerTest::SetUp() {
    testsupport::UseFreshStoreWithHivetool();
    server = std::make_unique<vztest::TestServer>();
    url = server->url();
    // Each test starts as a freshly loaded library would: not logged in.
    wiro::SetLoggedIn(false);
}

void ServerTest::TearDown() {
    wiro::SetLoggedIn(false);
    server.reset();
}

}  // namespace wstest
