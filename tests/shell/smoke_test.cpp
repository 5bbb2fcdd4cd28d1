/*
 * Passes once the test program builds, links and starts.
 */
#include <gtest/gtest.h>

#include "shell/winmain.h"

TEST(Smoke, Links) { SUCCEED(); }
