// Device files: handles on "\\.\name" opened through the kernel host. Requests become IRPs for
// the device's driver; on a handle opened with FILE_FLAG_OVERLAPPED they may stay pending and
// complete later through the caller's OVERLAPPED record, its event and, for ReadFileEx and
// WriteFileEx, a completion routine queued as an APC to the issuing thread.
#pragma once
#include <windows.h>

#include "zel/device_host.h"
#include "zel/file_object.h"

namespace zel::devio {

class DeviceFile : public files::FileObject {
  public:
    explicit DeviceFile(ntos::DeviceFileRef file) : file_(std::move(file)) {}
    // The last handle is gone: the driver sees IRP_MJ_CLEANUP, then IRP_MJ_CLOSE once every
    // request of this open is done.
    ~DeviceFile() override;
    DWORD FileType() const override { return FILE_TYPE_UNKNOWN; }
    DWORD Read(void* buffer, DWORD size, LONGLONG offset, DWORD* done) override;
    DWORD Write(const void* buffer, DWORD size, LONGLONG offset, DWORD* done) override;

    const ntos::DeviceFileRef& Ref() const { return file_; }

  private:
    ntos::DeviceFileRef file_;
};

// ReadFile and WriteFile on a device handle. Returns the Windows result with the last error set.
BOOL Transfer(DeviceFile& device, bool write, void* buffer, DWORD size, DWORD* done,
              OVERLAPPED* ov);

}  // namespace zel::devio
