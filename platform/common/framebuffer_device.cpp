// The framebuffer device layer: /dev/fb0 when it exists, a 32-bit stand-in in memory otherwise.
#include "platform/framebuffer_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

int fbfd = -1;
fb_var_screeninfo vinfo{};
fb_fix_screeninfo finfo{};
// The same value mmap reports as MAP_FAILED means not mapped; null is not the mark, so users
// compare with FB_UNMAPPED.
std::atomic<unsigned char*> CRTCanvas{reinterpret_cast<unsigned char*>(static_cast<intptr_t>(-1))};
std::atomic<long> screensizebytes{0};
char fb_device_path[FB_PATH_SIZE] = "/dev/fb0";

namespace {
bool in_memory = false;  // CRTCanvas is the stand-in, not a mapping
std::size_t mapped_bytes = 0;
}  // namespace

unsigned char* fb_unmapped()
{
    return reinterpret_cast<unsigned char*>(static_cast<intptr_t>(-1));
}

int fb_open_device()
{
    if (fbfd >= 0) return 1;
    int fd = open(fb_device_path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    if (ioctl(fd, FBIOGET_FSCREENINFO, &finfo) != 0 || ioctl(fd, FBIOGET_VSCREENINFO, &vinfo) != 0) {
        close(fd);
        return -1;
    }
    // Stored only after both queries succeed, so a device that refused them leaves fbfd at -1 and
    // a later call tries to open it again.
    fbfd = fd;
    in_memory = false;
    return 1;
}

void fb_use_memory(int w, int h)
{
    std::memset(&vinfo, 0, sizeof vinfo);
    std::memset(&finfo, 0, sizeof finfo);
    vinfo.xres = vinfo.xres_virtual = static_cast<uint32_t>(w);
    vinfo.yres = vinfo.yres_virtual = static_cast<uint32_t>(h);
    vinfo.bits_per_pixel = FB_STANDIN_BPP;
    // Rows have no padding: 1024 × 600 gives 1024 × 4 = 4096 bytes a row and 4096 × 600 = 2457600
    // bytes in all, which fb_map then allocates.
    finfo.line_length = static_cast<uint32_t>(w) * (FB_STANDIN_BPP / 8);
    finfo.smem_len = finfo.line_length * static_cast<uint32_t>(h);
    in_memory = true;
}

int fb_map()
{
    if (CRTCanvas.load() != FB_UNMAPPED) return 1;
    std::size_t bytes = finfo.smem_len;
    if (bytes == 0) return 0;
    unsigned char* p = nullptr;
    if (in_memory) {
        p = static_cast<unsigned char*>(std::calloc(bytes, 1));
        if (p == nullptr) return 0;
    } else {
        void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fbfd, 0);
        if (m == MAP_FAILED) return 0;
        p = static_cast<unsigned char*>(m);
    }
    // munmap needs the same length later. CRTCanvas is stored last, so a thread that sees the new
    // pointer also sees the size.
    mapped_bytes = bytes;
    screensizebytes.store(static_cast<long>(bytes));
    CRTCanvas.store(p);
    return 1;
}

void fb_unmap()
{
    // The exchange hands the pointer to one caller only, so a repeated call finds the sentinel and
    // releases nothing twice.
    unsigned char* p = CRTCanvas.exchange(FB_UNMAPPED);
    if (p != FB_UNMAPPED) {
        if (in_memory)
            std::free(p);
        else
            munmap(p, mapped_bytes);
    }
    if (fbfd >= 0) {
        close(fbfd);
        fbfd = -1;
    }
}
