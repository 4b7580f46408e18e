// What a front end may have happen around the device sessions of ModuleFunctions, the same for every
// front end: the operations call an observer after a read that ran to its end, after a write that sent
// something, and for the read-back check of a write. The safety layer implements it (automatic back-ups,
// the read-back check); a front end installs one, and without one the sessions run as they always did.
#pragma once

#include "app/interaction.h"
#include "model/module_data_result.h"

#include <QString>

#include <optional>
#include <vector>

namespace mirelo {

class Device;
class Group;
class ModuleData;
class ModuleFunctions;
class ProgressBox;

// One group of a write session as it was written: the group and the results of its write commands, one
// per entry of the group's write list (the list the engine ran, in the same order).
struct WrittenGroup {
    Group* group = nullptr;
    CommandResults results;
};

// What a write session sent: every group written, and the item filter it was written with.
struct WrittenGroups {
    std::vector<WrittenGroup> groups;
    std::optional<QString> item_filter;
};

// The outcome of a read-back check.
struct VerifyResult {
    // The written elements compared with what the device holds now.
    int compared = 0;
    // One report per group with elements that differ (operation word "verify").
    std::vector<FailureReport> mismatches;

    bool passed() const { return mismatches.empty(); }
};

class SessionObserver {
public:
    virtual ~SessionObserver();

    // A device read ran to its end, with or without failed items; `data` holds what was read.
    virtual void read_completed(ModuleFunctions& functions, const ModuleData& data) = 0;
    // A write session sent at least one command; `data` holds the configuration as it stands after it.
    virtual void write_sent(ModuleFunctions& functions, const ModuleData& data) = 0;
    // Reads back what a write sent and compares it with what was sent, on the write's own link, after its
    // clean-up and before its reset. Link failures pass out as in any session step.
    virtual VerifyResult verify_written(ModuleFunctions& functions, ProgressBox& box, Device& device,
                                        const WrittenGroups& written) = 0;
};

} // namespace mirelo
