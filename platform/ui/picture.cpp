// Pictures: read from a file and decoded whole, so that a file that only starts like a picture
// (a truncated download, an error page) fails to load. Every format's size is read from its
// header first and checked against kMaxPictureSide and kMaxPicturePixels before a decoder
// allocates anything for its pixels. GIF pictures (the server's icons) are read by giflib, a
// line at a time, their first image only (the one shown); bitmaps, PNG and JPEG by stb_image,
// which is only ever given the pictures we ship (PictureFormats::Any): it has known memory
// faults on hostile data.
#include <gif_lib.h>
#include <stb_image.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/text.h"

namespace ui {

namespace {

using Bytes = std::vector<unsigned char>;

// The format the file's first bytes name; empty for one the decoder is not asked to read.
std::string FormatOf(const Bytes& bytes) {
    auto startsWith = [&](std::string_view magic) {
        return bytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), bytes.begin(), [](char m, unsigned char b) {
                   return static_cast<unsigned char>(m) == b;
               });
    };
    if (startsWith("BM"))
        return "bmp";
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return "gif";
    if (startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    return "";
}

bool SaneSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

uint32_t Le(const Bytes& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

uint32_t Be(const Bytes& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

struct Size {
    int64_t width = 0, height = 0;
};

// A bitmap's size from its headers; nothing when the headers are short, the size is not sane
// or the file cannot hold the pixel rows the headers announce.
std::optional<Size> BmpSize(const Bytes& b) {
    if (b.size() < 26)
        return std::nullopt;
    const uint32_t dataAt = Le(b, 10, 4);
    const uint32_t header = Le(b, 14, 4);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (header == 12) {  // the old core header: 16-bit sizes
        width = Le(b, 18, 2);
        height = Le(b, 20, 2);
        bits = Le(b, 24, 2);
    } else {
        if (header < 40 || b.size() < 14 + 40)
            return std::nullopt;
        width = static_cast<int32_t>(Le(b, 18, 4));
        height = static_cast<int32_t>(Le(b, 22, 4));
        bits = Le(b, 28, 2);
        compression = Le(b, 30, 4);
        if (height < 0)
            height = -height;  // rows stored top down
    }
    if (!SaneSize(width, height) || bits == 0 || bits > 32)
        return std::nullopt;
    // Uncompressed rows (plain or with bit-field masks) must all be there.
    if (compression == 0 || compression == 3) {
        const uint64_t row = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
        if (static_cast<uint64_t>(dataAt) + row * static_cast<uint64_t>(height) > b.size())
            return std::nullopt;
    }
    return Size{width, height};
}

std::optional<Size> PngSize(const Bytes& b) {
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    Size s{Be(b, 16, 4), Be(b, 20, 4)};
    return SaneSize(s.width, s.height) ? std::optional(s) : std::nullopt;
}

// A JPEG's size from its frame header, read through the segments before the first scan. Each
// Huffman table on the way must hold at most 256 codes: a decoder that trusts the counts
// writes past its tables.
std::optional<Size> JpegSize(const Bytes& b) {
    std::optional<Size> size;
    for (size_t at = 2;;) {
        while (at < b.size() && b[at] == 0xFF)
            ++at;  // a marker, after any fill bytes
        if (at >= b.size())
            return std::nullopt;
        const unsigned char marker = b[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a segment
        if (marker == 0xD9 || at + 2 > b.size())
            return std::nullopt;  // the end before any scan
        const size_t length = Be(b, at, 2);
        if (length < 2 || at + length > b.size())
            return std::nullopt;
        const size_t start = at + 2, end = at + length;
        if (marker == 0xDA)
            return size;  // the first scan: the frame header must have come
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            if (length < 8 || size)
                return std::nullopt;
            Size s{Be(b, start + 3, 2), Be(b, start + 1, 2)};
            if (!SaneSize(s.width, s.height))
                return std::nullopt;
            size = s;
        } else if (marker == 0xC4) {
            for (size_t t = start; t < end;) {
                if (t + 17 > end)
                    return std::nullopt;
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i)
                    codes += b[t + i];
                if (codes > 256 || t + 17 + codes > end)
                    return std::nullopt;
                t += 17 + codes;
            }
        }
        at = end;
    }
}

// Steps over the GIF block at `at`, an extension or an image, each with its data in
// sub-blocks, decoding nothing: false when it is not one or runs past the end.
bool SkipGifBlock(const Bytes& b, size_t& at) {
    if (at >= b.size())
        return false;
    const unsigned char introducer = b[at++];
    if (introducer == 0x21) {
        ++at;  // the extension's label
    } else if (introducer == 0x2C) {
        // The image's descriptor, any local colour map, the LZW code size.
        if (at + 9 > b.size())
            return false;
        const unsigned flags = b[at + 8];
        at += 9;
        if (flags & 0x80)
            at += size_t{3} << ((flags & 7) + 1);
        ++at;
    } else {
        return false;
    }
    while (at < b.size()) {  // sub-blocks up to the empty one that ends them
        const size_t length = b[at++];
        if (length == 0)
            return true;
        at += length;
    }
    return false;
}

// Reads a GIF picture: its size, or nothing when the data is no complete GIF stream, its first
// image cannot be decoded, or a size in it is not sane. Only the first image is decoded, a
// line at a time: it is the one shown. The blocks around it are only checked to be all there,
// so that a stream of millions of frames or extensions costs a pass over its bytes, not a
// decoder's setup and record for each of them.
std::optional<Size> DecodeGif(const Bytes& bytes) {
    struct Reader {
        const Bytes* bytes;
        size_t at = 0;
    } reader{&bytes};
    auto read = [](GifFileType* gif, GifByteType* into, int wanted) -> int {
        auto* r = static_cast<Reader*>(gif->UserData);
        size_t n = std::min(static_cast<size_t>(wanted), r->bytes->size() - r->at);
        std::memcpy(into, r->bytes->data() + r->at, n);
        r->at += n;
        return static_cast<int>(n);
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, read, &error);
    if (!gif)
        return std::nullopt;
    struct Closer {
        GifFileType* gif;
        ~Closer() {
            int ignored = 0;
            DGifCloseFile(gif, &ignored);
        }
    } closer{gif};
    const Size size{gif->SWidth, gif->SHeight};
    if (!SaneSize(size.width, size.height))
        return std::nullopt;
    // Extensions before the first image tell nothing of its size or pixels: they are stepped
    // over, and giflib reads on from the image.
    while (reader.at < bytes.size() && bytes[reader.at] == 0x21)
        if (!SkipGifBlock(bytes, reader.at))
            return std::nullopt;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || type != IMAGE_DESC_RECORD_TYPE)
        return std::nullopt;  // broken, or no image at all
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return std::nullopt;
    const int64_t width = gif->Image.Width, height = gif->Image.Height;
    if (!SaneSize(width, height))
        return std::nullopt;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int64_t y = 0; y < height; ++y)
        if (DGifGetLine(gif, line.data(), static_cast<int>(width)) == GIF_ERROR)
            return std::nullopt;
    // The last line read the image's data up to its end; the rest of the stream must run
    // complete to the trailer.
    while (reader.at < bytes.size() && bytes[reader.at] != 0x3B)
        if (!SkipGifBlock(bytes, reader.at))
            return std::nullopt;
    if (reader.at >= bytes.size())
        return std::nullopt;
    return size;
}

