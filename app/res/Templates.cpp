#include "res/Templates.h"

namespace qvx {

const char* findString(std::span<const StringTemplate> table, int id) {
    for (const StringTemplate& entry : table) {
        if (entry.id == id) return entry.text;
    }
    return nullptr;
}

}  // namespace qvx
