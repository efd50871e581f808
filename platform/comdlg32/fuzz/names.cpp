// Feeds arbitrary text to the file dialogs' readers of filter lists and typed names.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    zel::comdlg::ParseFilter(text.c_str(), text.size());
    std::vector<std::u16string> names;
    zel::comdlg::SplitNames(text, &names);
    zel::comdlg::HasInvalidCharacters(text);
    zel::comdlg::Join(zel::comdlg::FolderOf(text), zel::comdlg::NameOf(text));
    zel::comdlg::ExtensionAt(text);
    if (!names.empty()) zel::comdlg::Matches(names.front(), text);
    return 0;
}
