// Name translation, streams, directory listing and working directory on real files.
#include "runtime/files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    // mkdtemp replaces the six X in place, hence the writable data(). An unset or empty TMPDIR
    // means /tmp. On failure the path is emptied, which tells the destructor that there is nothing
    // to remove.
    TempDir()
    {
        const char* base = getenv("TMPDIR");
        path_ = std::string(base && *base ? base : "/tmp") + "/rtfiles-XXXXXX";
        if (!mkdtemp(path_.data())) path_.clear();
    }
    ~TempDir()
    {
        if (!path_.empty()) remove_tree(path_);
    }
    const std::string& path() const { return path_; }
    // Creates or truncates the file and returns its path even if it could not be opened; the
    // caller is not told.
    std::string file(const std::string& name, const std::string& content = "") const
    {
        std::string p = path_ + "/" + name;
        FILE* f = fopen(p.c_str(), "wb");
        if (f) {
            fwrite(content.data(), 1, content.size(), f);
            fclose(f);
        }
        return p;
    }
    std::string dir(const std::string& name) const
    {
        std::string p = path_ + "/" + name;
        mkdir(p.c_str(), 0700);
        return p;
    }

private:
    // Removes children first, since rmdir takes only an empty directory.
    static void remove_tree(const std::string& p)
    {
        if (DIR* d = opendir(p.c_str())) {
            while (dirent* e = readdir(d)) {
                // Following these two would recurse without end or climb out into the parent
                // directory.
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                std::string child = p + "/" + e->d_name;
                struct stat st;
                // lstat looks at a link itself, so a link to a directory is unlinked and its
                // target is left alone.
                if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    remove_tree(child);
                else
                    unlink(child.c_str());
            }
            closedir(d);
        }
        rmdir(p.c_str());
    }
    std::string path_;
};

// Collects a whole listing: fdir with 0 starts it, with 1 gives the next entry, and a nonzero
// result ends it. The set makes the comparison independent of directory order, but it would also
// hide an entry returned twice.
std::set<std::string> list(const char* pattern)
{
    std::set<std::string> out;
    char entry[FDIR_ENTRY_SIZE];
    for (int r = fdir(pattern, entry, 0); r == 0; r = fdir(pattern, entry, 1)) out.insert(entry);
    EXPECT_EQ(entry[0], 0) << "buffer empty at the end";
    return out;
}

// Each link in /proc/self/fd names what the descriptor refers to, and a socket reads
// "socket:[...]". readlink writes no terminator, so the buffer starts zeroed and its last byte is
// kept back.
int open_sockets()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char link[64] = {};
            std::string p = std::string("/proc/self/fd/") + e->d_name;
            if (readlink(p.c_str(), link, sizeof link - 1) > 0 && !strncmp(link, "socket:", 7)) n++;
        }
        closedir(d);
    }
    return n;
}

}  // namespace

