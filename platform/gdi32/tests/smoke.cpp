/*
 * Checks that the stock white brush is reported as a brush object.
 */
#include <gtest/gtest.h>
#include <windows.h>
TEST(Smoke, Stock) { EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH)); }
