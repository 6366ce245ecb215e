// What the tests of the server conversation share: a test server of their own with a fresh
// registry store and folders, the login flag reset, and readers of the server's request log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/error.h"
#include "tests/support/raised.h"
#include "tests/support/testserver_process.h"

namespace wstest {

using vztest::Raised;
using vztest::RaisedBy;

// The query and form text of a logged request: the target's query for GET, the body for POST.
std::string ParameterTextOf(const vztest::LoggedRequest& r);
// The header names of a logged request, in order.
std::vector<std::string> HeaderNames(const vztest::LoggedRequest& r);

class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<vztest::TestServer> server;
    std::string url;  // the server's base URL
};

}  // namespace wstest
