// x11_fixture.h — one private Xvfb per test case, DISPLAY pointing at it, and a probe client.
// The display state of the program is process-wide: ctest runs each case in its own process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/x11/x11_display.h"
#include "tests/platform/x11_probe.h"
#include "tests/platform/xvfb_server.h"

class x11_case : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool used = false;
        if (used) GTEST_SKIP() << "the display is process-wide: run each case alone (ctest does)";
        used = true;
    }
    // Starts the server; false (and the case fails) when it cannot.
    bool start_screen(int w, int h, int depth = 24)
    {
        XInitThreads();
        fb_device_path[0] = '\0';  // the geometry comes from this server even where a panel exists
        server_ = std::make_unique<xvfb_server>(w, h, depth);
        if (!server_->ok()) {
            ADD_FAILURE() << "Xvfb did not start";
            return false;
        }
        setenv("DISPLAY", server_->display(), 1);
        probe_ = std::make_unique<x11_probe>(server_->display());
        if (!probe_->ok()) {
            ADD_FAILURE() << "cannot connect to " << server_->display();
            return false;
        }
        return true;
    }
    void TearDown() override
    {
        Destroy_Window();
        probe_.reset();
        server_.reset();
    }
    x11_probe& probe() { return *probe_; }

private:
    std::unique_ptr<xvfb_server> server_;
    std::unique_ptr<x11_probe> probe_;
};
