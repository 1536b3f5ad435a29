// framebuffer_device.h — the Linux framebuffer device, or a stand-in when there is none.
//
// On the panel /dev/fb0 gives the screen size and depth and is mapped shared. Desktops, CI and
// Xvfb have no such device: then the display back end reports its screen size and the layer
// acts as a 32-bit framebuffer of that size kept in memory, so the rest of start-up (the
// full-screen rule, centring, canvas sizing, the "mapped" state the event thread waits for)
// runs unchanged.
//
//   if (fb_open_device() == 0) fb_use_memory(w, h);  // fills vinfo / finfo either way
//   fb_map();                                    // CRTCanvas, screensizebytes
//   ...
//   fb_unmap();                                  // CRTCanvas back to FB_UNMAPPED, device closed
#pragma once

#include <linux/fb.h>
#include <atomic>
#include <cstddef>

constexpr const char* FB_DEVICE_DEFAULT = "/dev/fb0";
constexpr int FB_STANDIN_BPP = 32;
constexpr std::size_t FB_PATH_SIZE = 64;

extern int fbfd;  // descriptor of the device, -1 without
extern fb_var_screeninfo vinfo;
extern fb_fix_screeninfo finfo;
extern std::atomic<unsigned char*> CRTCanvas;  // mapped framebuffer, FB_UNMAPPED when not
extern std::atomic<long> screensizebytes;      // smem_len
extern char fb_device_path[FB_PATH_SIZE];      // "/dev/fb0"

unsigned char* fb_unmapped();  // the (unsigned char*)-1 sentinel
#define FB_UNMAPPED (fb_unmapped())

// Opens the device and reads its fixed and variable information: 1 on success, 0 when there
// is no device to open, -1 when it opens but refuses the information requests (no stand-in
// then: a device that is there has to work).
int fb_open_device();
// No device: a w × h framebuffer of 32 bits per pixel in memory.
void fb_use_memory(int w, int h);
// Maps the device (or allocates the stand-in) into CRTCanvas; 1 on success.
int fb_map();
// Unmaps, closes the device; safe to call twice.
void fb_unmap();
