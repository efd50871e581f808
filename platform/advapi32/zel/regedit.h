// REGEDIT4 text: the .reg files that zelreg imports and exports, and that tests and fixtures
// load directly. The text is in code page 1252, as the format is.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace zel::reg {

// Applies the text to the registry: "[KEY]" creates a key, "[-KEY]" deletes a key tree,
// "name"=... and @=... set values, "name"=- deletes one. The whole text is checked first, so
// malformed text changes nothing: ERROR_BAD_FORMAT, with "line N: why" in *diagnostic.
ZEL_API LONG ImportRegedit4(std::string_view text, std::string* diagnostic = nullptr);

// The key with the given full name ("HKEY_LOCAL_MACHINE\\Software\\X") and everything below it,
// subkeys in enumeration order and values in their order, with CRLF line ends.
ZEL_API LONG ExportRegedit4(std::string_view fullName, std::string* text);

}  // namespace zel::reg
