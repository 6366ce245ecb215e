/*
 * Tests of stream::Stream in binary mode: writes grow the size and move the position, saving
 * replaces a file only when asked, and calls on a closed stream or with conflicting types raise
 * errors. ErrorOf gives the error code a call raises. The test files live under TMPDIR with the
 * pid in their names and are unlinked at the end of each test.
 */
#include "platform/stream/stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/com/error.h"
#include "tests/support/raised.h"

namespace {

// The pid in the name keeps runs apart, and an unset TMPDIR falls back to /tmp.
std::string TempPath(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/vzstream_" + std::to_string(getpid()) + "_" + name;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using vztest::ErrorOf;

TEST(Stream, WritesBinaryBytesAndSavesThemWhole) {
    stream::Stream s;
    s.SetType(stream::adTypeBinary);
    s.Open();
    // The 0 and 0xFF bytes would show any text handling of the data.
    std::vector<uint8_t> bytes = {'G', 'I', 'F', 0, 0xFF, '8'};
    s.Write(std::vector<uint8_t>(bytes));
    EXPECT_EQ(s.Size(), 6);
    EXPECT_EQ(s.Position(), 6);  // at the end of the data, as the answer stream is handed out
    // Appends the first two bytes at position 6, so the size becomes 6 + 2 = 8.
    s.Write(std::span<const uint8_t>(bytes.data(), 2));
    EXPECT_EQ(s.Size(), 8);

    std::string path = TempPath("whole");
    // Unlinking first makes the save start with no file there.
    unlink(path.c_str());
    s.SaveToFile(path, stream::adSaveCreateOverWrite);
    // The literal is split so that \xFF does not absorb the 8 as a hex digit. The explicit length
    // 8 keeps the embedded NUL.
    EXPECT_EQ(FileText(path), std::string("GIF\0\xFF"
                                          "8GI",
                                          8));
    // Position 3 reads bytes 3 and 4, which are 0 and 0xFF.
    s.SetPosition(3);
    EXPECT_EQ(s.Read(2), (std::vector<uint8_t>{0, 0xFF}));
    s.Close();
    unlink(path.c_str());
}

TEST(Stream, SaveToFileOverwritesOnlyWhenAsked) {
    std::string path = TempPath("exists");
    std::ofstream(path) << "old content that is longer";
    stream::Stream s;
    s.SetType(stream::adTypeBinary);
    s.Open();
    s.Write(std::vector<uint8_t>{'n', 'e', 'w'});
    // adSaveCreateNotExist on an existing file raises and must leave its contents unchanged.
    EXPECT_EQ(ErrorOf([&] { s.SaveToFile(path, stream::adSaveCreateNotExist); }),
              stream::kErrWriteToFileFailed);
    EXPECT_EQ(FileText(path), "old content that is longer");
    s.SaveToFile(path, stream::adSaveCreateOverWrite);
    EXPECT_EQ(FileText(path), "new");  // replaced, not overwritten in place
    unlink(path.c_str());
}

TEST(Stream, ClosedStreamAndBadArgumentsRaise) {
    stream::Stream s;
    // A closed stream raises kErrObjectClosed for Write, Size and Close.
    EXPECT_EQ(ErrorOf([&] { s.Write(std::vector<uint8_t>{1}); }), stream::kErrObjectClosed);
    EXPECT_EQ(ErrorOf([&] { (void)s.Size(); }), stream::kErrObjectClosed);
    EXPECT_EQ(ErrorOf([&] { s.Close(); }), stream::kErrObjectClosed);
    // Type 3 is neither binary nor text, and it is refused even on a closed stream.
    EXPECT_EQ(ErrorOf([&] { s.SetType(3); }), stream::kErrArgumentsConflict);
    s.Open();
    EXPECT_EQ(ErrorOf([&] { s.Open(); }), stream::kErrObjectOpen);
    s.SetType(stream::adTypeBinary);
    s.Write(std::vector<uint8_t>{1, 2});
    // The type cannot change under data that was written in the other type.
    EXPECT_EQ(ErrorOf([&] { s.SetType(stream::adTypeText); }), stream::kErrArgumentsConflict);
    // A save into a missing folder raises kErrWriteToFileFailed.
    EXPECT_EQ(ErrorOf([&] { s.SaveToFile("/nonexistent-folder/x.gif"); }),
              stream::kErrWriteToFileFailed);
}

}  // namespace
