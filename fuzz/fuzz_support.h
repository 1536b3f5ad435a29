// fuzz_support.h — what every fuzz target shares: a private scratch directory, writing the
// input to a file there, and a small canvas of its own.
//
//   static fuzz::scratch dir;                       // mkdtemp'd once, removed at exit
//   std::string path = dir.write("in.bmp", data, size);
//   fuzz::attach_canvas(64, 48);                    // exact-size heap buffer: ASan sees overruns
//   FUZZ_CHECK(cond);                               // aborts (and so reports) when false
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/images.h"

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace fuzz {

// A directory of this process alone; emptied and removed when the process ends normally.
class scratch {
public:
    scratch()
    {
        const char* base = std::getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : "/tmp") + "/quesmar-fuzz-XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) std::abort();
        dir_ = buf.data();
    }
    ~scratch()
    {
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    unlink((dir_ + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(dir_.c_str());
    }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;

    const std::string& path() const { return dir_; }
    std::string file(const char* name) const { return dir_ + "/" + name; }
    // Writes the bytes to <dir>/<name> and returns that path.
    std::string write(const char* name, const uint8_t* data, size_t size) const
    {
        std::string p = file(name);
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
        return p;
    }

private:
    std::string dir_;
};

// The program directory (MyDir) of a fuzz run: a private scratch folder, made on first use,
// where images named by the input are looked up.
inline scratch& program_dir()
{
    static scratch dir;
    static const bool named = [] {
        std::snprintf(MyDir, sizeof MyDir, "%s", dir.path().c_str());
        return true;
    }();
    (void)named;
    return dir;
}

// Attaches a zeroed w × h canvas held in a heap block of exactly that size.
inline void attach_canvas(int w, int h)
{
    static std::vector<uint32_t> pixels;
    static int cw = 0, ch = 0;
    if (cw != w || ch != h) {
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        pixels.shrink_to_fit();
        cw = w;
        ch = h;
        Canvas = pixels.data();
        crtx = w;
        crty = h;
        screensize = static_cast<long>(w) * h;
        crt_init(w, h);
    } else {
        std::fill(pixels.begin(), pixels.end(), 0u);
    }
    TRASPARENT = 255;
    vid_self() = vid_vect{};
    vid_scala = 256;
    _interpolate_ = 0;
}

// A w × h 24-bit BMP file with a colour ramp (for inline images of printed text).
inline std::vector<uint8_t> small_bmp(int w, int h)
{
    const uint32_t row = static_cast<uint32_t>(w * 3 + 3) & ~3u, data = row * static_cast<uint32_t>(h);
    std::vector<uint8_t> b = {'B', 'M'};
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(54 + data, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(w), 4);
    put(static_cast<uint32_t>(h), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(data, 4);
    for (int i = 0; i < 4; i++) put(0, 4);
    for (uint32_t i = 0; i < data; i++) b.push_back(static_cast<uint8_t>(i * 7));
    return b;
}

// Little reader of the leading parameter bytes of an input.
struct bytes {
    const uint8_t* p;
    size_t n;
    uint8_t u8() { return n ? (n--, *p++) : 0; }
    uint16_t u16()
    {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
};

}  // namespace fuzz
