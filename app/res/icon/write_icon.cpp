// Writes the program icon as an .ico file, the form the Windows build's resource script takes:
// quorvex_write_icon OUTPUT.ico
#include <cstdio>

#include "res/Icon_res.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex_write_icon OUTPUT.ico\n");
        return 2;
    }
    const auto bytes = qvx::res::mainIconFile();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return (std::fclose(out) == 0 && written) ? 0 : 1;
}
