// The strict JSON reader on any bytes: one well-formed value or JsonSyntaxError, nothing else.
#include "file/json_reader.h"
#include "fuzz_support.h"

using namespace mirelo;

namespace {

// Walks the whole tree, so every value built is touched.
std::size_t count(const JsonValue& v) {
    std::size_t n = 1;
    for (const JsonValue& e : v.elements()) {
        n += count(e);
    }
    for (const JsonMember& m : v.members()) {
        n += count(m.value) + std::size_t(m.key.size() > 0);
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    try {
        const JsonValue value = read_json(fuzz::input(data, size));
        if (count(value) == 0) {
            __builtin_trap();
        }
    } catch (const JsonSyntaxError&) {
    }
    return 0;
}
