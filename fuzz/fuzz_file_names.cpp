// The file layer's name mapping on arbitrary names: the translation stays inside its buffer,
// holds only the characters it admits, and no name ever opens a network connection.
// Names are opened read-only, and only those that stay inside the scratch directory (the
// working directory here), so the fuzzer never reaches devices or pipes elsewhere.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "runtime/files.h"

namespace {

constexpr std::array<const char*, 6> TAGS = {"UDP:", "UDP-", "UDP_", "TCP:", "TCP-", "TCP_"};
constexpr std::array<const char*, 10> MARKERS = {"TCP-PORT:",   "UDP-PORT:",  "TCP_PORT:",  "UDP_PORT:", "TCP-SERVER:",
                                                 "UDP-SERVER:", "TCP:SERVER", "UDP:SERVER", "TCP:",      "UDP:"};

template <size_t N>
bool has_any(const char* s, const std::array<const char*, N>& words)
{
    for (const char* w : words)
        if (std::strstr(s, w)) return true;
    return false;
}

bool admitted(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c != 0 && std::strchr(" *./-_[]()<>!$%&,", c) != nullptr);
}

// Relative, without a ".." component: resolves inside the working directory.
bool stays_here(const char* p)
{
    if (p[0] == '/' || p[0] == 0) return false;
    return std::strstr(p, "..") == nullptr;
}

void check_stream(FILE* f)
{
    if (!f) return;
    struct stat st;
    FUZZ_CHECK(fstat(fileno(f), &st) == 0);
    FUZZ_CHECK(!S_ISSOCK(st.st_mode));
    xfclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::scratch dir;
    static bool entered = [] {
        if (chdir(dir.path().c_str()) != 0) std::abort();
        std::fclose(std::fopen("vna.cal", "wb"));  // something a name can find
        mkdir("data", 0700);
        return true;
    }();
    (void)entered;

    std::string name(reinterpret_cast<const char*>(data), size);  // may hold NULs: C sees the prefix
    char out[TOLINUX_SIZE + 1];
    std::memset(out, 0x5A, sizeof out);
    tolinux(name.c_str(), out);
    const size_t n = strnlen(out, sizeof out);
    FUZZ_CHECK(n < TOLINUX_SIZE);
    FUZZ_CHECK(std::strcmp(tolinux(name.c_str()), out) == 0);

    // Names holding a network tag pass through untranslated; every other result is made of
    // admitted characters, with slashes for backslashes.
    char prefix[TOLINUX_SIZE];
    std::snprintf(prefix, sizeof prefix, "%s", name.c_str());
    if (!has_any(prefix, TAGS))
        for (size_t i = 0; i < n; i++) FUZZ_CHECK(admitted(static_cast<unsigned char>(out[i])));

    // A network pseudo-file name opens nothing.
    if (has_any(out, MARKERS)) {
        FUZZ_CHECK(windows_compatible_fopen(name.c_str(), "rb") == nullptr);
        FUZZ_CHECK(xfopen(out, "rb") == nullptr);
    }
    if (stays_here(out)) check_stream(windows_compatible_fopen(name.c_str(), "rb"));
    if (stays_here(name.c_str())) check_stream(xfopen(name.c_str(), "rb"));

    // The same name as a listing pattern: every entry fits its buffer and the listing ends.
    if (stays_here(out)) {
        char entry[FDIR_ENTRY_SIZE + 1];
        int k = 0;
        for (int r = fdir(name.c_str(), entry, 0); r == 0; r = fdir(name.c_str(), entry, 1)) {
            FUZZ_CHECK(strnlen(entry, sizeof entry) < FDIR_ENTRY_SIZE);
            FUZZ_CHECK(++k < 1000);
        }
    }
    return 0;
}
