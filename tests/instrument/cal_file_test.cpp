// .cal files on a real file system: layout, round trip, atomic replacement, and every kind
// of bad file refused with its text while the calibration in use survives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "instrument/test_support.h"
#include "instrument/vna_quesmar.h"

namespace {

// Stream-buffer iterators copy raw bytes, white space included. A path that cannot be opened
// yields an empty vector instead of an error, so callers compare sizes or known contents.
std::vector<unsigned char> read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A calibration in memory whose standards are distinct, recognisable values.
void make_calibration(uint16_t n, uint64_t start, uint64_t stop, float seed)
{
    vna_points = n;
    vna_f_start = start;
    vna_f_stop = stop;
    VNA_COMPLEX* arrays[] = {cal_open, cal_short, cal_load, cal_isol, cal_thru};
    // Each value tells its standard and its point: with seed 0.25, cal_load (k = 2) at point 10 is
    // 0.25 + 2 + 0.01 = 2.26 real and -0.25 - 1 + 0.001 = -1.249 imaginary. A swapped array or a
    // shifted index therefore shows in a comparison.
    for (int k = 0; k < 5; k++)
        for (int i = 0; i < n; i++) arrays[k][i] = cx(seed + k + i * 1e-3f, -seed - k * 0.5f + i * 1e-4f);
    cal_open[0] = cx(0.9f, 0.1f);
    cal_short[0] = cx(-0.8f, 0.05f);
    have_open = have_short = have_load = have_isol = have_thru = 1;
    // The error terms come from the standards, so this runs after they are filled and flagged. A
    // fatal assertion leaves only the function it stands in; the calling test goes on.
    ASSERT_EQ(vna_compute_calibration(), 1);
}

struct Snapshot {
    uint16_t points;
    uint64_t start, stop;
    float fstart, fstop;
    int valid, flags;
    std::vector<unsigned char> arrays;
    static Snapshot take()
    {
        Snapshot s{vna_points,
                   vna_f_start,
                   vna_f_stop,
                   f_start,
                   f_stop,
                   vna_cal_valid,
                   have_open + have_short + have_load + have_isol + have_thru,
                   {}};
        // Whole arrays are copied, beyond the current point count too, so a loader that wrote past
        // it would be noticed. Comparing bytes also keeps NaN equal to itself and tells 0 from -0.
        for (const VNA_COMPLEX* a : {cal_open, cal_short, cal_load, cal_isol, cal_thru, cal_ed, cal_es, cal_er}) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
            s.arrays.insert(s.arrays.end(), p, p + sizeof(VNA_COMPLEX) * VNA_MAX_POINTS);
        }
        return s;
    }
    bool operator==(const Snapshot& o) const
    {
        return points == o.points && start == o.start && stop == o.stop && fstart == o.fstart && fstop == o.fstop &&
               valid == o.valid && flags == o.flags && arrays == o.arrays;
    }
};

// The calibration lives in globals that outlast a test, so SetUp resets them, while the directory
// object is new with each fixture. A typical test fills the globals with make_calibration, picks a
// file with use, then saves or loads and checks the return value, the status text and the bytes.
class CalFile : public ::testing::Test {
protected:
    void SetUp() override { test::reset_instrument(); }
    std::string use(const std::string& name)
    {
        const std::string path = dir.file(name);
        // vna_save_calibration takes no argument and finds its target in this buffer;
        // vna_load_calibration is given a path instead. snprintf cuts a path that does not fit.
        snprintf(vna_cal_file, sizeof vna_cal_file, "%s", path.c_str());
        return path;
    }
    test::TempDir dir;
};

