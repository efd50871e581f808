// The graph wrapper over quartz's own filters, the outside Peak Reader and spy filters:
// connections (direct, through a converter that is not registered, the no-device codes), runs
// to completion and their error reports, the filter and pin look-ups and the progress dialog.
#include <gtest/gtest.h>

#include <vfwmsgs.h>

#include <cstdlib>

#include "regserver.h"
#include "runedit.h"
#include "spyfilters.h"
#include "vpeakrdr.h"
#include "zel/machine.h"
#include "zel/testing_gtest.h"

using zel::user::testing::SetModalHandler;

namespace {

class Graph : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, zeltest::RegisterServer("peakread.ax"));
    }
    void TearDown() override { SetModalHandler(nullptr); }

    // Answers every message box with OK and keeps its text.
    void CollectMessages() {
        SetModalHandler([this](HWND box) {
            char text[512] = {};
            HWND label = GetDlgItem(box, 0xFFFF);
            GetWindowTextA(label ? label : box, text, sizeof text);
            messages.push_back(text);
            SendMessageA(box, WM_COMMAND, IDOK, 0);
        });
    }
    static std::string Sox(const char* name, const char* args) {
        std::string path = (zel::machine().DriveC() / "TEMP" / name).string();
        std::string command =
            std::string("sox -n ") + args + " " + path + " synth 0.2 sine 440 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return std::string("C:\\TEMP\\") + name;
    }

    zeltest::ComScope com;
    std::vector<std::string> messages;
};

// Adds a filter (which carries one reference) to the graph under a wrapper.
std::unique_ptr<CFilter> Add(CFilterGraph& graph, IBaseFilter* filter, const char* name) {
    graph.AddFilter(filter, name);
    std::unique_ptr<CFilter> wrapper(new CFilter(filter));
    filter->Release();
    return wrapper;
}

