// The binary stream: a growable byte buffer with a position, saved to a file in one piece.
//
// Shaped after the stream object that answers of binary downloads are written into: set Type
// to binary, Open, Write the bytes, SaveToFile, Close. Operating on a closed stream, changing
// the type of a stream that holds data, or saving over an existing file without the overwrite
// option raise com::Error with the numbers that object raises (below), source "Stream".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace stream {

enum StreamType : int32_t { adTypeBinary = 1, adTypeText = 2 };
enum SaveOptions : int32_t { adSaveCreateNotExist = 1, adSaveCreateOverWrite = 2 };

// Error numbers of the stream.
inline constexpr int32_t kErrArgumentsConflict = static_cast<int32_t>(0x800A0BB9);  // 3001
inline constexpr int32_t kErrWriteToFileFailed = static_cast<int32_t>(0x800A0BBC);  // 3004
inline constexpr int32_t kErrObjectClosed = static_cast<int32_t>(0x800A0E78);       // 3704
inline constexpr int32_t kErrObjectOpen = static_cast<int32_t>(0x800A0E79);         // 3705

class Stream {
  public:
    // Binary or text; may change only while the stream is empty or its position is 0.
    int32_t Type() const { return type_; }
    void SetType(int32_t type);

    void Open();   // an empty stream at position 0; raises when it is open already
    void Close();  // drops the data; raises when it is not open
    bool IsOpen() const { return open_; }

    // Writes at the current position (overwriting, then growing) and moves the position past
    // the written bytes. The vector form takes the bytes over when the stream is empty.
    void Write(std::span<const uint8_t> bytes);
    void Write(std::vector<uint8_t>&& bytes);
    // Reads up to `count` bytes from the position (all the rest when count < 0).
    std::vector<uint8_t> Read(int64_t count = -1);

    int64_t Size() const;
    int64_t Position() const;
    void SetPosition(int64_t position);

    // Writes the whole content to `path`: with adSaveCreateNotExist the file must not exist
    // yet, with adSaveCreateOverWrite an existing file is replaced. The position goes to 0.
    void SaveToFile(const std::string& path, int32_t options = adSaveCreateNotExist);

  private:
    void RequireOpen() const;

    int32_t type_ = adTypeText;
    bool open_ = false;
    std::vector<uint8_t> data_;
    size_t position_ = 0;
};

}  // namespace stream
