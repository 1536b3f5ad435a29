// The canvas written as a PNG file.
#include "app/screenshot.h"

#include <stb/stb_image_write.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "graphics/canvas.h"

namespace {
constexpr int RGB_CHANNELS = 3;
constexpr long MAX_PIXELS = 1920L * 1200L;  // larger canvases are not written

// The request is handed over through this flag: screenshot_request fills pending_path only while
// it reads 0, and screenshot_serve reads the path only while it is 1.
std::atomic<int> pending{0};
char pending_path[SCREENSHOT_PATH_SIZE];
std::atomic<long> done{0};
std::atomic<int> last_ok{0};
// One frame of RGB bytes, kept between shots (no allocation per shot).
unsigned char rgb[MAX_PIXELS * RGB_CHANNELS];
}  // namespace

int screenshot_write_png(const char* path)
{
    const int w = static_cast<int>(crtx), h = static_cast<int>(crty);
    if (Canvas == nullptr || Canvas == reinterpret_cast<uint32_t*>(-1) || w <= 0 || h <= 0) return 0;
    // The largest canvas that fits has 1920 × 1200 × 3 = 6,912,000 bytes. Only the area counts, so
    // a tall canvas of the same area passes too.
    if (static_cast<long>(w) * h * RGB_CHANNELS > static_cast<long>(sizeof rgb)) return 0;
    for (long i = 0; i < static_cast<long>(w) * h; ++i) {
        const uint32_t p = Canvas[i];  // 0x00RRGGBB
        rgb[i * 3] = static_cast<unsigned char>(p >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(p >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(p);
    }
    return stbi_write_png(path, w, h, RGB_CHANNELS, rgb, w * RGB_CHANNELS) != 0;
}

int screenshot_request(const char* path)
{
    const std::size_t n = std::strlen(path);
    if (n == 0 || n + 1 > sizeof pending_path || pending.load() != 0) return 0;
    std::memcpy(pending_path, path, n + 1);
    // Raised after the copy, so the serving thread finds a complete path.
    pending.store(1);
    return 1;
}

void screenshot_serve()
{
    if (pending.load() == 0) return;
    // The result is stored before the count because a waiter watches screenshot_done() and then
    // reads screenshot_last_ok(). A failed write is counted too.
    last_ok.store(screenshot_write_png(pending_path));
    done.fetch_add(1);
    // Cleared last, so no new request overwrites the path during the write.
    pending.store(0);
}

long screenshot_done()
{
    return done.load();
}

int screenshot_last_ok()
{
    return last_ok.load();
}