TEST_F(CalFile, SavedFileHasTheDocumentedLayout)
{
    make_calibration(401, 1000000, 800000000, 0.25f);
    const std::string path = use("vna.cal");
    ASSERT_EQ(vna_save_calibration(), 1);
    EXPECT_EQ(test::status_text(), "Calibration saved");
    const auto bytes = read_file(path);
    // 32 header bytes plus five standards of 401 complex values at 8 bytes each: 32 + 5 * 401 * 8
    // = 16072.
    ASSERT_EQ(bytes.size(), 16072u);
    EXPECT_EQ(bytes.size(), vna_cal_file_size(401));
    const unsigned char head[] = {0x43, 0x41, 0x4E, 0x56, 0x02, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(head, head + 8, bytes.begin()));
    unsigned char expect[16];
    put_u64(expect, 1000000);
    put_u64(expect + 8, 800000000);
    EXPECT_TRUE(std::equal(expect, expect + 16, bytes.begin() + 8));
    EXPECT_EQ(get_u16(&bytes[24]), 401);
    EXPECT_EQ(get_u16(&bytes[26]), 0);
    const VNA_COMPLEX* arrays[] = {cal_open, cal_short, cal_load, cal_isol, cal_thru};
    // The standards follow one another without gaps, 3208 bytes each: cal_open starts at 32 and
    // cal_thru at 32 + 4 * 3208 = 12864.
    for (int k = 0; k < 5; k++) EXPECT_EQ(std::memcmp(&bytes[32 + 8 * 401 * k], arrays[k], 8 * 401), 0) << k;
    // Nothing but the file itself is left in the directory.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.is_regular_file() ? 1 : 100;
    EXPECT_EQ(entries, 1);
}

TEST_F(CalFile, RecallReproducesSettingsStandardsAndErrorTerms)
{
    make_calibration(401, 1000000, 433920000, 0.5f);
    const Snapshot saved = Snapshot::take();
    const std::string path = use("round.cal");
    ASSERT_EQ(vna_save_calibration(), 1);

    vna_clear_calibration();
    vna_points = 11;
    vna_f_start = 5;
    vna_f_stop = 6;
    ASSERT_EQ(vna_load_calibration(vna_cal_file), 1);
    EXPECT_EQ(test::status_text(), "Calibration active");
    EXPECT_EQ(vna_points, 401);
    EXPECT_EQ(vna_f_start, 1000000u);
    EXPECT_EQ(vna_f_stop, 433920000u);
    EXPECT_EQ(f_start, 1.0f);
    // Floats near 434 lie about 0.00003 apart, some 30 Hz in MHz, so 433.92 is stored as roughly
    // 433.9200134. The integer frequency from the file stays exact, while the conversion back
    // comes out 13 Hz higher.
    EXPECT_EQ(f_stop, 433.92f);
    // The main page's conversion back gives the float's value.
    EXPECT_EQ(vna_mhz_to_hz(f_stop), 433920013u);
    EXPECT_EQ(vna_cal_valid, 1);
    Snapshot now = Snapshot::take();
    // make_calibration leaves f_start and f_stop alone but the recall sets them, so both are taken
    // from the first snapshot; they were checked by value above.
    now.fstart = saved.fstart;
    now.fstop = saved.fstop;
    EXPECT_TRUE(now == saved);
}

TEST_F(CalFile, SaveWithoutCalibrationTouchesNoFile)
{
    const std::string path = use("none.cal");
    write_file(path, {1, 2, 3});
    EXPECT_EQ(vna_save_calibration(), 0);
    EXPECT_EQ(test::status_text(), "No calibration to save");
    EXPECT_EQ(read_file(path), (std::vector<unsigned char>{1, 2, 3}));
}