TEST(RuntimeTolinux, Translations)
{
    const std::string a300(300, 'a');
    // In the long drive case, "/home/pi/" takes 9 of the 148 characters kept, so 139 of the 300
    // letters survive. A network name keeps even its drive letter and backslash, as "c:\TCP_x"
    // shows.
    struct {
        std::string in, out;
    } const cases[] = {
        {"C:\\data\\vna.cal", "/home/pi/data/vna.cal"},
        {"c:\\data\\vna.cal", "/home/pi/data/vna.cal"},
        {"d:\\music", "/media/pi/music"},
        {"D:\\", "/media/pi"},
        {"C:", "/home/pi"},
        {"/home/pi/cal/ [DIR]", "/home/pi/cal"},
        {"old.cal.d [DIR]", "old.cal.d"},
        {"/home/pi/", "/home/pi"},
        {"abc/", "abc"},
        {"/ab/", "/ab"},
        {"name   ", "name"},
        {"dir\\sub\\", "dir/sub"},
        {"vna.cal", "vna.cal"},
        {"(x)[y]<z>!$%&,-_ *.txt", "(x)[y]<z>!$%&,-_ *.txt"},
        {"", ""},
        {"/", "/"},
        // Characters outside the set empty the name.
        {"/home/pi/a:b.cal", ""},
        {"caf\xc3\xb6.cal", ""},
        {"a~b", ""},
        {"a#b", ""},
        {"a+b", ""},
        {"it's", ""},
        {"tab\there", ""},
        {"semi;colon", ""},
        {"quote\"d", ""},
        {"pipe|rm", ""},
        {"$(x)`y`", ""},
        // Relative paths are names like any other.
        {"..", ".."},
        {"../x.cal", "../x.cal"},
        {"C:\\..\\..\\etc", "/home/pi/../../etc"},
        // Long names are cut to 159 characters.
        {a300, a300.substr(0, 159)},
        {"C:\\" + a300, ("/home/pi/" + a300).substr(0, 148)},
        // Network pseudo-file names pass unchanged.
        {"TCP:192.168.1.20<block", "TCP:192.168.1.20<block"},
        {"UDP-SERVER: 5000", "UDP-SERVER: 5000"},
        {"c:\\TCP_x", "c:\\TCP_x"},
    };
    for (const auto& c : cases) {
        char out[TOLINUX_SIZE];
        // The filler makes sure the terminator comes from tolinux and not from bytes that were
        // zero already.
        memset(out, 'Z', sizeof out);
        tolinux(c.in.c_str(), out);
        EXPECT_EQ(std::string(out), c.out) << "input \"" << c.in << "\"";
        EXPECT_LT(strlen(out), static_cast<size_t>(TOLINUX_SIZE));
        EXPECT_EQ(std::string(tolinux(c.in.c_str())), c.out);
    }
    // Starts non-empty, so a call that left the buffer alone on null would be noticed.
    char out[TOLINUX_SIZE] = "x";
    tolinux(nullptr, out);
    EXPECT_STREQ(out, "");
}

TEST(RuntimeTolinux, RandomNamesStayBoundedAndClean)
{
    // The fixed seed gives the same names on every run, so a failure can be repeated.
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 20000; round++) {
        char in[400];
        // n is at most 399, which leaves room for the terminator at in[n].
        size_t n = next() % sizeof in;
        for (size_t i = 0; i < n; i++) {
            // Mostly characters that matter to the translation, some arbitrary bytes.
            static const char interesting[] = "Cc:Dd\\/ []DIR.TCP_UDP-*a0";
            // The low bits of such a generator repeat after short cycles, so they are shifted out.
            unsigned r = next() >> 8;
            // Three in four come from the list, without its terminator. The rest are 1 to 255,
            // never 0, which would cut the name short.
            in[i] = (r % 4) ? interesting[r % (sizeof interesting - 1)] : static_cast<char>(1 + r % 255);
        }
        in[n] = 0;
        // The 16 extra bytes keep a small overrun inside this array, where the first of them
        // reveals it.
        char out[TOLINUX_SIZE + 16];
        memset(out, 'Z', sizeof out);
        tolinux(in, out);
        size_t len = strlen(out);
        ASSERT_LT(len, static_cast<size_t>(TOLINUX_SIZE)) << in;
        EXPECT_EQ(out[TOLINUX_SIZE], 'Z') << "wrote past the 160-byte destination";
        // Network names pass unchanged and may hold any character, so only the length rule applies
        // to them.
        bool network = strstr(out, "TCP") || strstr(out, "UDP");
        for (size_t i = 0; i < len && !network; i++)
            ASSERT_TRUE(isalnum(static_cast<unsigned char>(out[i])) || strchr(" *./\\-_[]()<>!$%&,", out[i])) << in;
    }
}

