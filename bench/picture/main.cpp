// bench_picture: the processor time and peak memory of loading a server icon that is a hostile
// GIF under the 64 MiB bound on an answer, next to reading its bytes: one of millions of
// one-pixel frames (15 bytes each), and one whose single image follows millions of comment
// blocks (5 bytes each). Each load and each read runs in a child process of its own, so its
// figures are its own.
//
//   ./run bench picture [MiB...]            the table, for files of 57 and 63 MiB by default
//   bench_picture write frames|comments MiB FILE
//   bench_picture load|read FILE            one load or one read, to be timed from outside
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/arguments.h"
#include "bench/child_measure.h"
#include "platform/com/error.h"
#include "platform/ui/controls.h"

namespace {

using bench::InChild;
using bench::Measure;
using bench::MiB;
using bench::Read;

// A 1 x 1 screen with a global colour map of two colours.
const std::string kHead("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
// A 1 x 1 image: its descriptor and its LZW data.
const std::string kFrame("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
const std::string kComment("\x21\xfe\x01x\x00", 5);

// Writes a GIF of about `mib` MiB: one-pixel frames after the header, or one frame after
// comment blocks. Returns the number of frames or comments.
size_t WriteGif(const std::string& kind, size_t mib, const std::string& path) {
    if (kind != "frames" && kind != "comments")
        throw std::runtime_error("not frames or comments: " + kind);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string& unit = kind == "frames" ? kFrame : kComment;
    const size_t count = ((mib << 20) - kHead.size() - kFrame.size() - 1) / unit.size();
    std::string chunk;
    for (int i = 0; i < 4096; ++i)
        chunk += unit;
    out << kHead;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min<size_t>(4096, count - done);
        out.write(chunk.data(), static_cast<std::streamsize>(n * unit.size()));
        done += n;
    }
    if (kind != "frames")
        out << kFrame;
    out << ';';
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
    return count;
}

// Loads the picture: 0 with its size printed, or the error number it raised.
int Load(const std::string& path) {
    try {
        ui::PicturePtr p = ui::LoadPicture(path, ui::PictureFormats::GifOnly);
        std::printf("%d x %d\n", p->Width, p->Height);
        return 0;
    } catch (const com::Error& e) {
        std::printf("error %d\n", e.Number());
        return e.Number() & 0xFF ? e.Number() & 0xFF : 1;
    }
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_picture [MiB...]            the table, for files of 57 and 63 MiB\n"
    "                                         when no size is given\n"
    "       bench_picture write frames|comments MiB FILE\n"
    "       bench_picture load|read FILE      one step, to be timed from outside\n"
    "The processor time and peak memory of loading a server icon that is a hostile\n"
    "GIF (millions of one-pixel frames, or one image after millions of comment\n"
    "blocks), next to reading its bytes; each step in a child process of its own.\n";

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (bench::AsksForHelp(argc, argv)) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (command == "write" && argc == 5) {
            std::printf("%zu %s\n", WriteGif(argv[2], MiB(argv[3]), argv[4]), argv[2]);
            return 0;
        }
        if (command == "load" && argc == 3)
            return Load(argv[2]);
        if (command == "read" && argc == 3)
            return Read(argv[2]);

        std::vector<size_t> sizesMiB = {57, 63};
        if (argc > 1) {
            sizesMiB.clear();
            for (int i = 1; i < argc; ++i)
                sizesMiB.push_back(MiB(argv[i]));
        }
        char tmpl[] = "/tmp/bench-picture-XXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("no temporary folder");
        const std::string path = std::string(tmpl) + "/icon.gif";
        std::printf("%4s %-9s %10s %10s %10s %10s %10s  %s\n", "MiB", "kind", "count", "read CPU",
                    "read peak", "load CPU", "load peak", "loaded");
        for (size_t mib : sizesMiB) {
            for (const char* kind : {"frames", "comments"}) {
                const size_t count = WriteGif(kind, mib, path);
                Measure read = InChild([&] { return Read(path); });
                Measure load = InChild([&] { return Load(path); });
                std::printf("%4zu %-9s %10zu %8.3f s %6.1f MiB %8.3f s %6.1f MiB  %s\n", mib, kind,
                            count, read.cpu, read.peakMiB, load.cpu, load.peakMiB,
                            load.said.c_str());
            }
        }
        std::remove(path.c_str());
        rmdir(tmpl);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_picture: %s\n", e.what());
        return 1;
    }
}
