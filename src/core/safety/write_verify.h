// The read-back check of a write: reads back, on the write's own link, the items whose write commands
// passed, takes their values out of the answers as a read does (value pattern, range), and compares each
// written element with the device-side value that was sent. Mismatches come back as failure reports with
// the operation word "verify", the write command, the answer and the two values.
#pragma once

#include "operations/session_observer.h"

namespace mirelo {

class Device;
class ModuleData;
class ProgressBox;

// Runs the read set-up, the read commands of every written item (the TCP/IP set-up around the groups that
// need it) and the read clean-up. `box` may be null. Link failures pass out.
VerifyResult verify_written(ModuleData& data, Device& device, const WrittenGroups& written,
                            ProgressBox* box = nullptr);

} // namespace mirelo
