// The play chain on the card: file source, level meter and blocking renderer on the tessvox
// wave device of the simulated card. The DAC plays the file's bytes, the stream completes
// after the device has returned every buffer, and the meter reads the file's level.
#include <gtest/gtest.h>

#include <fstream>

#include "chain.h"
#include "playrange.h"
#include "regserver.h"
#include "renderopts.h"
#include "streamtest.h"
#include "vlevel.h"
#include "zel/machine.h"

namespace {

TEST(CardPlayChain, TheDacPlaysTheFileAndTheMeterReadsItsLevel) {
    chain::Start();
    zeltest::ComScope com;
    // Half a second of 22,050 Hz stereo 16-bit. Left: 9,000 on odd frames, small values
    // between, so each 33 ms window (728 frames) ends on a 9,000; right: 12,000 throughout.
    std::vector<BYTE> data;
    for (int i = 0; i < 11025; i++)
        for (int v : {i % 2 ? 9000 : -(i % 1000), 12000}) {
            data.push_back(BYTE(v));
            data.push_back(BYTE(unsigned(v) >> 8));
        }
    std::vector<BYTE> file = {'R',  'I',  'F',  'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                              't',  ' ',  16,   0,   0, 0, 1,  0, 2,   0,   0x22, 0x56, 0,   0,
                              0x88, 0x58, 0x01, 0,   4, 0, 16, 0, 'd', 'a', 't',  'a'};
    uint32_t size = uint32_t(data.size()), riff = uint32_t(file.size() + 4 + data.size() - 8);
    for (int k = 0; k < 4; k++) file.push_back(BYTE(size >> (8 * k)));
    memcpy(&file[4], &riff, 4);
    file.insert(file.end(), data.begin(), data.end());
    std::filesystem::create_directories(zel::machine().DriveC() / "TEMP");
    std::ofstream(zel::machine().DriveC() / "TEMP" / "play.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
    IBaseFilter *source = nullptr, *meter = nullptr, *renderer = nullptr;
    ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qfilesource.ax", CLSID_QuorvelFileSource,
                                                  IID_IBaseFilter, &source));
    ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qlevelwatch.ax", CLSID_VolumeWatch,
                                                  IID_IBaseFilter, &meter));
    ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qblockrender.ax", CLSID_QuorvelBlockingRenderer,
                                                  IID_IBaseFilter, &renderer));
    graph->AddFilter(source, u"source");
    graph->AddFilter(meter, u"meter");
    graph->AddFilter(renderer, u"renderer");
    IFileSourceFilter* load = nullptr;
    source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
    ASSERT_EQ(S_OK, load->Load(u"C:\\TEMP\\play.wav", nullptr));
    load->Release();
    ASSERT_EQ(S_OK, graph->ConnectDirect(streamtest::PinOf(source, 0), streamtest::PinOf(meter, 0),
                                         nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(streamtest::PinOf(meter, 1),
                                         streamtest::PinOf(renderer, 0), nullptr));
    IVLevelMeter* levels = nullptr;
    meter->QueryInterface(IID_IVLevelMeter, reinterpret_cast<void**>(&levels));
    ASSERT_EQ(S_OK, levels->SetInterval(33));

    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, INFINITE));
    EXPECT_EQ(EC_COMPLETE, code);
    // Every byte has reached the DAC by the time the stream completes.
    EXPECT_EQ(data, chain::Played());
    // After the end the meter answers its last window.
    LONG left = 0, right = 0;
    levels->GetLeftLevel(&left);
    levels->GetRightLevel(&right);
    EXPECT_EQ(9000, left);
    EXPECT_EQ(12000, right);
    control->Stop();
    for (IUnknown* u :
         std::initializer_list<IUnknown*>{events, control, levels, renderer, meter, source, graph})
        u->Release();
}

}  // namespace
