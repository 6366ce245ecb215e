// The login flag shared through the Excel add-in library's CLogin, as a second add-in of the
// same host process sees it.
#include "Common/CLogin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "Common/ServerOperations.h"
#include "Common/WebService.h"
#include "platform/com/class_registry.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/WebService_support.h"

namespace {

using LoginFlag = wstest::ServerTest;

std::string ExcelLibrary() {
    return std::string(VZ_BINARY_DIR) +
           "/Components/WIRO/WIRO_Addin/Excel/libVantoraVEZivireExcel.so";
}

// Registers the built Excel library in the test's registry store, as its installer does.
void RegisterExcel(bool reg) {
    void* lib = dlopen(ExcelLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto fn = reinterpret_cast<int32_t (*)()>(
        dlsym(lib, reg ? "DllRegisterServer" : "DllUnregisterServer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), com::S_OK);
}

TEST_F(LoginFlag, WithoutTheExcelLibraryTheOwnFlagCounts) {
    EXPECT_EQ(wiro::CreateCLogin(), nullptr);
    EXPECT_TRUE(wiro::IsNotLoggedIn());
    wiro::ops::GetUserID(url);
    EXPECT_FALSE(wiro::IsNotLoggedIn());
    wiro::ops::GetUserID(url);
    EXPECT_EQ(server->requests().size(), 3u);  // the access log once, then two requests
}

TEST_F(LoginFlag, ASecondAddinFindsTheFlagSetAndSkipsTheAccessLog) {
    RegisterExcel(true);
    // The Excel add-in logged in earlier in this process.
    std::shared_ptr<wiro::_CLogin> excel = wiro::CreateCLogin();
    ASSERT_NE(excel, nullptr);
    EXPECT_FALSE(excel->get_IsLoggedIn());
    excel->put_IsLoggedIn(true);
    // Every CLogin object reads the one flag of the Excel library, not this library's own.
    std::shared_ptr<wiro::_CLogin> another = wiro::CreateCLogin();
    ASSERT_NE(another, nullptr);
    EXPECT_NE(another.get(), excel.get());
    EXPECT_TRUE(another->get_IsLoggedIn());
    EXPECT_FALSE(wiro::g_bLoggedIn);

    EXPECT_FALSE(wiro::IsNotLoggedIn());
    wiro::ops::GetUserID(url);
    auto log = server->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].operation, "GetUserID");

    // Setting the flag writes it through to the Excel library as well.
    wiro::SetLoggedIn(false);
    EXPECT_FALSE(excel->get_IsLoggedIn());
    EXPECT_TRUE(wiro::IsNotLoggedIn());
    wiro::ops::GetUserID(url);
    EXPECT_TRUE(excel->get_IsLoggedIn());
    RegisterExcel(false);
    EXPECT_EQ(wiro::CreateCLogin(), nullptr);
}

}  // namespace
