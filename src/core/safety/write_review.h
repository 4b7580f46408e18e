// The review of a write before anything is sent: every element the write would send, with the value the
// device is known to hold and the value to be written, changed ones first. It asks the model for the write
// data exactly as the write does, so what it lists is what the write then sends; it sends nothing. The
// window shows the rows in its review dialog, mirelo-cli prints them for `write --dry-run`.
#pragma once

#include "device/device.h"
#include "operations/module_functions.h"

#include <QString>

#include <optional>
#include <vector>

namespace mirelo {

class ModuleData;

// One element of a write: one position of one widget.
struct ReviewRow {
    // The group's name, and its tab's title (the label, or the name without one).
    QString group;
    QString tab;
    // The widget's label and the position within its values (from 0).
    QString label;
    int position = 0;
    // Whether `read_value` is what a read of the device found (false after a restore from a file).
    bool read_known = false;
    // The display value as read (absent: the position had none).
    std::optional<QString> read_value;
    // The display value to be written, and the device-side value that carries it.
    std::optional<QString> value;
    std::optional<QString> device_value;
    // The command text that sends it (shared by every widget of an item at that position).
    QString command;
    // Whether the value differs from the one held before the edit.
    bool changed = false;
};

struct WriteReviewOptions {
    bool write_all = false;
    std::optional<OperationFilter> filter;
    // The link the write will use: groups and commands of the other kind are not sent. None: a review
    // without a link, every group included.
    std::optional<LinkKind> link;
    bool at_home = false;
    // Whether the current data holds values read from the device.
    bool values_from_device = true;
};

// Every element that a write with these options would send, changed ones first, each part in model order.
// The model's pending write data is computed as the write computes it (and computed again by the write).
std::vector<ReviewRow> review_write(ModuleData& data, const WriteReviewOptions& options);

// The review of a write by these operations: their data, the link of their settings, their at-home flag,
// and whether their data came from a read.
std::vector<ReviewRow> review_write(ModuleFunctions& functions, bool write_all,
                                    const std::optional<OperationFilter>& filter = std::nullopt);

// The cells as the front ends show them: "-" for a value not read from the device, "(none)" for a position
// without a value.
QString review_read_text(const ReviewRow& row);
QString review_value_text(const std::optional<QString>& value);

} // namespace mirelo
