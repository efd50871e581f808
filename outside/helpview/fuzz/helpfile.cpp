// Help files from arbitrary bytes: a file that reads has its contents list within its topics.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "helpfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HelpFile file;
    std::string error;
    if (ParseHelpFile(std::string_view(reinterpret_cast<const char*>(data), size), &file, &error))
        for (DWORD id : file.contents)
            if (!file.Find(id)) abort();
    return 0;
}
