// The command template fill on any template, index and data: a template from a definition file, with
// "{index}" and "{data}" and format specifications, filled as the engine fills it for every command it
// sends. The input is the index (four bytes), then the template, then after a line "=====" the data.
// A malformed template or an unknown field must end in ValueError or KeyError.
#include "app/errors.h"
#include "fuzz_support.h"
#include "model/module_data.h"

#include <cstring>

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    std::int32_t index = 0;
    if (size >= sizeof index) {
        std::memcpy(&index, data, sizeof index);
        data += sizeof index;
        size -= sizeof index;
    }
    const QList<QByteArray> parts = fuzz::parts(fuzz::input(data, size));
    const QString cmd = QString::fromUtf8(parts.front());
    const std::optional<QString> write_data =
        parts.size() > 1 ? std::optional<QString>(QString::fromUtf8(parts[1])) : std::nullopt;
    try {
        ModuleData::fill_cmd(cmd, int(index), write_data);
    } catch (const ValueError&) {
    } catch (const KeyError&) {
    }
    return 0;
}
