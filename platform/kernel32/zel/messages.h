// The system message table: the English text of each system error code, as FormatMessage
// with FORMAT_MESSAGE_FROM_SYSTEM reads it.
#pragma once
#include <windows.h>

namespace zel::messages {

// The text of a system message, each line ended by "\r\n" as in a message table; null when
// the table has no such message.
ZEL_API const char* SystemMessage(DWORD id);

}  // namespace zel::messages
