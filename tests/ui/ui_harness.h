// What the window tests share: the one window system of the process (Qt's offscreen
// platform), fixtures and a recorder of message boxes.
#pragma once

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/message_box.h"
#include "platform/ui/backend.h"
#include "platform/ui/qt/qt_backend.h"
#include "tests/support/message_box_recorder.h"

// The screen's device pixel ratio; a test program for scaled screens sets it higher.
#ifndef KOVALIN_TEST_DPR
#define KOVALIN_TEST_DPR 1
#endif

namespace uitest {

// Starts the window system on first use; it lives as long as the process.
inline void EnsureWindowSystem()
{
    static CWindowSystem* pSystem = [] {
        // One full-HD screen, so that the main dialog fits and centring can be seen.
        const std::filesystem::path config =
            std::filesystem::temp_directory_path() / ("kovalin-offscreen-" + std::to_string(getpid()) + ".json");
        std::ofstream(config) << R"({"windowFrameMargins": false, "screens": [{"name": "kovalin", "x": 0, "y": 0,)"
                                 R"( "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": )"
                              << KOVALIN_TEST_DPR << "}]}";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
        static int argc = 1;
        static char arg0[] = "ui_tests";
        static char* argv[] = {arg0, nullptr};
        auto* pStarted = new CWindowSystem(AfxCreateQtBackend(argc, argv));
        std::filesystem::remove(config);  // read once, at start-up
        return pStarted;
    }();
    (void)pSystem;
}

using testsupport::MessageBoxRecorder;

}  // namespace uitest