TEST_F(CalFile, SaveThatCannotCreateTheFileReportsOpenError)
{
    make_calibration(21, 1000000, 2000000, 1.0f);
    std::filesystem::create_directory(dir.file("adir"));
    // POSIX allows a colon, # or ~ in a file name, so those cases depend on the program's own
    // rules for names. The first two fail on a missing directory and on a name that is a
    // directory.
    const std::string cases[] = {dir.file("missing/x.cal"), dir.file("adir"),       dir.file("bad:name.cal"),
                                 dir.file("bad#name.cal"),  dir.file("tilde~.cal"), "TCP:localhost"};
    for (const std::string& name : cases) {
        snprintf(vna_cal_file, sizeof vna_cal_file, "%s", name.c_str());
        vna_set_status("before");
        EXPECT_EQ(vna_save_calibration(), 0) << name;
        EXPECT_EQ(test::status_text(), "Calibration file open error") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad:name.cal")));
}

TEST_F(CalFile, ReadOnlyFileIsNotReplaced)
{
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    make_calibration(21, 1000000, 2000000, 1.0f);
    const std::string path = use("locked.cal");
    write_file(path, {7, 7, 7});
    // Renaming a new file over an old one needs write permission on the directory only. The
    // refusal expected here therefore has to come from the target file's own mode.
    chmod(path.c_str(), 0444);
    EXPECT_EQ(vna_save_calibration(), 0);
    EXPECT_EQ(test::status_text(), "Calibration file open error");
    EXPECT_EQ(read_file(path), (std::vector<unsigned char>{7, 7, 7}));
}

TEST_F(CalFile, FailedWriteLeavesTheOldFileIntact)
{
    make_calibration(401, 1000000, 800000000, 2.0f);
    const std::string path = use("keep.cal");
    ASSERT_EQ(vna_save_calibration(), 1);
    const auto before = read_file(path);

    // A file-size limit makes every write beyond 1000 bytes fail.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit drops, so the process may raise it again without privileges. The signal
    // for exceeding it ends a process by default; ignored, it lets the write return an error that
    // the saver can report.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    make_calibration(401, 2000000, 900000000, 3.0f);
    const int r = vna_save_calibration();
    // The limit holds for the whole process, test output included, so it is lifted before the
    // first check and the result waits in r until then.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(r, 0);
    EXPECT_EQ(test::status_text(), "Calibration write error");
    EXPECT_EQ(read_file(path), before);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.is_regular_file() ? 1 : 100;
    EXPECT_EQ(entries, 1);
}

TEST_F(CalFile, ReplacingKeepsLinksModesAndSpecialFiles)
{
    make_calibration(11, 1000000, 2000000, 8.0f);
    // Through a symbolic link: the file it names is replaced, the link stays.
    write_file(dir.file("real.cal"), {9});
    chmod(dir.file("real.cal").c_str(), 0640);
    std::filesystem::create_symlink(dir.file("real.cal"), dir.file("link.cal"));
    use("link.cal");
    ASSERT_EQ(vna_save_calibration(), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.cal")));
    EXPECT_EQ(std::filesystem::file_size(dir.file("real.cal")), vna_cal_file_size(11));
    struct stat st;
    ASSERT_EQ(stat(dir.file("real.cal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A special file is written in place, never replaced.
    const std::string fifo = dir.file("pipe.cal");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    size_t got = 0;
    // Opening a pipe for writing waits until someone opens it for reading, so the reader needs its
    // own thread and starts before the save. It reads until the writer closes; join then makes got
    // readable without a lock.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        got = std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()).size();
    });
    use("pipe.cal");
    EXPECT_EQ(vna_save_calibration(), 1);
    reader.join();
    EXPECT_EQ(got, vna_cal_file_size(11));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A good 401-point file to spoil.
std::vector<unsigned char> good_file(test::TempDir& dir)
{
    make_calibration(401, 1000000, 800000000, 4.0f);
    const std::string p = dir.file("good.cal");
    snprintf(vna_cal_file, sizeof vna_cal_file, "%s", p.c_str());
    // A function that returns a value cannot use the fatal assertions. The call also leaves its
    // own calibration in the globals, so callers set up the calibration in use afterwards.
    EXPECT_EQ(vna_save_calibration(), 1);
    return read_file(p);
}

TEST_F(CalFile, BadFilesAreRefusedAndNothingIsAdopted)
{
    const auto good = good_file(dir);
    // The calibration in use: another grid and other standards.
    make_calibration(101, 3000000, 9000000, 7.0f);
    f_start = 3.0f;
    f_stop = 9.0f;
    const Snapshot in_use = Snapshot::take();

    // Works on a copy of the good file and never lengthens it, so off plus the new bytes must fit.
    // The last float of cal_thru, at 32 + 40 * 401 - 4 = 16068, just does.
    auto spoil = [&](size_t off, std::vector<unsigned char> bytes) {
        auto f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<long>(off));
        return f;
    };
    // Length separates the two texts: 31 bytes are no full header and invalid, 32 are a header
    // without data and incomplete. A count of 402 (0x0192) is in range but needs 32 + 402 * 40 =
    // 16112 bytes, more than the 16072 present; 2002 (0x07D2) is out of range. The non-finite
    // values sit at first and last points, in real and imaginary parts, so the loader has to look
    // at both ends of the data.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* text;
    } cases[] = {
        {"cut.cal", std::vector<unsigned char>(good.begin(), good.begin() + 10000), "Incomplete calibration file"},
        {"onebyte.cal", std::vector<unsigned char>(good.begin(), good.end() - 1), "Incomplete calibration file"},
        {"header.cal", std::vector<unsigned char>(good.begin(), good.begin() + 32), "Incomplete calibration file"},
        {"empty.cal", {}, "Invalid calibration file"},
        {"short.cal", std::vector<unsigned char>(good.begin(), good.begin() + 31), "Invalid calibration file"},
        {"magic.cal", spoil(0, {'C', 'A', 'N', 'W'}), "Invalid calibration file"},
        {"version1.cal", spoil(4, {1, 0, 0, 0}), "Invalid calibration file"},
        {"version3.cal", spoil(4, {3, 0, 0, 0}), "Invalid calibration file"},
        {"points1.cal", spoil(24, {1, 0}), "Invalid calibration file"},
        {"points0.cal", spoil(24, {0, 0}), "Invalid calibration file"},
        {"points2002.cal", spoil(24, {0xD2, 0x07}), "Invalid calibration file"},
        {"points402.cal", spoil(24, {0x92, 0x01}), "Incomplete calibration file"},
        // Float bit patterns, little-endian: a quiet NaN, +infinity, -infinity, a signalling NaN.
        {"nan_open.cal", spoil(32, {0x00, 0x00, 0xC0, 0x7F}), "Invalid calibration file"},
        {"inf_short.cal", spoil(32 + 8 * 401 + 4, {0x00, 0x00, 0x80, 0x7F}), "Invalid calibration file"},
        {"neg_inf_thru.cal", spoil(32 + 40 * 401 - 4, {0x00, 0x00, 0x80, 0xFF}), "Invalid calibration file"},
        {"snan_isol.cal", spoil(32 + 32 * 401 - 8, {0x01, 0x00, 0x80, 0x7F}), "Invalid calibration file"},
    };
    for (const Case& c : cases) {
        write_file(dir.file(c.name), c.bytes);
        EXPECT_EQ(vna_load_calibration(dir.file(c.name).c_str()), 0) << c.name;
        EXPECT_EQ(test::status_text(), c.text) << c.name;
        EXPECT_TRUE(Snapshot::take() == in_use) << c.name;
    }
    // Trailing bytes are ignored.
    auto longer = good;
    longer.resize(good.size() + 100, 0xEE);
    write_file(dir.file("longer.cal"), longer);
    EXPECT_EQ(vna_load_calibration(dir.file("longer.cal").c_str()), 1);
    EXPECT_EQ(vna_points, 401);
    // So are the reserved field and the header padding, whatever they hold.
    write_file(dir.file("padded.cal"), spoil(26, {0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78}));
    vna_points = 11;
    EXPECT_EQ(vna_load_calibration(dir.file("padded.cal").c_str()), 1);
    EXPECT_EQ(test::status_text(), "Calibration active");
    EXPECT_EQ(vna_points, 401);
}

TEST_F(CalFile, UnopenableNamesReportNotFound)
{
    good_file(dir);
    make_calibration(51, 1000000, 5000000, 5.0f);
    const Snapshot in_use = Snapshot::take();
    std::filesystem::create_directory(dir.file("folder.cal"));
    // The copy is a valid calibration, so its refusal is due to the # in the name and not to its
    // contents.
    std::filesystem::copy_file(dir.file("good.cal"), dir.file("good#copy.cal"));
    const std::string cases[] = {dir.file("absent.cal"), dir.file("folder.cal"), dir.file("good#copy.cal"),
                                 dir.file("good.cal~"),  dir.file("goo'd.cal"),  "",
                                 "UDP:localhost"};
    for (const std::string& name : cases) {
        EXPECT_EQ(vna_load_calibration(name.c_str()), 0) << name;
        EXPECT_EQ(test::status_text(), "Calibration file not found") << name;
        EXPECT_TRUE(Snapshot::take() == in_use) << name;
    }
    if (geteuid() != 0) {
        chmod(dir.file("good.cal").c_str(), 0);
        EXPECT_EQ(vna_load_calibration(dir.file("good.cal").c_str()), 0);
        EXPECT_EQ(test::status_text(), "Calibration file not found");
        EXPECT_TRUE(Snapshot::take() == in_use);
    }
}

TEST_F(CalFile, WindowsStylePathFormsAreTranslated)
{
    make_calibration(11, 1000000, 2000000, 6.0f);
    std::filesystem::create_directory(dir.file("sub"));
    // A backslash is an ordinary character in a POSIX file name. Untranslated, it would become
    // part of one odd name; finding sub/win.cal shows that the separators were converted.
    const std::string name = dir.path + "\\sub\\win.cal";
    snprintf(vna_cal_file, sizeof vna_cal_file, "%s", name.c_str());
    ASSERT_EQ(vna_save_calibration(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("sub/win.cal")));
    EXPECT_EQ(vna_load_calibration(name.c_str()), 1);
}

}  // namespace
