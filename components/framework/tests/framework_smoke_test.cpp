#include <gtest/gtest.h>
#include "pavix/framework/app.h"
TEST(Smoke, Builds) { SUCCEED(); }
