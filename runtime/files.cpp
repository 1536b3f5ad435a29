// File names in Windows or Linux form, streams, directory listing, working directory.
#include "runtime/files.h"

#include "runtime/locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cstring>

// Translates Windows-style names into Linux paths and builds file opening, directory listing and
// directory changes on the result. A name that tolinux rejects comes back as "", and opening or
// entering "" fails. A listing lives in one process-wide DIR pointer: fdir with cont 0 opens it,
// later calls read on from there, and reaching the end closes it. Lock 17 is held inside each of
// these calls but not between them. The stream wrappers answer a null stream themselves instead of
// passing it to the C library.
std::atomic<int> fdir_compatible;

namespace {

constexpr int NAME_MAX_CHARS = TOLINUX_SIZE - 1;
constexpr int TRIM_FLOOR = 4;        // trailing trimming never goes below this length
// The longer prefix, "/media/pi", has 9 characters, so a translated drive name has at most 149 and
// fits the 159 available.
constexpr int DRIVE_REST_MAX = 140;  // characters kept after a drive letter
constexpr int MASK_MAX = 79;
constexpr int COMPATIBLE_NAME_MAX = 12;
constexpr const char* DIR_SUFFIX = " [DIR]";
constexpr std::array<const char*, 6> NETWORK_TAGS = {"UDP:", "UDP-", "UDP_", "TCP:", "TCP-", "TCP_"};
constexpr std::array<const char*, 10> NETWORK_MARKERS = {"TCP-PORT:",   "UDP-PORT:",   "TCP_PORT:",  "UDP_PORT:",
                                                         "TCP-SERVER:", "UDP-SERVER:", "TCP:SERVER", "UDP:SERVER",
                                                         "TCP:",        "UDP:"};

bool allowed(unsigned char ch)
{
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return true;
    // The test for 0 is needed because strchr also finds the terminator. A colon is not in the
    // set, so "E:\x" is rejected, while "C:" and "D:" are replaced before this check runs.
    return ch != 0 && strchr(" *./\\-_[]()<>!$%&,", ch) != nullptr;
}

template <size_t N>
bool contains_any(const char* s, const std::array<const char*, N>& words)
{
    for (const char* w : words)
        if (strstr(s, w)) return true;
    return false;
}

// Pseudo-file names (network connections) are not supported: they open nothing.
bool network_name(const char* path)
{
    return contains_any(path, NETWORK_MARKERS);
}

// Copies at most size - 1 characters and terminates.
void copy_text(char* dest, size_t size, const char* src)
{
    // size must be at least 1, because size - 1 would wrap around at 0.
    size_t n = strnlen(src, size - 1);
    memcpy(dest, src, n);
    dest[n] = 0;
}

DIR* listing;  // the one directory listing in progress (guarded by lock 17)

bool entry_type(DIR* d, const dirent* e, bool* is_dir)
{
    unsigned char t = e->d_type;
    if (t == DT_UNKNOWN) {  // some file systems do not report the type in the entry
        struct stat st;
        // Links are not followed, so a symbolic link is skipped here just as one reported as a
        // link in d_type is.
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        t = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (t != DT_REG && t != DT_DIR) return false;
    *is_dir = t == DT_DIR;
    return true;
}

// Gives back the lock taken by fdir. The returns of fdir after its _p go through here, because one
// that kept the lock would block the next listing for good.
int end_listing(int result)
{
    _v(LOCK_DIRECTORY);
    return result;
}

}  // namespace

void tolinux(const char* name, char* dest)
{
    if (!dest) return;
    dest[0] = 0;
    if (!name) return;
    size_t n = strnlen(name, NAME_MAX_CHARS);
    memcpy(dest, name, n);
    dest[n] = 0;
    // Network names stay untranslated, so their colon does not get them emptied below and xfopen
    // can still recognise "TCP:" or "UDP:" and refuse them.
    if (contains_any(dest, NETWORK_TAGS)) return;
    if (n == 0) return;
    // The search starts at the second character, so a name never becomes empty here; it also
    // relies on the check for n == 0 above.
    if (char* dir = strstr(dest + 1, DIR_SUFFIX)) *dir = 0;
    n = strlen(dest);
    while (n > TRIM_FLOOR && (dest[n - 1] == ' ' || dest[n - 1] == '/' || dest[n - 1] == '\\')) dest[--n] = 0;
    const char* drive = nullptr;
    if ((dest[0] == 'C' || dest[0] == 'c') && dest[1] == ':')
        drive = "/home/pi";
    else if ((dest[0] == 'D' || dest[0] == 'd') && dest[1] == ':')
        drive = "/media/pi";
    if (drive) {
        // The tail is saved first because the prefix is longer than the two characters it replaces
        // and would overwrite it.
        char rest[DRIVE_REST_MAX + 1];
        copy_text(rest, sizeof rest, dest + 2);
        size_t d = strlen(drive);
        memcpy(dest, drive, d);
        copy_text(dest + d, TOLINUX_SIZE - d, rest);
    }
    for (char* p = dest; *p; p++) {
        if (*p == '\\') *p = '/';
        if (!allowed(static_cast<unsigned char>(*p))) {
            dest[0] = 0;
            return;
        }
    }
    n = strlen(dest);
    // The root directory stays "/" (dropping its slash would leave no path at all).
    if (n > 1 && dest[n - 1] == '/') dest[--n] = 0;
    dest[NAME_MAX_CHARS] = 0;
}

char* tolinux(const char* name)
{
    thread_local char buffer[TOLINUX_SIZE];
    tolinux(name, buffer);
    return buffer;
}

FILE* xfopen(const char* name, const char* mode)
{
    if (!name || !mode || network_name(name)) return nullptr;
    return fopen(name, mode);
}

// A rejected name reaches fopen as "" and gives null, the same result as a missing file.
FILE* windows_compatible_fopen(const char* name, const char* mode)
{
    char path[TOLINUX_SIZE];
    tolinux(name, path);
    return xfopen(path, mode);
}

int xfclose(FILE* f)
{
    return f ? fclose(f) : 0;
}
int windows_compatible_fclose(FILE* f)
{
    return xfclose(f);
}

size_t xfread(void* buffer, size_t size, size_t count, FILE* f)
{
    return f ? fread(buffer, size, count, f) : 0;
}

size_t xfwrite(const void* data, size_t size, size_t count, FILE* f)
{
    return f ? fwrite(data, size, count, f) : 0;
}

int xeof(FILE* f)
{
    return f && feof(f) ? 1 : 0;
}

void xfseek(FILE* f, long offset, int origin)
{
    if (f) fseek(f, offset, origin);
}

int xfgetc(FILE* f)
{
    return f ? fgetc(f) : 0;
}

// Strips at most two line-end characters, so "abc\r\n" becomes "abc". An empty line and the end of
// the file both leave "", and xeof tells them apart. A line longer than the buffer continues in
// the next call.
void xfgets_new(char* buffer, int size, FILE* f)
{
    if (!buffer || size <= 0) return;
    // At the end of the file the buffer is emptied, so the previous line is not read twice.
    if (!f || !fgets(buffer, size, f)) {
        buffer[0] = 0;
        return;
    }
    for (int i = 0; i < 2; i++) {
        size_t n = strlen(buffer);
        if (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n')) buffer[n - 1] = 0;
    }
}

void fgets_new(char* buffer, int size, FILE* f)
{
    xfgets_new(buffer, size, f);
}

int fdir(const char* pattern, char* buf, int cont)
{
    if (buf) buf[0] = 0;
    if (!pattern) return 1;
    if (strcmp(pattern, "COMPATIBLE") == 0) {
        fdir_compatible.store(cont);
        return 1;
    }
    _p(LOCK_DIRECTORY);
    char path[TOLINUX_SIZE];
    tolinux(pattern, path);
    char mask[MASK_MAX + 1];
    copy_text(mask, sizeof mask, path);
    if (!mask[0]) return end_listing(1);

    char directory[MASK_MAX + 1] = ".";
    char* m = mask;
    if (char* slash = strrchr(mask, '/'); slash && slash > mask) {
        *slash = 0;
        copy_text(directory, sizeof directory, mask);
        m = slash + 1;
    }
    char ext[MASK_MAX + 1] = "";
    if (strcmp(m, ".") == 0) {
        m[0] = 0;
    } else {
        if (char* dot = strchr(m, '.'); dot && dot > m) {
            copy_text(ext, sizeof ext, dot);
            *dot = 0;
        }
        if (char* star = strchr(m, '*')) *star = 0;
        if (ext[0])
            if (char* star = strchr(ext + 1, '*')) *star = 0;
        // "*.*" has been cut down to "." by now; clearing it lets entries without a dot match too.
        if (strcmp(ext, ".") == 0) ext[0] = 0;
    }

    if (cont == 0) {
        if (listing) closedir(listing);  // a listing left unfinished
        listing = opendir(directory);
    }
    if (!listing) return end_listing(1);

    while (const dirent* e = readdir(listing)) {
        const char* name = e->d_name;
        if (name[0] == '.') continue;
        bool is_dir = false;
        if (!entry_type(listing, e, &is_dir)) continue;
        // Both parts match anywhere in the name, so ".cal" also lists "vna.cal.bak".
        if (m[0] && !strstr(name, m)) continue;
        if (ext[0] && !strstr(name, ext)) continue;
        size_t len = strlen(name);
        // Directories too: an entry longer than this would not fit the caller's buffer.
        if (len > static_cast<size_t>(FDIR_NAME_MAX)) continue;
        if (fdir_compatible.load()) {
            if (len > static_cast<size_t>(COMPATIBLE_NAME_MAX)) continue;
            if (buf) snprintf(buf, FDIR_ENTRY_SIZE, "%-12.12s %-9.9s%s", name, "...", is_dir ? DIR_SUFFIX : "");
        } else if (buf) {
            snprintf(buf, FDIR_ENTRY_SIZE, "%.79s%s", name, is_dir ? DIR_SUFFIX : "");
        }
        return end_listing(0);
    }
    // Clearing the pointer makes further calls with a non-zero cont return 1 until a new listing
    // is started.
    closedir(listing);
    listing = nullptr;
    return end_listing(1);
}

// Returns the result of chdir; a rejected name gives -1 and the directory stays as it was.
int xchdir(const char* name)
{
    char path[TOLINUX_SIZE];
    tolinux(name, path);
    _p(LOCK_CHDIR);
    int r = chdir(path);
    _v(LOCK_CHDIR);
    return r;
}

void SetCurrentDirectory(const char* name)
{
    char once[TOLINUX_SIZE], twice[TOLINUX_SIZE];
    tolinux(name, once);
    tolinux(once, twice);
    if (chdir(twice) != 0) {
        // stays in the old directory
    }
}

// The size argument is not used: dest must hold CWD_BUFFER_SIZE bytes. A path of 80 characters or
// more does not fit cwd and gives "?".
void GetCurrentDirectory(int, char* dest)
{
    if (!dest) return;
    char cwd[CWD_BUFFER_SIZE];
    if (getcwd(cwd, sizeof cwd))
        memcpy(dest, cwd, strlen(cwd) + 1);
    else
        memcpy(dest, "?", 2);
}
