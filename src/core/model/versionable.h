// The class version that a saved model object carries. The file codec stores it with the object's fields
// and, on restore, hands the stored number to check_class_version before any field is taken over.
#pragma once

#include "app/errors.h"

#include <optional>

namespace mirelo {

// A stored object of another class version than the program's.
MIRELO_DECLARE_ERROR(ClassVersionError, MireloError);

// Name of the stored field that holds the class version.
inline constexpr const char CLASS_VERSION_FIELD[] = "_class_version";

class Versionable {
public:
    virtual ~Versionable() = default;

    // The version of the object's class; a class that is saved must declare one.
    virtual int class_version() const = 0;

    // Throws ClassVersionError "Class versions differ: <stored> != <current>" when the stored version is
    // another than this class's, and ValueError when the stored object carried none.
    void check_class_version(std::optional<int> stored_version) const;

protected:
    Versionable() = default;
    Versionable(const Versionable&) = default;
    Versionable& operator=(const Versionable&) = default;
    Versionable(Versionable&&) = default;
    Versionable& operator=(Versionable&&) = default;
};

// The check itself, for codecs that meet the stored number before they have an object.
void check_class_version(std::optional<int> stored_version, int current_version);

} // namespace mirelo
