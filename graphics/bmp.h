// bmp.h — painting Windows BMP files (8-bit coverage masks and 24-bit colour).
//
//   v_locate(x, y); bmp_paint("$logo.bmp");   // what v_paint does with a file name
//
// Only 8- and 24-bit files with a width and height of 1..BMP_MAX_SIDE are drawn;
// anything else, or a file that cannot be opened, returns 0. Short pixel data draws the rows
// that are complete.
#pragma once

constexpr int BMP_MAX_SIDE = 0xFFFF;

int bmp_paint(const char* name);
