// The clipboard's wave data: one temporary WAV file, owned by the data source and rendered as
// CF_WAVE on demand in memory, as a stream or as a file.
#pragma once
#include <afxole.h>

#include "kmapi.h"

class KM_API COleWaveDataSource : public COleDataSource {
  public:
    COleWaveDataSource() = default;
    ~COleWaveDataSource() override;
    void SetFileName(LPCSTR path);
    BOOL OnRenderData(LPFORMATETC format, LPSTGMEDIUM medium) override;
    BOOL OnRenderGlobalData(LPFORMATETC format, HGLOBAL* block) override;
    BOOL OnRenderFileData(LPFORMATETC format, CFile* file) override;

  private:
    LPWSTR m_path = nullptr;
};
