// Reading the class registrations under HKEY_CLASSES_ROOT.
#pragma once
#include <objbase.h>

#include <string>

namespace zel::ole32 {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of an identifier.
std::u16string GuidText(REFGUID guid);

// Parses the braced form exactly; false for anything else.
bool ParseGuid(std::u16string_view text, GUID* out);

// The default (unnamed) string value of HKCR\<subkey>: S_OK with the text (REG_EXPAND_SZ
// expanded), REGDB_E_KEYMISSING when the key is missing, REGDB_E_READREGDB when it holds no
// usable string.
HRESULT ReadClassesString(const std::u16string& subkey, std::u16string* value);

}  // namespace zel::ole32
