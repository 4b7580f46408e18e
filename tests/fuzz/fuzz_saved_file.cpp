// The saved-file decoder on any bytes, in both encodings (our JSON and the object streams of earlier
// versions): it refuses with one of its errors, or what it decodes encodes and decodes to the same, and
// the conversions of older data either complete or refuse.
#include "file/module_codec.h"
#include "fuzz_support.h"
#include "model/module_data_conversion.h"
#include "model/versionable.h"

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    const QByteArray bytes = fuzz::input(data, size);
    try {
        RestoredModuleData restored = decode_module_data(bytes);
        const QByteArray encoded = encode_module_data(*restored.data);
        // Our encoding holds every field, so the second decode lacks none, and it encodes to the same bytes.
        const RestoredModuleData again = decode_module_data(encoded);
        if (encode_module_data(*again.data) != encoded || !again.missing_fields().isEmpty()) {
            __builtin_trap();
        }
        try {
            convert_old_module_data1(restored);
            restored.require_complete();
            encode_module_data(*restored.data);
        } catch (const InvalidSavedDataError&) {
        }
        try {
            RestoredModuleData old = decode_module_data(bytes);
            convert_old_module_data0(old);
            old.require_complete();
            encode_module_data(*old.data);
        } catch (const InvalidSavedDataError&) {
        }
    } catch (const InvalidSavedDataError&) {
    } catch (const UnexpectedSavedDataError&) {
    } catch (const ClassVersionError&) {
    }
    return 0;
}
