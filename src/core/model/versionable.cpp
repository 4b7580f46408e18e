/*
 * Compares a stored class version with the current one. A missing number raises ValueError and a
 * different number raises ClassVersionError. The member form compares against the object's own
 * class_version().
 */
#include "model/versionable.h"

#include "app/text_format.h"
#include "model/module_messages.h"

namespace mirelo {

void check_class_version(std::optional<int> stored_version, int current_version) {
    if (!stored_version) {
        throw ValueError(QString::fromUtf8(MODEL_CLASS_VERSION_MISSING));
    }
    if (*stored_version != current_version) {
        throw ClassVersionError(
            format(QString::fromUtf8(MODEL_CLASS_VERSIONS_DIFFER), *stored_version, current_version));
    }
}

void Versionable::check_class_version(std::optional<int> stored_version) const {
    mirelo::check_class_version(stored_version, class_version());
}

} // namespace mirelo
