/*
 * Runs all shell tests inside one App, drawn off screen unless a platform is set, with end signals
 * blocked first.
 */
#include "shell/App.h"
#include "shell/QuitSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The real window, drawn off screen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    lw::EndSignals::block();
    ::testing::InitGoogleTest(&argc, argv);
    lw::App app(argc, argv);
    return RUN_ALL_TESTS();
}
