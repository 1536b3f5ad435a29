// main's preparation and the command-line options.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <limits.h>
#include <unistd.h>

#include "app/sim_port.h"
#include "app/startup.h"
#include "platform/display.h"
#include "platform/input.h"
#include "runtime/files.h"
#include "runtime/serial.h"

namespace {
// Copies at most max characters and always terminates.
void copy_text(char* dst, const char* src, std::size_t max)
{
    std::size_t n = std::strlen(src);
    if (n > max) n = max;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Base-10 number at the start of text; text that is no number, or out of range, reads 0.
int read_number(const char* text)
{
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
    return static_cast<int>(v);
}

// MyName and MyDir from the program's path, and into that directory. The split is at the last
// "/" at index 1 or more; without one both keep the whole path.
void split_program_path(const char* self)
{
    const std::size_t n = std::strlen(self);
    std::size_t k = n;
    while (k >= 1 && self[k] != '/') --k;
    const bool split = k >= 1;
    const std::size_t dir_len = split ? k : n;
    copy_text(MyName, split ? self + k + 1 : self, MY_NAME_SIZE - 1);
    if (dir_len == 0) {
        GetCurrentDirectory(PROGRAM_DIR_SIZE, MyDir);
        if (std::strcmp(MyDir, "?") == 0) std::strcpy(MyDir, ".");  // longer than the layer reads
        return;
    }
    if (dir_len < static_cast<std::size_t>(PROGRAM_DIR_SIZE)) {
        std::memcpy(MyDir, self, dir_len);
        MyDir[dir_len] = '\0';
        SetCurrentDirectory(MyDir);
        return;
    }
    // Too long for MyDir: entered by its whole path, then named as the working directory.
    static char whole[PATH_MAX];
    if (dir_len < sizeof whole) {
        std::memcpy(whole, self, dir_len);
        whole[dir_len] = '\0';
        if (chdir(whole) != 0) {
            // stays where it was started, as with any directory that cannot be entered
        }
    }
    std::strcpy(MyDir, ".");
}

void append_parameter(const char* arg)
{
    std::size_t used = std::strlen(parameter);
    std::size_t room = PARAMETER_SIZE - 1 - used;
    std::size_t n = std::strlen(arg);
    if (n + 1 > room) return;  // the collection stays within its 279 characters
    std::memcpy(parameter + used, arg, n);
    parameter[used + n] = ' ';
    parameter[used + n + 1] = '\0';
}
}  // namespace

char* unask(const char* text)
{
    static char buffer[UNASK_SIZE];
    copy_text(buffer, text, UNASK_SIZE - 1);
    for (char* c = buffer; *c != '\0'; ++c)
        if (*c == '|') *c = ' ';
    return buffer;
}

void process(const char* arg)
{
    if (sim_port_request(arg)) return;  // "--sim[=DEVICE,...]", ahead of the markers
    const char* value = arg + 3;        // a three-character marker is contained, so this is in range
    if (std::strstr(arg, "--w") != nullptr) {
        WindowWidth = read_number(value);
    } else if (std::strstr(arg, "--h") != nullptr) {
        WindowHeight = read_number(value);
    } else if (std::strstr(arg, "--f") != nullptr) {
        WindowHeight = FULL_SCREEN_HEIGHT;
    } else if (std::strstr(arg, "--t") != nullptr) {
        copy_text(WINDOWNAME, value, WINDOW_TITLE_SIZE - 1);
    } else if (std::strstr(arg, "--T") != nullptr) {
        copy_text(WINDOWTIME, unask(value), WINDOW_TEXT_SIZE - 1);
    } else if (std::strstr(arg, "--A") != nullptr) {
        copy_text(WINDOWAUX1, unask(value), WINDOW_TEXT_SIZE - 1);
    } else if (std::strstr(arg, "--B") != nullptr) {
        copy_text(WINDOWAUX2, unask(value), WINDOW_TEXT_SIZE - 1);
    } else if (std::strstr(arg, "--p") != nullptr) {
        copy_text(vna_port_device, value, PORT_DEVICE_SIZE - 1);
        serial_set_device(ANALYZER_PORT, vna_port_device);
    } else {
        append_parameter(arg);
    }
}

void prepare_start(int argc, char** argv)
{
    WindowWidthSource = WindowWidth;
    WindowHeightSource = WindowHeight;
    _doubleclick.store(0);
    _tastiera.store(0);
    _touch.store(1);
    if (FILE* f = windows_compatible_fopen(KEYBOARD_MARKER, "r")) {
        windows_compatible_fclose(f);
        _tastiera.store(1);
    }
    for (char* c = WindowName; *c != '\0'; ++c)
        if (*c == '_') *c = ' ';
    split_program_path(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr) process(argv[i]);
    RASPI4 = determine_raspberry_model() == RASPBERRY_CM4 ? 1 : 0;
}
