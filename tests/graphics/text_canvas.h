// A canvas of the test's own for text drawing, plus a temporary working directory holding the
// DejaVu fonts under FONTS/ (as the program finds them), and stderr capture.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/text_print.h"

namespace text_test {

inline const std::string DEJAVU = "/usr/share/fonts/truetype/dejavu/";

// Points the canvas globals at a buffer of its own; the text state of task 0 starts cleared.
struct canvas_buffer {
    std::vector<uint32_t> px;
    explicit canvas_buffer(int w = 240, int h = 120, uint32_t fill = 0) { attach(w, h, fill); }
    ~canvas_buffer()
    {
        Canvas = CANVAS_NONE;
        frame_vect = framebuffer = FrameVector = nullptr;
    }
    void attach(int w, int h, uint32_t fill)
    {
        px.assign(static_cast<size_t>(w) * h, fill);
        Canvas = px.data();
        screensize = static_cast<long>(w) * h;
        crtx = w;
        crty = h;
        crt_init(w, h);
        TRASPARENT = 255;
        vid_self() = vid_vect{};
        CSET = 0;
    }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(x + y * crtx)] & 0xFFFFFF; }
    void fill(uint32_t v) { std::fill(px.begin(), px.end(), v); }
    long count_not(uint32_t v) const
    {
        long n = 0;
        for (uint32_t p : px) n += (p & 0xFFFFFF) != v;
        return n;
    }
    // Bounding box of the pixels that differ from v: x0, y0, x1, y1 (inclusive); x0 = -1 if none.
    std::array<int, 4> box_not(uint32_t v) const
    {
        std::array<int, 4> b{-1, -1, -1, -1};
        for (int y = 0; y < crty; ++y)
            for (int x = 0; x < crtx; ++x)
                if (at(x, y) != v) {
                    if (b[0] < 0) b = {x, y, x, y};
                    b[0] = std::min(b[0], x);
                    b[1] = std::min(b[1], y);
                    b[2] = std::max(b[2], x);
                    b[3] = std::max(b[3], y);
                }
        return b;
    }
};

inline std::vector<unsigned char> read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::vector<unsigned char>& data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A mkdtemp directory made the working directory, with FONTS/default.ttf and FONTS/cour.ttf.
struct font_dir {
    std::string path;
    int old_cwd = -1;
    font_dir()
    {
        char tmpl[] = "/tmp/quesmar-fonts-XXXXXX";
        const char* d = mkdtemp(tmpl);
        EXPECT_NE(d, nullptr);
        path = d ? d : "/tmp";
        old_cwd = open(".", O_RDONLY | O_DIRECTORY);
        EXPECT_EQ(chdir(path.c_str()), 0);
        mkdir_p("FONTS");
        write_file("FONTS/default.ttf", read_file(DEJAVU + "DejaVuSans.ttf"));
        write_file("FONTS/cour.ttf", read_file(DEJAVU + "DejaVuSansMono.ttf"));
    }
    ~font_dir()
    {
        if (old_cwd >= 0) {
            EXPECT_EQ(fchdir(old_cwd), 0);
            close(old_cwd);
        }
        std::string cmd = "rm -rf '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    static void mkdir_p(const char* d) { EXPECT_EQ(::mkdir(d, 0755), 0); }
};

// Collects what is written to stderr (file descriptor 2) while it lives.
struct stderr_capture {
    int saved = -1;
    FILE* tmp = nullptr;
    stderr_capture()
    {
        std::fflush(stderr);
        tmp = std::tmpfile();
        saved = dup(2);
        dup2(fileno(tmp), 2);
    }
    std::string text()
    {
        std::fflush(stderr);
        long n = std::ftell(tmp);
        std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
        std::rewind(tmp);
        if (n > 0 && std::fread(s.data(), 1, s.size(), tmp) != s.size()) s.clear();
        std::fseek(tmp, 0, SEEK_END);
        return s;
    }
    ~stderr_capture()
    {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::fclose(tmp);
    }
};

// A BMP file: 24-bit pixels (0xRRGGBB, top row first) or a header with another depth.
inline std::vector<unsigned char> make_bmp(int w, int h, int bits, uint32_t colour)
{
    int row = ((w * bits / 8) + 3) & ~3;
    int data = 54 + (bits == 8 ? 1024 : 0);
    std::vector<unsigned char> b(static_cast<size_t>(data + row * h), 0);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, static_cast<uint32_t>(data));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = static_cast<unsigned char>(bits);
    for (int y = 0; y < h && bits == 24; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &b[static_cast<size_t>(data + y * row + 3 * x)];
            p[0] = colour & 0xFF;
            p[1] = (colour >> 8) & 0xFF;
            p[2] = (colour >> 16) & 0xFF;
        }
    return b;
}

}  // namespace text_test
