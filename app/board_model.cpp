// The board generation, from the kernel's processor description.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/startup.h"
#include "runtime/files.h"

namespace {
constexpr std::size_t LINE_START = 200;  // first size of the growable line buffer
}

int determine_raspberry_model_from(const char* cpuinfo)
{
    FILE* f = windows_compatible_fopen(cpuinfo, "r");
    if (f == nullptr) return ERROR_READING_MODEL;
    std::size_t size = LINE_START;
    char* line = static_cast<char*>(std::malloc(size));
    char* last = nullptr;  // the text last read, examined when no line names the hardware
    while (getline(&line, &size, f) != -1) {
        std::free(last);
        last = strdup(line);
        if (std::strncmp(line, "Hardware", 8) == 0) break;
    }
    windows_compatible_fclose(f);
    std::free(line);
    int model = ERROR_UNKOWN_MODEL;
    if (last != nullptr) {
        if (std::strstr(last, "BCM2835") != nullptr)
            model = RASPBERRY_CM3;
        else if (std::strstr(last, "BCM2711") != nullptr)
            model = RASPBERRY_CM4;
    }
    std::free(last);
    return model;
}

int determine_raspberry_model()
{
    return determine_raspberry_model_from(CPUINFO_PATH);
}