// Reads a bitmap, PNG or JPEG picture whole once its headers passed: its size, or nothing
// when it cannot be decoded.
std::optional<Size> DecodeOther(const Bytes& bytes, const std::string& format) {
    std::optional<Size> size = format == "bmp"    ? BmpSize(bytes)
                               : format == "png"  ? PngSize(bytes)
                               : format == "jpeg" ? JpegSize(bytes)
                                                  : std::nullopt;
    if (!size || bytes.size() > static_cast<size_t>(INT32_MAX))
        return std::nullopt;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                            &height, &channels, 0);
    if (!pixels)
        return std::nullopt;
    stbi_image_free(pixels);
    if (width != size->width || height != size->height)
        return std::nullopt;
    return size;
}

}  // namespace

PicturePtr LoadPicture(const std::string& path, PictureFormats formats) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        RaiseControlError(53, "LoadPicture");
    // The bytes are read into room taken once, at the file's size when it has one.
    Bytes bytes;
    std::error_code error;
    if (const uintmax_t length = std::filesystem::file_size(path, error); !error)
        bytes.reserve(static_cast<size_t>(length));
    for (char chunk[1 << 16]; file.read(chunk, sizeof chunk) || file.gcount() > 0;)
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    if (file.bad())
        RaiseControlError(53, "LoadPicture");

    std::string format = FormatOf(bytes);
    std::optional<Size> size;
    if (format == "gif")
        size = DecodeGif(bytes);
    else if (!format.empty() && formats == PictureFormats::Any)
        size = DecodeOther(bytes, format);
    if (!size)
        RaiseControlError(481, "LoadPicture");
    return std::make_shared<Picture>(Picture{path, format, static_cast<int32_t>(size->width),
                                             static_cast<int32_t>(size->height)});
}

}  // namespace ui
