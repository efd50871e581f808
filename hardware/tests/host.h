// The host side of the card protocol, written the way the drivers drive the card (same
// registers, orders and poll limits), so that tests exercise the card through the bus only.
#pragma once
#include <zel/hw/bus.h>
#include <zel/hw/dsp_layout.h>
#include <zel/hw/firmware.h>

#include <cstdint>
#include <vector>

namespace hwtest {

using namespace zel::hw;

struct Host {
    Bus& bus;
    uint16_t cfg = 0x260;
    uint16_t port = 0x290;
    uint32_t window = 0xD0000;
    uint32_t bootWord = 0;  // the host word read at the end of the last boot

    // Configuration chip.
    void WriteCfg(uint8_t reg, uint8_t value) {
        bus.WritePort(cfg, reg);
        bus.WritePort(cfg + 1, value);
    }
    uint8_t ReadCfg(uint8_t reg) {
        bus.WritePort(cfg, reg);
        return bus.ReadPort(cfg + 1);
    }
    // Select each logical device, keep 0x61, write 0xAA and 0x55 and read them back.
    bool VerifyHardwareExists() {
        for (uint8_t ld = 0; ld < 2; ++ld) {
            WriteCfg(0x07, ld);
            uint8_t kept = ReadCfg(0x61);
            bool ok = true;
            for (uint8_t pattern : {0xAA, 0x55}) {
                WriteCfg(0x61, pattern);
                ok = ok && ReadCfg(0x61) == pattern;
            }
            WriteCfg(0x61, kept);
            if (!ok) return false;
        }
        return true;
    }
    void ProgramLogicalDevice(uint8_t ld, uint16_t io, uint8_t irq, uint16_t paragraph) {
        WriteCfg(0x07, ld);
        WriteCfg(0x60, io >> 8);
        WriteCfg(0x61, io & 0xFF);
        WriteCfg(0x62, 0);
        WriteCfg(0x63, 0);
        WriteCfg(0x70, irq);
        WriteCfg(0x71, 0);
        WriteCfg(0x40, (paragraph >> 12) & 0x0F);
        WriteCfg(0x41, (paragraph >> 4) & 0xFF);
        WriteCfg(0x42, 3);
        WriteCfg(0x30, 1);
    }

    // Host port.
    uint8_t In(uint16_t offset) { return bus.ReadPort(port + offset); }
    void Out(uint16_t offset, uint8_t value) { bus.WritePort(port + offset, value); }
    bool SendHostWord(uint8_t high, uint8_t middle, uint8_t low) {
        int tries = 0;
        while (!(In(dsp::kStatus) & dsp::kTransmitEmpty))
            if (++tries >= 20000) return false;
        Out(dsp::kData0, high);
        Out(dsp::kData1, middle);
        Out(dsp::kData2, low);
        return true;
    }
    bool SendCommand(uint8_t command) {
        int tries = 0;
        while (In(dsp::kCommand) & dsp::kCommandBusy)
            if (++tries >= 40000) return false;
        Out(dsp::kCommand, command);
        return true;
    }
    bool HostWordCommand(uint8_t sub) { return SendHostWord(0, 0, sub) && SendCommand(0x9C); }

    // Shared memory through the window.
    uint16_t Word(uint32_t offset) { return bus.ReadMemory16(window + offset); }
    void SetWord(uint32_t offset, uint16_t value) { bus.WriteMemory16(window + offset, value); }
    uint8_t Byte(uint32_t offset) { return bus.ReadMemory(window + offset); }
    void SetByte(uint32_t offset, uint8_t value) { bus.WriteMemory(window + offset, value); }
    void ShowBank(int bank) { Out(dsp::kControl, static_cast<uint8_t>(2 + bank)); }

    // Boot with the given images; the polls stand for the driver's 1 ms waits.
    bool Boot(const uint8_t* code, size_t codeSize, const uint8_t* data, size_t dataSize) {
        Out(dsp::kControl, 0);
        for (size_t i = 0; i < codeSize; ++i) SetByte(static_cast<uint32_t>(i), code[i]);
        Out(dsp::kControl, 2);
        int polls = 0;
        while (In(dsp::kCommand) != dsp::kReadyCode)
            if (++polls >= 200) return false;
        for (size_t i = 0; i + 2 < dataSize; i += 3)
            if (!SendHostWord(data[i], data[i + 1], data[i + 2])) return false;
        if (In(dsp::kStatus) & dsp::kWordWaiting)
            bootWord = In(dsp::kData0) << 16 | In(dsp::kData1) << 8;
        bootWord |= In(dsp::kData2);
        In(dsp::kCommand);
        for (polls = 0; polls < 200; ++polls)
            if (Word(0) == 0) return true;
        return false;
    }
    bool Boot() {
        return Boot(firmware::kPermanentCode.data(), firmware::kPermanentCodeSize,
                    firmware::kInitData.data(), firmware::kInitDataSize);
    }

    // Shared-memory set-up as the driver lays it out (bank 0 shown afterwards).
    void InitializeSharedMemory() {
        ShowBank(1);
        for (uint32_t o = 0; o < dsp::kWindowSize; o += 2) SetWord(o, 0);
        ShowBank(0);
        for (uint32_t o = 0; o < dsp::kWindowSize; o += 2) SetWord(o, 0);
        const uint16_t headers[5][2] = {
            {0x7600, 23}, {0x7618, 23}, {0x7630, 511}, {0x7830, 1023}, {0x7C30, 719}};
        for (uint32_t q = 0; q < 5; ++q) {
            SetWord(dsp::kPlayQueueHeader + 8 * q, headers[q][0]);
            SetWord(dsp::kPlayQueueHeader + 8 * q + 2, headers[q][1]);
        }
        SetWord(dsp::kStatusWord + 4, 0x0303);
        SetWord(dsp::kCalibrationRate, 11025);
    }

    // Reads the DSP's messages the way the interrupt routine does.
    std::vector<uint16_t> DrainMessages() {
        std::vector<uint16_t> messages;
        In(dsp::kData2);
        const uint32_t h = dsp::kMessageQueueHeader;
        uint16_t start = Word(h), last = Word(h + 2);
        for (uint16_t head = Word(h + 4); head != Word(h + 6); head = head == last ? 0 : head + 1) {
            messages.push_back(Word((start - 0x4000u + head) * 2));
            SetWord(h + 4, head == last ? 0 : head + 1);
        }
        return messages;
    }
    // Queues one word in a host-to-DSP queue.
    bool QueueWord(uint32_t h, uint16_t word) {
        uint16_t start = Word(h), last = Word(h + 2), head = Word(h + 4), tail = Word(h + 6);
        uint16_t next = tail == last ? 0 : tail + 1;
        if (next == head) return false;
        SetWord((start - 0x4000u + tail) * 2, word);
        SetWord(h + 6, next);
        return true;
    }
};

// Counts the rising edges of each interrupt line.
struct EdgeCounter : InterruptListener {
    unsigned edges[Bus::kIrqLines] = {};
    void OnInterrupt(unsigned line) override { ++edges[line]; }
};

}  // namespace hwtest
