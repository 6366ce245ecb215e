// Another office program, LibreOffice, for the tests that check that it reads the link
// properties the simulated hosts write. It is optional: a test without it, or without the
// part of it that converts one kind of document, skips that case and says why.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/office/package_fixture.h"
#include "tests/support/program_run.h"

namespace office_fixture {

class OfficeSuite {
  public:
    OfficeSuite() {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin";
        for (size_t start = 0; start <= dirs.size() && program_.empty();) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            std::string candidate = dirs.substr(start, end - start) + "/soffice";
            if (access(candidate.c_str(), X_OK) == 0)
                program_ = candidate;
            start = end + 1;
        }
    }

    // Empty when the suite can convert a document of `extension` (".doc", ".odt", ...); else
    // the reason it cannot.
    std::string Missing(const std::string& extension) const {
        if (program_.empty())
            return "LibreOffice (soffice) is not installed";
        const Module m = ModuleOf(extension);
        char real[PATH_MAX];
        if (!realpath(program_.c_str(), real))
            return "the LibreOffice program " + program_ + " cannot be resolved";
        std::string folder(real);
        folder = folder.substr(0, folder.rfind('/'));
        if (access((folder + "/" + m.library).c_str(), R_OK) != 0)
            return std::string("LibreOffice ") + m.name + " is not installed (" + m.package + ")";
        return {};
    }

    // Converts `file` to the suite's flat XML format of its kind (.fodt, .fods, .fodp) in
    // `folder`, where custom properties are user-defined meta fields; answers that file's text.
    std::string ConvertToFlat(const std::string& file, const std::string& folder) const {
        const std::string ext = file.substr(file.rfind('.'));
        const std::string flat = ModuleOf(ext).flat;
        vztest::Outcome r = vztest::RunProgram(
            program_, {"-env:UserInstallation=file://" + folder + "/profile", "--headless",
                       "--norestore", "--convert-to", flat, "--outdir", folder, file});
        if (r.status != 0)
            return "conversion failed: " + r.out + r.err;
        std::string base = file.substr(file.rfind('/') + 1);
        base = base.substr(0, base.rfind('.'));
        return ReadFile(folder + "/" + base + "." + flat);
    }

  private:
    struct Module {
        const char* name;
        const char* package;
        const char* library;  // what the package installs beside the program
        const char* flat;
    };
    static Module ModuleOf(const std::string& ext) {
        if (ext == ".xls" || ext == ".xlsb" || ext == ".ods")
            return {"Calc", "libreoffice-calc-nogui", "libsclo.so", "fods"};
        if (ext == ".ppt" || ext == ".odp")
            return {"Impress", "libreoffice-impress-nogui", "libslideshowlo.so", "fodp"};
        return {"Writer", "libreoffice-writer-nogui", "libswlo.so", "fodt"};
    }
    std::string program_;
};

// Expects the suite's flat file `flat` to hold the link that WriteLinkProperties(doc,
// "https://vantora.example/srv", 40) wrote: the server and the first id, as user-defined fields.
inline void ExpectFlatHoldsTheLink(const std::string& flat) {
    EXPECT_NE(flat.find("meta:name=\"TLX_SYS_Server\""), std::string::npos) << flat.substr(0, 300);
    EXPECT_NE(flat.find("https://vantora.example/srv"), std::string::npos);
    auto at = flat.find("meta:name=\"TLX_SYS_ProjectID\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(flat.find(">40<", at), std::string::npos);
}

}  // namespace office_fixture
