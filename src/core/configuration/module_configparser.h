// The reader of module definition files: an INI dialect with the look-up rules the definitions rely on
// (DEFAULT section, "%" interpolation, variant sections that extend a section). One reader holds the
// merged sections of all definition files of one device; Module asks it for options and values.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace mirelo {

class ModuleConfigParser {
public:
    ModuleConfigParser();
    ~ModuleConfigParser();
    ModuleConfigParser(ModuleConfigParser&&) noexcept;
    ModuleConfigParser& operator=(ModuleConfigParser&&) noexcept;

    // Reads the named files in order into the reader, skipping those that cannot be opened, and returns
    // the ones read. A file that breaks the dialect's rules throws ModuleConfigError naming file and line;
    // what was read from it is not kept.
    QStringList read(const QStringList& files);
    // Reads text as if it were a file of the given name (for generated definitions and tests).
    void read_string(const QString& text, const QString& source_name);

    bool has_section(const QString& section) const;
    QStringList sections() const;

    // Option names of a section (variant section first) in which `re_filter` is found; with `get_values`
    // their values instead. A missing section throws ModuleConfigError "No section: '{}'".
    QStringList options(const QString& section, const std::optional<QString>& re_filter = std::nullopt,
                        bool get_values = false) const;
    // The name of the first option, in file order, whose value equals `value` and in which `re_filter` is
    // found; absent when there is none.
    std::optional<QString>
    reverse_option_lookup(const QString& section, const QString& value,
                          const std::optional<QString>& re_filter = std::nullopt) const;
    // The value of an option (from the variant section when it has it). Not found: the default when given;
    // else ModuleConfigError "no option '{1}' in section [{0}]" when `must_find`, or absent.
    std::optional<QString> get_config(const QString& section, const QString& item,
                                      const std::optional<QString>& default_value = std::nullopt,
                                      bool must_find = true) const;

    // Set by the full stage; the basic stage knows no variant.
    std::optional<QString> device_variant;
    std::optional<QString> device_dfvn;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace mirelo
