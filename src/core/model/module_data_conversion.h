// Module data restored from a saved configuration, and the conversions that bring data written by earlier
// versions of the program up to the current model. Restoring runs no constructor defaults: the restored
// record says which fields the file lacked, and only the conversions fill them in.
#pragma once

#include "app/errors.h"
#include "model/module_data.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>

namespace mirelo {

// Saved data that cannot become module data: a broken encoding, a record or field the model does not
// have, a value of the wrong kind, a field that nothing can supply, or a conversion that cannot be done.
MIRELO_DECLARE_ERROR(InvalidSavedDataError, MireloError);

// The module data of a file together with what the file did not hold.
class RestoredModuleData {
public:
    RestoredModuleData();
    RestoredModuleData(RestoredModuleData&&) noexcept;
    RestoredModuleData& operator=(RestoredModuleData&&) noexcept;
    ~RestoredModuleData();

    std::unique_ptr<ModuleData> data;

    // Whether the file lacked `field` of the record at `record` (a model object inside `data`).
    bool lacks(const void* record, const QString& field) const;
    // Records that the file lacked the field; `path` names the record for messages ("groups[0]").
    void mark_missing(const void* record, const QString& path, const QString& field);
    // The field now has a value.
    void mark_filled(const void* record, const QString& field);
    // The fields still lacking, as "path.field", sorted.
    QStringList missing_fields() const;
    // Throws InvalidSavedDataError naming the fields that are still lacking.
    void require_complete() const;

    // Widget attributes as files of the old format stored them ("mask_dict"), per widget that had them.
    std::unordered_map<const WidgetItem*, AttrDict> mask_dicts;

private:
    struct Lacking {
        QString path;
        QStringList fields;
    };
    std::unordered_map<const void*, Lacking> missing_;
};

// For data restored from a file of the old format (1.0.1 and earlier): repairs the fields stored in an
// earlier form, fills the fields of that time, then applies convert_old_module_data1.
RestoredModuleData& convert_old_module_data0(RestoredModuleData& restored);
// For data restored from a file of the current format: fills the fields that later versions added.
RestoredModuleData& convert_old_module_data1(RestoredModuleData& restored);

// Serial-number pattern given to variant commands of files that predate the serial-number commands.
inline constexpr const char CONVERTED_VARIANT_SN_RE[] = " ([0-9]{4,6})\\r";
// Label of the widget whose value stands in for a serial number that a file does not hold.
inline constexpr const char SERIAL_NUMBER_LABEL[] = "Serial Number";

} // namespace mirelo
