// files.h - file access: Windows-style names, streams, directory listing, working directory
//
//   char path[TOLINUX_SIZE]; tolinux("C:\\data\\vna.cal", path);   // "/home/pi/data/vna.cal"
//   FILE* f = windows_compatible_fopen("vna.cal", "rb"); ... xfclose(f);
//   char e[FDIR_ENTRY_SIZE];
//   for (int r = fdir("*.cal", e, 0); r == 0; r = fdir("*.cal", e, 1)) use(e);
//   SetCurrentDirectory("D:\\music");
//
// Names: "C:"/"D:" become "/home/pi"/"/media/pi", backslashes become slashes, a " [DIR]"
// suffix and trailing blanks/slashes go; a name with a character outside the allowed set
// translates to "" (and then opens nothing).  Network pseudo-file names (TCP/UDP clients and
// servers) are not supported: opening one returns null; no name ever opens a socket.
// Handles are standard streams.  fdir keeps one listing open between calls (lock 17).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>

constexpr int TOLINUX_SIZE = 160;    // translated names hold at most 159 characters
constexpr int FDIR_NAME_MAX = 79;    // longer entry names are skipped
constexpr int FDIR_ENTRY_SIZE = 96;  // an fdir result fits in this many bytes
constexpr int CWD_BUFFER_SIZE = 80;

// Kind tags of pseudo-file records (first word of such a handle).
constexpr unsigned ETH_TCP_CLIENT = 0x33435310;
constexpr unsigned ETH_UDP_CLIENT = 0x33435311;
constexpr unsigned ETH_TCP_SERVER = 0x33435312;
constexpr unsigned ETH_UDP_SERVER = 0x33435313;

extern std::atomic<int> fdir_compatible;  // 1: 8.3-style listing

void tolinux(const char* name, char* dest);  // dest: TOLINUX_SIZE bytes
char* tolinux(const char* name);             // per-thread buffer, overwritten by the next call

FILE* windows_compatible_fopen(const char* name, const char* mode);
FILE* xfopen(const char* name, const char* mode);
int windows_compatible_fclose(FILE* f);
int xfclose(FILE* f);
size_t xfread(void* buffer, size_t size, size_t count, FILE* f);
size_t xfwrite(const void* data, size_t size, size_t count, FILE* f);
int xeof(FILE* f);
void xfseek(FILE* f, long offset, int origin);
int xfgetc(FILE* f);
void xfgets_new(char* buffer, int size, FILE* f);
void fgets_new(char* buffer, int size, FILE* f);

int fdir(const char* pattern, char* buf, int cont);  // 0 = entry in buf, 1 = end

void SetCurrentDirectory(const char* name);
int xchdir(const char* name);
void GetCurrentDirectory(int size, char* dest);
