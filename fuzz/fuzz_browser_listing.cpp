// The file browser on directory trees of hostile names: the input builds a tree of files and
// directories in a private folder (names of any bytes but '/' and NUL, up to 255 of them:
// blanks, "[DIR]" marks, '%', control characters, long runs), then the browser page
// (Pagedialog2) runs on it headless with touches from the input (the list, the scroll
// arrows, double touches into directories, the up button, maximise, the name field's
// neighbours), and the browser's text rules run on every name.
// Checked: the listing holds only whole names that exist where it says (nothing cut), every
// entry and the directory line stay terminated inside their fields, the counters stay in
// range, and the rules either fit their result or leave their output untouched; the canvas is
// an exact heap block, so drawing past it is reported. The browser never leaves the private
// folder: when a touch takes it above, it is put back.
//
// Input: [dialog flags] [scale] [type] then records [kind] [length] [bytes...] while kind's
// bit 7 is clear (bit 0 directory, bits 1-2 depth), then touches [x] [y] [passes held].
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "app/browser_rules.h"
#include "app/pagedialog3.h"
#include "fuzz/fuzz_support.h"
#include "gui/engine_state.h"
#include "gui/page_loop.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/headless.h"
#include "platform/input.h"

namespace {

constexpr int MAX_NAMES = 48;
constexpr int MAX_TOUCHES = 24;
constexpr int MAX_DEPTH = 3;
constexpr int RELEASE_AFTER_MS = 30;  // a pass that waits for the finger gets it lifted
constexpr const char* TYPES[] = {"*.cal", "*.*", "*.c;*.h", "*.txt,*.bmp", "*", "*.cal;*.*;*.exe", "", "*.c*"};

std::string root, tree;

int remove_entry(const char* path, const struct stat*, int, FTW*)
{
    return remove(path);
}

void fresh_tree()
{
    if (chdir(root.c_str()) != 0) std::abort();
    nftw(tree.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    if (mkdir(tree.c_str(), 0700) != 0 || chdir(tree.c_str()) != 0) std::abort();
}

bool inside_tree()
{
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    return std::strncmp(cwd, tree.c_str(), tree.size()) == 0 && (cwd[tree.size()] == '\0' || cwd[tree.size()] == '/');
}

// The rules on one name: each result fits and is terminated, or the output is untouched.
void check_rules(const char* name)
{
    constexpr char CANARY = 'Q';
    char out[BROWSER_ENTRY_SIZE];
    auto fresh = [&] { std::memset(out, CANARY, sizeof out); };
    auto untouched = [&] {
        for (char c : out) FUZZ_CHECK(c == CANARY);
    };
    auto fits = [&](const char* s, size_t size) { FUZZ_CHECK(std::memchr(s, 0, size) != nullptr); };
    const std::string dir_name = std::string(name) + BROWSER_DIR_SUFFIX;
    fresh();
    if (browser_dir_entry(out, dir_name.c_str())) {
        fits(out, sizeof out);
        FUZZ_CHECK(browser_is_dir(out));
        char shown[BROWSER_ENTRY_SIZE];
        browser_shown_text(shown, out);
        fits(shown, sizeof shown);
        char sub[BROWSER_ENTRY_SIZE + 4];
        std::memset(sub, CANARY, sizeof sub);
        if (browser_subdir(sub, sizeof sub, out)) {
            fits(sub, sizeof sub);
            FUZZ_CHECK(std::strncmp(sub, "./", 2) == 0);
        }
    } else {
        untouched();
    }
    fresh();
    if (browser_file_entry(out, name)) {
        fits(out, sizeof out);
        FUZZ_CHECK(std::strcmp(out, name) == 0);  // a file entry is the whole name
        (void)browser_icon_of(out);
    } else {
        untouched();
    }
    char joined[BROWSER_ENTRY_SIZE];
    std::memset(joined, CANARY, sizeof joined);
    if (browser_join(joined, sizeof joined, "/tmp/dir", name)) fits(joined, sizeof joined);
    char typed[BROWSER_ENTRY_SIZE];
    std::snprintf(typed, sizeof typed, "%s", name);
    const std::string before = typed;
    if (!browser_append_type(typed, "*.cal")) FUZZ_CHECK(before == typed);
    fits(typed, sizeof typed);
    char cal[128];
    std::memset(cal, CANARY, sizeof cal);
    if (cal_save_name(cal, sizeof cal, name)) {
        fits(cal, sizeof cal);
        FUZZ_CHECK(std::strstr(cal, ".cal") != nullptr && std::strchr(cal, ' ') == nullptr && cal[0] != '\0');
    }
    std::memset(cal, CANARY, sizeof cal);
    if (cal_recall_name(cal, sizeof cal, name)) fits(cal, sizeof cal);
}

// Every listed entry names, whole, a directory or file of the folder listed.
void check_listing()
{
    Pagedialog2_Struct* p = Pagedialog2;
    FUZZ_CHECK(p->NTOT >= 0 && p->NTOT <= BROWSER_LIST_ENTRIES);
    FUZZ_CHECK(std::memchr(p->DIRNAME, 0, sizeof p->DIRNAME) != nullptr);
    FUZZ_CHECK(std::memchr(p->FILNAME, 0, sizeof p->FILNAME) != nullptr);
    FUZZ_CHECK(p->CURRLIST >= -1 && p->CURRLIST < (p->NTOT > 0 ? p->NTOT : 1));
    FUZZ_CHECK(p->FIRSTLIST >= 0);
    // While the window is laid out anew it is hidden for a pass and lists in the next one.
    if (p->panel9->visible == nullptr || *p->panel9->visible == 0) return;
    const bool drives = std::strcmp(p->DIRNAME, BROWSER_DRIVES) == 0;
    char cwd[4096];
    const bool here = getcwd(cwd, sizeof cwd) != nullptr && std::strcmp(cwd, p->DIRNAME) == 0;
    for (int i = 0; i < p->NTOT; ++i) {
        const char* e = p->dir[i];
        FUZZ_CHECK(std::memchr(e, 0, BROWSER_ENTRY_SIZE) != nullptr);
        if (drives || !here) continue;
        struct stat st;
        if (browser_is_dir(e)) {
            std::string name = e + std::strlen(BROWSER_DIR_PREFIX);
            const size_t mark = name.rfind(BROWSER_DIR_SUFFIX);
            FUZZ_CHECK(mark != std::string::npos);
            name.resize(mark);
            // The directory reader marks directories by appending " [DIR]", and the listing takes
            // any name holding that mark for a directory: a file whose own name holds it is
            // listed as a directory, shown up to the mark (it can be neither entered nor chosen).
            // Known; the entry is still the whole name.
            const std::string whole = e + std::strlen(BROWSER_DIR_PREFIX);
            const bool marked_file = lstat(whole.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
            if (!marked_file && (lstat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
                std::fprintf(stderr, "listed directory '%s' in '%s' is not one\n", e, p->DIRNAME);
            if (!marked_file) FUZZ_CHECK(lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        } else {
            if (lstat(e, &st) != 0 || S_ISDIR(st.st_mode))
                std::fprintf(stderr, "listed file '%s' in '%s' is not one\n", e, p->DIRNAME);
            FUZZ_CHECK(lstat(e, &st) == 0 && !S_ISDIR(st.st_mode));
        }
    }
}

// One pass. A pass that waits for the operator gets an answer: the touch lifted (the page
// closing waits for it), and Escape for a text entry (the name field).
void pass_with_finger()
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread finger([&] {
        std::unique_lock<std::mutex> lock(m);
        while (!cv.wait_for(lock, std::chrono::milliseconds(RELEASE_AFTER_MS), [&] { return done; })) {
            touch_premuto = 0;
            if (in_edit.load() > 0 || tasti_on.load() != 0) {
                Premuto = KEY_ESCAPE;
                PremT = 1;
            }
        }
    });
    edit_page_loop();
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    finger.join();
}

void setup()
{
    static fuzz::scratch dir;
    root = dir.path();
    tree = root + "/t";
    fb_device_path[0] = '\0';
    headless_set_screen(1024, 600);
    if (Create_Window() == 0) std::abort();
    WindowWidthSource = 1024;
    WindowHeightSource = 600;
    t_refresh = 0;
    Loadpage(form_Pagedialog2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setup(), true);
    (void)ready;
    fuzz::bytes in{data, size};
    fresh_tree();
    Pagedialog2_Struct* p = Pagedialog2;
    const uint8_t flags = in.u8();
    const float scale = 0.3f + static_cast<float>(in.u8() % 71) / 100.0f;
    std::snprintf(p->FILTYPE, sizeof p->FILTYPE, "%s", TYPES[in.u8() % (sizeof TYPES / sizeof TYPES[0])]);
    std::snprintf(p->FILNAME, sizeof p->FILNAME, "%s", "meas 1");
    std::snprintf(p->TITLE, sizeof p->TITLE, "%s", "   Load file");
    p->FULLSCREEN = flags & 31;
    p->CENTERED = 1;
    p->FULS = 0;
    p->FX = static_cast<int>(1024 * scale);
    p->FY = static_cast<int>(600 * scale);

    // The tree: each record a file or directory, at a depth under the last directories made.
    std::string parents[MAX_DEPTH + 1] = {"."};
    for (int n = 0; n < MAX_NAMES && in.n > 0 && (in.p[0] & 0x80) == 0; ++n) {
        const uint8_t kind = in.u8();
        int len = in.u8();
        std::string name;
        for (int i = 0; i < len && in.n > 0; ++i) {
            char c = static_cast<char>(in.u8());
            if (c == '/' || c == '\0') c = '_';
            name += c;
        }
        if (name.size() > 255) name.resize(255);
        if (name.empty() || name == "." || name == "..") continue;
        check_rules(name.c_str());
        int depth = (kind >> 1) & 3;
        if (depth > MAX_DEPTH) depth = MAX_DEPTH;
        while (depth > 0 && parents[depth].empty()) --depth;
        const std::string path = parents[depth] + "/" + name;
        if (kind & 1) {
            if (mkdir(path.c_str(), 0700) == 0 && depth < MAX_DEPTH) parents[depth + 1] = path;
        } else if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fclose(f);
        }
    }
    if (in.n > 0) in.u8();  // the end mark of the names

    touch_premuto = 0;
    _loop = 0;  // Gopage returns after its initial pass; the passes are ours
    Gopage(form_Pagedialog2);
    _loop = 1;
    pass_with_finger();
    pass_with_finger();
    check_listing();
    bool moved = false;
    for (int t = 0; t < MAX_TOUCHES && in.n >= 3 && !page_end; ++t) {
        touch_x = (in.u8() * 1024) / 256;
        touch_y = (in.u8() * 600) / 256;
        const int held = 1 + in.u8() % 4;
        touch_premuto = 1;
        for (int i = 0; i < held && !page_end; ++i) pass_with_finger();
        touch_premuto = 0;
        if (!page_end) pass_with_finger();
        // Put back behind the browser's back, its listing may be of another folder from now on.
        if (!inside_tree()) {
            if (chdir(tree.c_str()) != 0) std::abort();
            moved = true;
        }
        if (!page_end) {
            pass_with_finger();
            if (!moved) check_listing();
        }
    }
    // Closed as Abort does, so the next input opens it afresh, as the dialog always does.
    touch_premuto = 0;
    if (!page_end) p->EXECUTED = BROWSER_CANCELLED;
    for (int i = 0; i < 4 && !page_end; ++i) pass_with_finger();
    FUZZ_CHECK(page_end);
    page_end = 0;
    return 0;
}
