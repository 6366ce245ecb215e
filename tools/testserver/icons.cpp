#include "tools/testserver/icons.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace testserver {

namespace {

constexpr int kSize = 17;

// Collects variable-width codes least significant bit first, as GIF's LZW stream wants them.
class BitWriter {
  public:
    void put(unsigned code, int width) {
        for (int i = 0; i < width; ++i) {
            if (bit_ == 0) {
                bytes_.push_back(0);
            }
            if (code & (1u << i)) {
                bytes_.back() |= static_cast<std::uint8_t>(1u << bit_);
            }
            bit_ = (bit_ + 1) % 8;
        }
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    int bit_ = 0;
};

void putWord(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

bool isIconFile(const std::string& file) {
    return file == "project_wiro.gif" || file == "stage_wiro.gif" || file == "gate_wiro.gif";
}

std::string iconGif(const std::string& set, const std::string& file) {
    std::size_t hash = std::hash<std::string>{}(set + "/" + file);
    std::uint8_t red = static_cast<std::uint8_t>(hash),
                 green = static_cast<std::uint8_t>(hash >> 8),
                 blue = static_cast<std::uint8_t>(hash >> 16);

    std::string out = "GIF89a";
    putWord(out, kSize);
    putWord(out, kSize);
    out += static_cast<char>(0x91);  // global colour table of 4 entries
    out += '\0';                     // background colour index
    out += '\0';                     // pixel aspect ratio
    const std::uint8_t palette[4][3] = {
        {red, green, blue}, {0, 0, 0}, {192, 192, 192}, {255, 255, 255}};
    for (const auto& colour : palette) {
        for (std::uint8_t c : colour) {
            out += static_cast<char>(c);
        }
    }
    out += static_cast<char>(0x2C);  // image descriptor
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, kSize);
    putWord(out, kSize);
    out += '\0';

    // A filled square with a dark border. The code table is cleared after every second pixel so
    // that the codes stay three bits wide: simple, and valid for every decoder.
    const unsigned clear = 4, end = 5;
    BitWriter bits;
    int count = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (count % 2 == 0) {
                bits.put(clear, 3);
            }
            bool border = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
            bits.put(border ? 1 : 0, 3);
            ++count;
        }
    }
    bits.put(end, 3);

    out += static_cast<char>(2);  // minimum code size
    const auto& data = bits.bytes();
    for (std::size_t pos = 0; pos < data.size(); pos += 255) {
        std::size_t n = std::min<std::size_t>(255, data.size() - pos);
        out += static_cast<char>(n);
        out.append(reinterpret_cast<const char*>(data.data() + pos), n);
    }
    out += '\0';
    out += static_cast<char>(0x3B);
    return out;
}

}  // namespace testserver
