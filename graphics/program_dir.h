// program_dir.h — the program's directory, base of the "$name" image files and of the inline
// images of printed text.
//
//   std::snprintf(path, sizeof path, "%s/%s", MyDir, name + 1);   // "$icon.bmp" → MyDir/icon.bmp
//
// Defined here, once, in the lowest layer that reads it; "/home/pi" until the program's
// start-up (app/) writes the directory of its own binary into it, before any thread starts.
// Tools and tests use the default or write their own folder. Read by the GUI thread only.
#pragma once

constexpr int PROGRAM_DIR_SIZE = 120;  // bytes of MyDir, the terminating zero included
extern char MyDir[PROGRAM_DIR_SIZE];
