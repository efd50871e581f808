#include "zel/session.h"

#include <gtest/gtest.h>

#include "zel/machine.h"

namespace {

namespace session = zel::session;

// A reservation given back late (the starter learns that its child ended only after the
// child's slot was free and reserved again) leaves the newer reservation in place, so the
// process being started still counts as running and takes its slot.
TEST(Session, AStaleGiveBackLeavesTheSlotsNewerReservation) {
    zel::machine();
    ASSERT_GE(session::SelfSlot(), 0);
    uint64_t first = 0, second = 0;
    int slot = session::Reserve(&first);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(session::PidOfSlot(slot), -1);
    session::Unreserve(slot, first);
    EXPECT_EQ(session::PidOfSlot(slot), 0);

    ASSERT_EQ(session::Reserve(&second), slot);
    EXPECT_NE(second, first);
    session::Unreserve(slot, first);
    EXPECT_EQ(session::PidOfSlot(slot), -1);
    session::Unreserve(slot, second);
    EXPECT_EQ(session::PidOfSlot(slot), 0);
}

}  // namespace
