// The ISA bus: decoding, floating lines, shared decodes and edge-triggered interrupts.
#include <gtest/gtest.h>
#include <zel/hw/bus.h>

#include "host.h"

using namespace zel::hw;

namespace {

// Reads give the same value on any port, and port writes are only logged, so they never change
// what is read back. Memory is indexed relative to base, which must equal the mapped start address
// or the index leaves the 16-byte array.
struct Latch : PortDevice, MemoryDevice {
    uint8_t value = 0;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::vector<uint8_t> ram = std::vector<uint8_t>(16, 0);
    uint32_t base = 0;
    uint8_t ReadPort(uint16_t) override { return value; }
    void WritePort(uint16_t port, uint8_t v) override { writes.push_back({port, v}); }
    uint8_t ReadMemory(uint32_t a) override { return ram[a - base]; }
    void WriteMemory(uint32_t a, uint8_t v) override { ram[a - base] = v; }
};

TEST(Bus, UndecodedPortsAndMemoryFloatHigh) {
    Bus bus;
    Latch dev;
    dev.value = 0x5A;
    // The window covers 0x300 and 0x301, and the reads below probe one port on either side of it.
    bus.MapPorts(0x300, 2, &dev, "dev");
    EXPECT_EQ(bus.ReadPort(0x2FF), 0xFF);
    EXPECT_EQ(bus.ReadPort(0x300), 0x5A);
    EXPECT_EQ(bus.ReadPort(0x301), 0x5A);
    EXPECT_EQ(bus.ReadPort(0x302), 0xFF);
    EXPECT_EQ(bus.ReadMemory(0xD0000), 0xFF);
    EXPECT_EQ(bus.ReadMemory16(0xD0000), 0xFFFF);
    bus.WritePort(0x301, 7);
    ASSERT_EQ(dev.writes.size(), 1u);
    EXPECT_EQ(dev.writes[0], std::make_pair(uint16_t{0x301}, uint8_t{7}));
}

TEST(Bus, UnmapStopsDecoding) {
    Bus bus;
    Latch dev;
    // Zero cannot be mistaken for the 0xFF of a floating bus.
    dev.value = 0;
    auto id = bus.MapPorts(0x300, 1, &dev, "dev");
    EXPECT_EQ(bus.ReadPort(0x300), 0);
    bus.Unmap(id);
    EXPECT_EQ(bus.ReadPort(0x300), 0xFF);
    EXPECT_TRUE(bus.PortUsers(0x300, 1).empty());
}

TEST(Bus, TwoDecodersFightAndBothAreReported) {
    Bus bus;
    Latch a, b;
    a.value = 0xF0;
    b.value = 0x3C;
    bus.MapPorts(0x290, 16, &a, "card");
    bus.MapPorts(0x298, 8, &b, "other");
    // Both devices drive the lines and a low bit wins: 0xF0 & 0x3C = 0x30. Only 0x298 to 0x29F is
    // shared.
    EXPECT_EQ(bus.ReadPort(0x299), 0x30);
    bus.WritePort(0x299, 1);
    EXPECT_EQ(a.writes.size(), 1u);
    EXPECT_EQ(b.writes.size(), 1u);
    auto users = bus.PortUsers(0x290, 16);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].owner, "other");
    // This range ends at 0x28F, one port below the first window, so touching ranges do not count
    // as overlapping.
    EXPECT_EQ(bus.PortUsers(0x280, 16).size(), 0u);
}

TEST(Bus, WordAccessIsLittleEndianAndSplitsAtTheWindowEnd) {
    Bus bus;
    Latch dev;
    dev.base = 0xD0000;
    bus.MapMemory(0xD0000, 16, &dev, "window");
    bus.WriteMemory16(0xD0002, 0x1234);
    EXPECT_EQ(dev.ram[2], 0x34);
    EXPECT_EQ(dev.ram[3], 0x12);
    dev.ram[15] = 0x11;
    // The high byte lies outside the window and floats.
    EXPECT_EQ(bus.ReadMemory16(0xD000F), 0xFF11);
    // Only the low byte lands, at index 15. The high byte goes to 0xD0010, which nothing decodes,
    // and is lost.
    bus.WriteMemory16(0xD000F, 0x2222);
    EXPECT_EQ(dev.ram[15], 0x22);
}

TEST(Bus, ListenersHearRisingEdgesOnly) {
    Bus bus;
    hwtest::EdgeCounter counter;
    bus.AddListener(&counter);
    // Each attachment holds its own level, and the line is high while at least one of them is. An
    // edge counts only when the whole line goes from low to high.
    auto a = bus.AttachIrq(10, "a");
    auto b = bus.AttachIrq(10, "b");
    bus.SetIrq(a, true);
    bus.SetIrq(a, true);  // already high: no edge
    bus.SetIrq(b, true);  // line already high: no edge
    EXPECT_EQ(counter.edges[10], 1u);
    // b still holds the line up, so it falls only after b is released too.
    bus.SetIrq(a, false);
    EXPECT_TRUE(bus.IrqLevel(10));
    bus.SetIrq(b, false);
    EXPECT_FALSE(bus.IrqLevel(10));
    bus.SetIrq(b, true);
    EXPECT_EQ(counter.edges[10], 2u);
    EXPECT_EQ(bus.IrqUsers(10).size(), 2u);
    bus.RemoveListener(&counter);
    // A full low-to-high cycle with a already low would count as a third edge if the counter were
    // still attached.
    bus.SetIrq(b, false);
    bus.SetIrq(b, true);
    EXPECT_EQ(counter.edges[10], 2u);
}

}  // namespace
