// GIF pictures, the server's icons: the first image is decoded, as it is the one shown; the
// frames after it must all be there but are never decoded, so that a stream of a million frames
// costs a pass over its bytes rather than a decoder's work for each frame.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/ui/controls.h"
#include "tests/support/raised.h"

namespace {

using vztest::ErrorOf;

// A GIF of a 1 x 1 screen with a global map of two colours: `blocks`, then the trailer.
std::string Gif(const std::string& blocks) {
    return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19) + blocks +
           ";";
}

// A 1 x 1 image: its descriptor, the LZW code size and data that decode to one pixel.
const std::string kImage("\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
// The same image whose data end (the LZW end code) before its pixel: it cannot be decoded.
const std::string kBrokenImage("\x2c\0\0\0\0\x01\0\x01\0\0\x02\x01\x2c\0", 14);
// A 1 x 1 interlaced image with a local map of 256 colours.
const std::string kMappedImage = std::string("\x2c\0\0\0\0\x01\0\x01\0\xc7", 10) +
                                 std::string(768, '\0') +
                                 std::string("\x08\x04\x00\x01\x04\x04\0", 7);
// A graphic control (colour 0 transparent) and a comment.
const std::string kControl("\x21\xf9\x04\x01\0\0\0\0", 8);
const std::string kComment("\x21\xfe\x03\x61\x62\x63\0", 7);

std::string Repeated(const std::string& block, size_t times) {
    std::string all;
    all.reserve(block.size() * times);
    for (size_t i = 0; i < times; ++i)
        all += block;
    return all;
}

// The first image loads or fails as it decodes; a later frame, even a million that could not be
// decoded, costs no decoding, but the stream must run complete to its trailer.
TEST(GifPictures, OnlyTheFirstImageIsDecoded) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t error;
    };
    const std::string twoImages = Gif(kImage + kImage);
    const Case cases[] = {
        {"one image", Gif(kImage), 0},
        {"an image that cannot be decoded", Gif(kBrokenImage), 481},
        {"a second image that cannot be decoded", Gif(kImage + kBrokenImage), 0},
        {"a million images after the first that cannot be decoded",
         Gif(kImage + Repeated(kBrokenImage, 1000000)), 0},
        {"extensions, local colour maps, interlace",
         Gif(kControl + kMappedImage + kComment + kControl + kMappedImage + kImage), 0},
        {"no image", Gif(kComment), 481},
        {"a comment cut short before the first image", Gif("\x21\xfe\x05\x61\x62"), 481},
        {"an image after one that cannot be decoded", Gif(kBrokenImage + kImage), 481},
        {"cut short in the second image", twoImages.substr(0, twoImages.size() - 5), 481},
        {"without its trailer", twoImages.substr(0, twoImages.size() - 1), 481},
        {"an unknown block after the first image", Gif(kImage + "\x99"), 481},
        {"an extension cut short after the first image", Gif(kImage + "\x21\xfe\x05\x61\x62"), 481},
    };
    const std::string path =
        ::testing::TempDir() + "/ui_gif_test_" + std::to_string(getpid()) + ".gif";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        ui::PicturePtr picture;
        EXPECT_EQ(ErrorOf([&] { picture = ui::LoadPicture(path, ui::PictureFormats::GifOnly); }),
                  c.error);
        if (picture) {
            EXPECT_EQ(picture->Format, "gif");
            EXPECT_EQ(picture->Width, 1);
            EXPECT_EQ(picture->Height, 1);
        }
    }
    std::remove(path.c_str());
}

}  // namespace
