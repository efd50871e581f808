// The audio compression manager, bound at run time: the capture page's format chooser works
// when the manager is there and does nothing when it is not.
#pragma once
#include <msacm.h>

namespace acmbind {

// The manager's largest format size, or 0 without the manager.
DWORD LargestFormatSize();
// The manager's format chooser; MMSYSERR_ERROR without the manager.
MMRESULT ChooseFormat(ACMFORMATCHOOSEA* choose);

}  // namespace acmbind
