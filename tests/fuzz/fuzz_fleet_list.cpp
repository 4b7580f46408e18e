// The fleet list reader on any bytes: the cells of the CSV text with their line numbers in order, and the
// list either refused at a row (from 1) with a reason or taken with every row a known device on one link.
#include "fleet_list.h"
#include "fuzz_support.h"

using namespace mirelo::cli::fleet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mirelo::fuzz::quiet_log();
    const QByteArray bytes = mirelo::fuzz::input(data, size);
    try {
        int line = 0;
        for (const CsvRecord& record : read_csv(bytes)) {
            if (record.line <= line || record.fields.isEmpty()) {
                __builtin_trap();
            }
            line = record.line;
        }
    } catch (const FleetListError& error) {
        if (error.row < 1 || error.reason.isEmpty()) {
            __builtin_trap();
        }
    }
    FleetListRules rules;
    rules.device_names = QStringList{QStringLiteral("A"), QStringLiteral("Quarlen 4471 Transmitter")};
    rules.needs_configuration = size % 2 == 1;
    rules.base_dir = mirelo::fuzz::scratch_dir();
    try {
        for (const FleetRow& row : read_fleet_list(bytes, rules)) {
            const bool linked = row.link.serial ? !row.link.port.isEmpty() : !row.link.host.isEmpty();
            if (row.row < 2 || !rules.device_names.contains(row.name) || !linked ||
                (rules.needs_configuration && !row.file && row.edits.isEmpty())) {
                __builtin_trap();
            }
        }
    } catch (const FleetListError& error) {
        if (error.row < 1 || error.reason.isEmpty()) {
            __builtin_trap();
        }
    }
    return 0;
}
