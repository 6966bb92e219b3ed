/*
 * Runs every integration test with an App alive, defaulting Qt to offscreen and SDL audio to
 * dummy.
 */
#include "shell/App.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::InitGoogleTest(&argc, argv);
    lw::App app(argc, argv);
    return RUN_ALL_TESTS();
}
