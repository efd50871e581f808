// The service and registry helpers, the error mapping and device discovery.
#include <gtest/gtest.h>

#include "driver.h"

namespace {

// Checks, error by error, which multimedia result sndTranslateStatus gives for the thread's last
// error; a pending request counts as success, and the last two rows expect the general
// MMSYSERR_ERROR.
TEST(TessvoxTranslateStatus, MapsSystemErrorsToMultimediaResults) {
    struct Case {
        DWORD error;
        MMRESULT result;
    } cases[] = {
        {NO_ERROR, MMSYSERR_NOERROR},
        {ERROR_IO_PENDING, MMSYSERR_NOERROR},
        {ERROR_INVALID_FUNCTION, MMSYSERR_NOTSUPPORTED},
        {ERROR_NOT_SUPPORTED, MMSYSERR_NOTSUPPORTED},
        {ERROR_ACCESS_DENIED, MMSYSERR_BADDEVICEID},
        {ERROR_NOT_ENOUGH_MEMORY, MMSYSERR_NOMEM},
        {ERROR_INSUFFICIENT_BUFFER, MMSYSERR_INVALPARAM},
        {ERROR_BUSY, MMSYSERR_ALLOCATED},
        {ERROR_FILE_NOT_FOUND, MMSYSERR_ERROR},
        {ERROR_INVALID_DATA, MMSYSERR_ERROR},
    };
    for (const auto& c : cases) {
        // The function takes no argument and reads the last error, so no other system call may
        // come between these two lines.
        SetLastError(c.error);
        EXPECT_EQ(sndTranslateStatus(), c.result) << "error " << c.error;
    }
}

}  // namespace
