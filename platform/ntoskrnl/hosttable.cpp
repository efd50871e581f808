// The host's entry points for user-mode platform code, as one table behind a C name.
#include "zel/ntos.h"

extern "C" const zel::ntos::HostTable* ZelNtosHostTable(void) {
    static const zel::ntos::HostTable table = {
        zel::ntos::LoadDriver, zel::ntos::UnloadDriver, zel::ntos::IsDriverLoaded,
        zel::ntos::StartSystemDrivers, zel::ntos::OpenDevice, zel::ntos::Submit,
        zel::ntos::Call, zel::ntos::CancelIo, zel::ntos::CloseDevice, RtlNtStatusToDosError,
    };
    return &table;
}
