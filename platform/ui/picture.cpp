// Pictures: read from a file and decoded whole, so that a file that only starts like a picture
// (a truncated download, an error page) fails to load. GIF pictures (the server's icons) are
// read by giflib, which refuses a stream that ends early; bitmaps, PNG and JPEG by stb_image.
#include <gif_lib.h>
#include <stb_image.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/text.h"

namespace ui {

namespace {

// The format the file's first bytes name; empty for one the decoder is not asked to read.
std::string FormatOf(const std::vector<unsigned char>& bytes) {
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

// Reads a GIF picture whole: its size, or false when the data is no complete GIF stream.
bool DecodeGif(const std::vector<unsigned char>& bytes, int& width, int& height) {
    struct Reader {
        const std::vector<unsigned char>* bytes;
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
        return false;
    bool ok =
        DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SWidth > 0 && gif->SHeight > 0;
    width = gif->SWidth;
    height = gif->SHeight;
    DGifCloseFile(gif, &error);
    return ok;
}

// Reads a bitmap, PNG or JPEG picture whole: its size, or false when it cannot be decoded.
bool DecodeOther(const std::vector<unsigned char>& bytes, int& width, int& height) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                            &height, &channels, 0);
    if (!pixels)
        return false;
    stbi_image_free(pixels);
    return true;
}

}  // namespace

PicturePtr LoadPicture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        RaiseControlError(53, "LoadPicture");
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    if (file.bad())
        RaiseControlError(53, "LoadPicture");

    std::string format = FormatOf(bytes);
    int width = 0, height = 0;
    bool decoded = format == "gif" ? DecodeGif(bytes, width, height)
                                   : !format.empty() && DecodeOther(bytes, width, height);
    if (!decoded)
        RaiseControlError(481, "LoadPicture");
    return std::make_shared<Picture>(Picture{path, format, width, height});
}

}  // namespace ui
