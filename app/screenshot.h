// screenshot.h — the canvas as a PNG file (the --sim console's "shot FILE").
//
//   screenshot_request("main.png");   // any thread: taken at the start of the next pass
//   screenshot_serve();               // main thread, once per pass (the main page's entry)
//   screenshot_write_png("x.png");    // main thread: the canvas now; 1 when written
//
// A request made from another thread is taken on the main thread between passes, so the file
// holds a whole frame, never one half drawn. screenshot_done() counts the files written.
#pragma once

constexpr int SCREENSHOT_PATH_SIZE = 256;

int screenshot_write_png(const char* path);
// 1 when queued; 0 when a request is still pending or the path is too long.
int screenshot_request(const char* path);
void screenshot_serve();
// Requests served so far, and whether the last one was written.
long screenshot_done();
int screenshot_last_ok();
