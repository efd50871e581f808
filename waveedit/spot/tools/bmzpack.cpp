// Packs a bitmap file into a BMZ container (for skin images drawn elsewhere, such as a logo).
//   bmzpack <input.bmp> <output.bmz>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "bmzwriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bmzpack <input.bmp> <output.bmz>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    bmz::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return 1;
    bmz::Bytes out = bmz::Pack(file);
    if (out.empty() && !file.empty()) return 1;
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return o.good() ? 0 : 1;
}
