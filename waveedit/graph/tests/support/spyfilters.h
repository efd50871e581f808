// Spy source and sink filters for the editor's graph tests, behind plain COM pointers so that
// the tests need not see the filter base classes next to the framework's headers.
#pragma once
#include <strmif.h>

#include <cstdint>
#include <vector>

namespace kmspy {

// A PCM source sending each buffer as one sample; after `failAfter` buffers it fails with
// `failWith`. The result carries one reference.
IBaseFilter* NewSource(DWORD rate, WORD bits, WORD channels, std::vector<std::vector<BYTE>> buffers,
                       size_t failAfter = SIZE_MAX, HRESULT failWith = S_OK);
// A renderer taking any audio; with `refuseWith` its input refuses every connection with that
// code, as a renderer without a device does.
IBaseFilter* NewSink(HRESULT refuseWith = S_OK);
std::vector<BYTE> SinkBytes(IBaseFilter* sink);

}  // namespace kmspy
