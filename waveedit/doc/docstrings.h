// Strings of the document, the transport and start-up.
#pragma once

#define IDS_KM_OLE_INIT_FAILED 99
#define IDS_KM_READ_ONLY 136
#define IDS_KM_LOW_DISK 138
#define IDS_KM_NO_WAVE_OUT 145
#define IDS_KM_WRITE_FAILED 1057