TEST_F(Graph, FileThroughParserToPeakReaderRunsToCompletion) {
    std::string file = Sox("g.wav", "-r 8000 -b 16 -c 1");
    CFilterGraph graph;
    std::unique_ptr<CFilter> source(graph.AddSourceFilter(file.c_str()));
    std::unique_ptr<CFilter> reader(
        graph.AddFilterByCLSID(CLSID_PeakReader, IID_IBaseFilter, "reader"));
    IVPeakReader* peaks = nullptr;
    ASSERT_EQ(S_OK,
              reader->Get()->QueryInterface(IID_IVPeakReader, reinterpret_cast<void**>(&peaks)));
    std::vector<DWORD> entries(4, 0);
    ASSERT_EQ(S_OK, peaks->SetMonoBuffer(entries.data(), 4));
    ASSERT_EQ(S_OK, peaks->SetBlockSize(400));
    peaks->Release();

    // The async source has no input; the parser sits between it and the reader.
    EXPECT_EQ(source->FirstInputPin(), nullptr);
    EXPECT_EQ(source->EnumPins(2, TRUE), nullptr);
    std::unique_ptr<CPin> out(source->FirstOutputPin()), in(reader->FirstInputPin());
    ASSERT_TRUE(out && in);
    EXPECT_EQ(out->QueryDirection(), 1);
    EXPECT_EQ(in->QueryDirection(), 0);
    // Not directly, and no converter here: the builder's intelligent connection adds the parser.
    std::unique_ptr<CFilter> converter;
    EXPECT_THROW(
        {
            try {
                graph.ConnectPins(out.get(), in.get(), &converter);
            } catch (COleException* e) {
                EXPECT_EQ(e->m_sc, REGDB_E_CLASSNOTREG);
                e->Delete();
                throw 1;
            }
        },
        int);
    graph.Connect(out.get(), in.get());
    graph.SetTimeFormat(TIME_FORMAT_SAMPLE);
    EXPECT_EQ(graph.m_hr, S_OK);
    graph.SetPositions(0, AM_SEEKING_AbsolutePositioning, 1600, AM_SEEKING_AbsolutePositioning);
    EXPECT_EQ(graph.GetDuration(), 1600);
    long code = 0;
    LONG_PTR a = 0, b = 0;
    EXPECT_EQ(RunToCompletion(&graph, &code, &a, &b), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(graph.GetState(0), 0);
    // Four blocks of a sine: each has a minimum below and a maximum above zero.
    for (DWORD e : entries) {
        EXPECT_LT(static_cast<SHORT>(LOWORD(e)), 0);
        EXPECT_GT(static_cast<SHORT>(HIWORD(e)), 0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(Graph, ConnectPinsDirectAndTheNoDeviceCode) {
    CFilterGraph graph;
    auto s = Add(graph, kmspy::NewSource(8000, 16, 1, {std::vector<BYTE>(64, 0)}), "source");
    auto k = Add(graph, kmspy::NewSink(), "sink");
    auto m = Add(graph, kmspy::NewSink(KM_E_NO_WAVE_OUT), "mute");
    std::unique_ptr<CPin> out(s->FirstOutputPin()), in(k->FirstInputPin()),
        muted(m->FirstInputPin());
    std::unique_ptr<CFilter> converter;
    // No device: the code comes back at once, no converter is tried.
    EXPECT_EQ(graph.ConnectPins(out.get(), muted.get(), &converter), KM_E_NO_WAVE_OUT);
    EXPECT_EQ(converter, nullptr);
    // Same format on both sides: connected, no converter.
    EXPECT_EQ(graph.ConnectPins(out.get(), in.get(), &converter), S_OK);
    EXPECT_EQ(converter, nullptr);
    graph.RemoveFilter(m.get());
    long code = 0;
    LONG_PTR a = 0, b = 0;
    EXPECT_EQ(RunToCompletion(&graph, &code, &a, &b), S_OK);
    EXPECT_EQ(kmspy::SinkBytes(k->Get()), std::vector<BYTE>(64, 0));
}

TEST_F(Graph, AnAbortedRunIsReportedWithTheSystemTextOrString98) {
    CollectMessages();
    struct Row {
        HRESULT failure;
        bool systemText;
    } rows[] = {{E_OUTOFMEMORY, true}, {VFW_E_RUNTIME_ERROR, false}};
    for (const Row& row : rows) {
        messages.clear();
        CFilterGraph graph;
        auto s =
            Add(graph,
                kmspy::NewSource(8000, 16, 1, {std::vector<BYTE>(64, 1), std::vector<BYTE>(64, 2)},
                                 1, row.failure),
                "source");
        auto k = Add(graph, kmspy::NewSink(), "sink");
        std::unique_ptr<CPin> out(s->FirstOutputPin()), in(k->FirstInputPin());
        graph.ConnectDirect(out.get(), in.get());
        long code = 0;
        LONG_PTR a = 0, b = 0;
        EXPECT_EQ(RunToCompletion(&graph, &code, &a, &b), E_FAIL);
        EXPECT_EQ(code, EC_ERRORABORT);
        ASSERT_EQ(messages.size(), 1u);
        COleErr expected;
        expected.m_hr = row.failure;
        if (row.systemText) {
            EXPECT_FALSE(expected.GetErrorText().IsEmpty());
            EXPECT_EQ(messages[0],
                      std::string(expected.GetErrorText()).substr(0, messages[0].size()));
        } else {
            EXPECT_TRUE(expected.GetErrorText().IsEmpty());
            EXPECT_EQ(messages[0], "An undetermined error has occurred.");
        }
    }
}

TEST_F(Graph, FileSourcesAreFoundByTheirInterface) {
    std::string file = Sox("f.wav", "-r 8000 -b 8 -c 1");
    CFilterGraph graph;
    CFilter* found = reinterpret_cast<CFilter*>(1);
    EXPECT_EQ(graph.FindFileSource(&found), E_FAIL);
    EXPECT_EQ(found, nullptr);
    std::unique_ptr<CFilter> first(graph.AddSourceFilter(file.c_str()));
    EXPECT_EQ(graph.FindFileSource(&found), S_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Get(), first->Get());
    delete found;
    std::unique_ptr<CFilter> second(
        graph.AddFilterByCLSID(CLSID_AsyncReader, IID_IBaseFilter, "second"));
    EXPECT_EQ(graph.FindFileSource(&found), E_UNEXPECTED);
    ASSERT_NE(found, nullptr);
    delete found;
    IEnumFilters* e = nullptr;
    ASSERT_EQ(graph.EnumFiltersWith(IID_IFileSourceFilter, &e), S_OK);
    IEnumFilters* copy = nullptr;
    ASSERT_EQ(e->Clone(&copy), S_OK);
    EXPECT_EQ(copy->Skip(2), S_OK);
    EXPECT_EQ(copy->Skip(1), S_FALSE);
    copy->Release();
    e->Release();
    graph.RemoveAllFilters();
    EXPECT_EQ(graph.FindFileSource(&found), E_FAIL);
    // A filter whose class is not registered: the OLE exception of the creation.
    try {
        graph.AddFilterByCLSID(CLSID_ImportConverter);
        ADD_FAILURE() << "created";
    } catch (COleException* x) {
        EXPECT_EQ(x->m_sc, REGDB_E_CLASSNOTREG);
        x->Delete();
    }
}

TEST_F(Graph, ProgressEstimate) {
    VProgressDlg progress;
    ASSERT_NE(progress.m_hWnd, nullptr);
    EXPECT_FALSE(progress.IsWindowVisible());
    auto shown = [&] {
        char text[16] = {};
        GetDlgItemTextA(progress.m_hWnd, 1058, text, sizeof text);
        return std::string(text);
    };
    auto bar = [&] { return SendDlgItemMessageA(progress.m_hWnd, 1057, PBM_GETPOS, 0, 0); };
    EXPECT_EQ(shown(), "");
    progress.SetPos(10, TRUE);  // no range yet: nothing
    EXPECT_EQ(progress.m_start, static_cast<DWORD>(-1));
    progress.SetRange(0, 1000);
    progress.SetPos(0, TRUE);  // the first timed call only starts the clock
    EXPECT_EQ(shown(), "");
    Sleep(5000);
    progress.SetPos(250, TRUE);
    EXPECT_EQ(shown(), "16");
    EXPECT_EQ(bar(), 250 * 65535 / 1000);
    progress.Hide();
    EXPECT_EQ(progress.m_minimum, -1);
}

// The edit transport's tick moves the progress bar to the graph's position plus the offset of
// the pass; the transport leaves the graph where the run ended (no rewind on stop).
TEST_F(Graph, EditTransportTicksFeedTheProgressDialog) {
    CFilterGraph graph;
    auto s = Add(graph, kmspy::NewSource(8000, 16, 1, {std::vector<BYTE>(64, 0)}), "source");
    auto k = Add(graph, kmspy::NewSink(), "sink");
    std::unique_ptr<CPin> out(s->FirstOutputPin()), in(k->FirstInputPin());
    std::unique_ptr<CFilter> converter;
    ASSERT_EQ(graph.ConnectPins(out.get(), in.get(), &converter), S_OK);
    VProgressDlg progress;
    auto bar = [&] { return SendDlgItemMessageA(progress.m_hWnd, 1057, PBM_GETPOS, 0, 0); };
    {
        VWV32StreamXport transport(&graph, &progress);
        transport.SetLength(1000);
        progress.SetPos(0, TRUE);
        ASSERT_EQ(transport.RunEdit(100), S_OK);
        const LONGLONG at = graph.GetCurrentPosition();
        EXPECT_EQ(at, 32);
        transport.OnTick();
        EXPECT_EQ(bar(), (at + 100) * 65535 / 1000);
    }
    // Gone with the transport: the dialog is hidden and reset.
    EXPECT_EQ(progress.m_minimum, -1);
    EXPECT_EQ(graph.GetCurrentPosition(), 32);
}

}  // namespace
