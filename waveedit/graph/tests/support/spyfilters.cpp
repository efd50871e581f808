// The spy filters of the graph tests.
#include "spyfilters.h"

#include "graphspy.h"

namespace kmspy {
namespace {

// Builds the source and sink that the graph tests connect, both recording into one shared call
// log.
zelspy::CallLog g_log;

class RefusingSink : public zelspy::SpySink {
  public:
    RefusingSink(HRESULT refuse) : SpySink(&g_log, {}), m_refuse(refuse) {}
    HRESULT CompleteConnect(IPin* pin) override {
        // The refusal comes at the end of the connection attempt, in place of the base class's own
        // completion.
        return m_refuse != S_OK ? m_refuse : SpySink::CompleteConnect(pin);
    }

  private:
    HRESULT m_refuse;
};

}  // namespace

IBaseFilter* NewSource(DWORD rate, WORD bits, WORD channels, std::vector<std::vector<BYTE>> buffers,
                       size_t failAfter, HRESULT failWith) {
    auto* source =
        new zelspy::SpySource(&g_log, zelspy::AudioType(rate, bits, channels), std::move(buffers));
    // SIZE_MAX, the default, leaves the source without a planned failure.
    if (failAfter != SIZE_MAX) source->FailAfter(failAfter, failWith);
    source->AddRef();
    return source;
}

IBaseFilter* NewSink(HRESULT refuseWith) {
    auto* sink = new RefusingSink(refuseWith);
    sink->AddRef();
    return sink;
}

std::vector<BYTE> SinkBytes(IBaseFilter* sink) {
    // The cast is unchecked, so the filter must come from NewSink.
    return static_cast<RefusingSink*>(sink)->Bytes();
}

}  // namespace kmspy