TEST(RuntimeStreams, OpenReadWriteAndHostileNames)
{
    TempDir t;
    ASSERT_FALSE(t.path().empty());
    // The backslash has to become a slash, or the file would not be found as data.txt below.
    std::string win = t.path() + "\\data.txt";
    FILE* f = windows_compatible_fopen(win.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The 14 bytes mix the line endings: CR LF, LF, an empty line, and a lone CR at the end of the
    // file.
    EXPECT_EQ(xfwrite("abc\r\ndef\n\nghi\r", 1, 14, f), 14u);
    EXPECT_EQ(windows_compatible_fclose(f), 0);

    f = windows_compatible_fopen((t.path() + "/data.txt [DIR]").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char line[32];
    const char* expect[] = {"abc", "def", "", "ghi"};
    for (const char* e : expect) {
        xfgets_new(line, sizeof line, f);
        EXPECT_STREQ(line, e);
    }
    // The third line was "" as well, so an empty buffer alone does not mean the end; xeof tells
    // the two apart.
    xfgets_new(line, sizeof line, f);
    EXPECT_STREQ(line, "") << "no stale line at the end";
    EXPECT_EQ(xeof(f), 1);
    // Offset 1 is the 'b' of "abc", and seeking also clears the end-of-file state. The two bytes
    // read next are 'c' and CR.
    xfseek(f, 1, SEEK_SET);
    EXPECT_EQ(xeof(f), 0);
    EXPECT_EQ(xfgetc(f), 'b');
    char two[2];
    EXPECT_EQ(xfread(two, 1, 2, f), 2u);
    EXPECT_EQ(two[0], 'c');
    EXPECT_EQ(xfclose(f), 0);

    // Null handles.
    EXPECT_EQ(xfread(two, 1, 2, nullptr), 0u);
    EXPECT_EQ(xfwrite(two, 1, 2, nullptr), 0u);
    // A null handle never reports the end, so a loop that waits for xeof would not stop on one.
    EXPECT_EQ(xeof(nullptr), 0);
    EXPECT_EQ(xfgetc(nullptr), 0);
    EXPECT_EQ(xfclose(nullptr), 0);
    xfseek(nullptr, 0, SEEK_SET);

    // Names that translate to nothing open nothing, and create nothing.
    int sockets = open_sockets();
    // The first three translate to an empty name. Those with TCP or UDP come through tolinux
    // unchanged, so the open functions have to refuse them themselves.
    const std::string hostile[] = {
        t.path() + "/a:b.txt", t.path() + "/caf\xc3\xb6", t.path() + "/x~", "TCP:127.0.0.1",           "UDP:127.0.0.1",
        "TCP-PORT: 5000",      "UDP_PORT:5000",           "TCP:SERVER 80",  "UDP-SERVER:9000<noblock", "TCP-SERVER:",
        t.path() + "/TCP:x",
    };
    for (const auto& h : hostile) {
        // Mode "w" would create a file for any name let through, and the directory check at the
        // end would find it.
        EXPECT_EQ(windows_compatible_fopen(h.c_str(), "w"), nullptr) << h;
        EXPECT_EQ(xfopen(h.c_str(), "r"), nullptr) << h;
    }
    EXPECT_EQ(open_sockets(), sockets) << "no name opens a socket";
    std::set<std::string> left;
    if (DIR* d = opendir(t.path().c_str())) {
        while (dirent* e = readdir(d)) left.insert(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(left, (std::set<std::string>{".", "..", "data.txt"}));
}

TEST(RuntimeFdir, ListingsByPattern)
{
    TempDir t;
    // The patterns without a path list the working directory.
    ASSERT_EQ(chdir(t.path().c_str()), 0);
    t.file("b.cal");
    t.file("a.txt");
    t.file(".hidden.cal");
    t.dir("old.cal.d");
    t.file("vna1.cal");
    t.file("xvna.cal");
    t.file("vna.txt");
    t.file("averyverylongname.cal");
    // This 94-character name, the hidden file, the pipe and the link are in none of the expected
    // listings, though the link leads to a regular file.
    t.file(std::string(90, 'n') + ".cal");
    mkfifo((t.path() + "/pipe.cal").c_str(), 0600);
    symlink("b.cal", (t.path() + "/link.cal").c_str());

    using S = std::set<std::string>;
    // The parts around the star may stand anywhere in the name: "vna*.cal" finds xvna.cal, and
    // "*.cal" finds old.cal.d. A lone "." lists the same as "*.*".
    struct {
        std::string pattern;
        S expect;
    } const cases[] = {
        {"*.cal", S{"b.cal", "old.cal.d [DIR]", "vna1.cal", "xvna.cal", "averyverylongname.cal"}},
        {"vna*.cal", S{"vna1.cal", "xvna.cal"}},
        {"*.txt", S{"a.txt", "vna.txt"}},
        {"*.*", S{"b.cal", "a.txt", "old.cal.d [DIR]", "vna1.cal", "xvna.cal", "vna.txt", "averyverylongname.cal"}},
        {".", S{"b.cal", "a.txt", "old.cal.d [DIR]", "vna1.cal", "xvna.cal", "vna.txt", "averyverylongname.cal"}},
        {t.path() + "/old.cal.d/*.*", S{}},
        {t.path() + "/nothere/*.*", S{}},
        {"", S{}},
        {"a:b", S{}},
    };
    for (const auto& c : cases) EXPECT_EQ(list(c.pattern.c_str()), c.expect) << c.pattern;

    // An absolute pattern lists that directory, not the working one.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(list((t.path() + "/*.txt").c_str()), (S{"a.txt", "vna.txt"}));
    EXPECT_EQ(list((t.path() + "\\vna*.*").c_str()), (S{"vna1.cal", "xvna.cal", "vna.txt"}));

    // Compatible listing: short names only, fixed columns.
    char buf[FDIR_ENTRY_SIZE];
    // This pattern is a switch, not a listing: the third argument is the new setting, and the
    // result is 1.
    EXPECT_EQ(fdir("COMPATIBLE", buf, 1), 1);
    EXPECT_EQ(fdir_compatible.load(), 1);
    // Names are padded to 13 columns before the dots; the 21-character averyverylongname.cal is
    // left out.
    EXPECT_EQ(list((t.path() + "/*.cal").c_str()), (S{"b.cal        ...      ", "old.cal.d    ...       [DIR]",
                                                      "vna1.cal     ...      ", "xvna.cal     ...      "}));
    // The setting outlasts a listing; left on, it would drop the long name from the count of seven
    // below.
    fdir("COMPATIBLE", buf, 0);

    // A new listing closes one left unfinished.
    std::string first = t.path() + "/*.*";
    // Takes one entry and stops. Had the next listing carried on from here, it would return six
    // names instead of seven.
    EXPECT_EQ(fdir(first.c_str(), buf, 0), 0);
    EXPECT_EQ(list(first.c_str()).size(), 7u);
}

TEST(RuntimeWorkingDirectory, ChangeAndQuery)
{
    TempDir t;
    t.dir("sub");
    std::string win = t.path() + "\\sub\\ [DIR]";
    SetCurrentDirectory(win.c_str());
    char cwd[CWD_BUFFER_SIZE + 8];
    GetCurrentDirectory(sizeof cwd, cwd);
    char real[4096];
    // The system reports the working directory with links resolved, and the temporary path may
    // contain some.
    ASSERT_NE(realpath((t.path() + "/sub").c_str(), real), nullptr);
    // With a long TMPDIR the directory reads as "?", so the comparisons are skipped.
    const bool fits = strlen(real) < CWD_BUFFER_SIZE;
    if (fits) {
        EXPECT_STREQ(cwd, real);
    }

    // The colon empties the name, so there is no directory to change to.
    SetCurrentDirectory("bad:name");
    GetCurrentDirectory(sizeof cwd, cwd);
    if (fits) {
        EXPECT_STREQ(cwd, real) << "stays where it was";
    }

    EXPECT_EQ(xchdir(".."), 0);
    EXPECT_NE(xchdir("no~such"), 0);

    // A path of 80 characters or more reads as "?".
    std::string deep = t.path();
    // Each round adds 11 characters and creates that level at once, since mkdir makes only the
    // last part of a path.
    while (deep.size() < CWD_BUFFER_SIZE + 5) {
        deep += "/dddddddddd";
        mkdir(deep.c_str(), 0700);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    // The "?" is written even though the size passed is 0.
    GetCurrentDirectory(0, cwd);
    EXPECT_STREQ(cwd, "?");
    // Leaves the tree before it is removed, so that later tests do not run in a deleted directory.
    ASSERT_EQ(chdir("/"), 0);
}
