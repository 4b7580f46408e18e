// The byte form of a saved configuration: the module data as pretty-printed UTF-8 JSON, every record an
// object of its named fields, so that files compare well, suit version control and tell a field they
// lack from one they hold. The decoder is a strict reader of outside input: it builds nothing but the
// records of the model and plain values.
#pragma once

#include "model/module_data.h"
#include "model/module_data_conversion.h"

#include <QByteArray>

class QIODevice;

namespace mirelo {

// A well-formed saved configuration whose root is something other than module data.
MIRELO_DECLARE_ERROR(UnexpectedSavedDataError, MireloError);

// What the file is, stored beside the root record.
inline constexpr const char MODULE_CODEC_FORMAT_KEY[] = "format";
inline constexpr const char MODULE_CODEC_FORMAT[] = "mirelo-module-data";
inline constexpr const char MODULE_CODEC_ROOT_KEY[] = "root";
// The name of a record's kind, stored in every record object.
inline constexpr const char MODULE_CODEC_RECORD_KEY[] = "record";
// Larger inputs are refused before they are read or parsed.
inline constexpr qint64 MODULE_CODEC_MAX_BYTES = qint64(64) * 1024 * 1024;

// The saved form of the module data: every field except the run-time ones (a group's nested tab bar,
// widget callbacks, pending write callbacks, a module's parsed definition).
QByteArray encode_module_data(const ModuleData& data);
// The same bytes written to an open device as they are encoded; false when the device refused a write
// (its error string says why).
bool write_module_data(const ModuleData& data, QIODevice& device);

// Restores module data. Throws InvalidSavedDataError for anything that is not a valid encoding of the
// model, UnexpectedSavedDataError when the root is valid but not module data, and ClassVersionError when
// the stored class version is not the program's. Fields the bytes lack are left for the conversions and
// listed in the result; every widget that is not read-only has its callback again.
RestoredModuleData decode_module_data(const QByteArray& bytes);

} // namespace mirelo
