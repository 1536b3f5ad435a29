// Whatever point count is typed, the page neither divides by zero nor reads past the
// 2001-entry arrays; the sweep refuses the counts it cannot take with its own text.
#include <gtest/gtest.h>

#include "analysis/derived_quantities.h"
#include "main_page_session.h"

using test::main_page_session;

TEST(PointCounts, TypedCountsKeepThePageInsideItsArrays)
{
    main_page_session s("antenna:400M");
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.sweep());
    MB22 = 2;  // both S11 traces shown
    struct {
        const char* typed;
        int stored;
        bool sweeps;
    } const cases[] = {
        {"0", 0, false},      {"1", 1, false},       {"2", 2, true},
        {"2001", 2001, true}, {"2002", 2002, false}, {"65535", 32767, false},  // a Word saturates; the page takes 2001
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        test::operator_thread op([&] { return test::op_type(c.typed); });
        s.tap_field(at::epoints);
        ASSERT_TRUE(s.passes_until([] { return tasti_on.load() == 0 && in_edit.load() == 0; }));
        ASSERT_TRUE(op.finish());
        EXPECT_EQ(vna_points.load(), c.stored);
        const int usable = c.stored < VNA_MAX_POINTS ? c.stored : VNA_MAX_POINTS;
        // The traces, the strip at both ends and the readouts.
        s.press({at::upper_x + 200, 150});
        s.pass(3);
        s.release();
        s.pass(2);
        EXPECT_GE(quale, 0);
        EXPECT_LE(quale, usable > 0 ? usable - 1 : 0);
        if (usable < 2) {
            EXPECT_EQ(dove, 0);
        }
        for (int x : {at::strip_x + 1, at::strip_x + at::strip_w - 2}) {
            s.press({x, at::strip_y + 30});
            s.pass(3);
            s.release();
            s.pass(2);
            EXPECT_GE(quale, 0);
            EXPECT_LE(quale, usable > 0 ? usable - 1 : 0);
        }
        const float* ros = static_cast<const float*>(page1->edit2->var);
        EXPECT_GE(ros, vna_s11_ros);
        EXPECT_LT(ros, vna_s11_ros + VNA_MAX_POINTS);
        // The sweep takes the count or refuses it.
        const unsigned before = vna_commands_done.load();
        s.tap(at::scan);
        ASSERT_TRUE(s.passes_until([before] { return vna_commands_done.load() > before; }));
        ASSERT_TRUE(s.idle());
        if (c.sweeps) {
            EXPECT_EQ(s.status(), "Scan completed");
            EXPECT_EQ(vna_acquired.load(), c.stored);
        } else {
            EXPECT_EQ(s.status(), "Invalid number of points");
        }
        s.pass(3);
    }
}
