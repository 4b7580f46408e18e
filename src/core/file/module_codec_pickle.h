// Saved configurations of earlier program versions, which are object streams of another language: the
// restricted reader's value tree is turned into the record tree that the codec's decoder reads, so both
// encodings of a configuration pass through the same field-by-field checks onto the model.
#pragma once

#include "file/json_reader.h"
#include "file/pickle_reader.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <vector>

namespace mirelo {

// The classes of the model a stream may hold objects of, with the units that defined them.
const std::vector<PickleClass>& module_data_pickle_classes();

// Reads the stream and gives its root as a record tree: every object a record of its class's kind (a
// `Module` is module data) with the fields of its state; the run-time fields such streams carry are
// dropped when they hold nothing, and the attribute store, which they keep as text fields of the module
// data beside `module_data_fields`, is gathered under "attribute_store". Throws InvalidSavedDataError,
// whose message names the refused opcode and its offset when the stream itself is refused.
JsonValue module_data_record_tree(const QByteArray& stream, const QSet<QString>& module_data_fields);

} // namespace mirelo
