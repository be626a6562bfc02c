#include "lab_files.h"

#include <fstream>

namespace quorvex::sim {

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace quorvex::sim
