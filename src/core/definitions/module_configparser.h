// The reader of module definition files: an INI dialect with the look-up rules the definitions rely on
// (DEFAULT section, "%" interpolation, variant sections that extend a section). One reader holds the
// merged sections of all definition files of one device; Module asks it for options and values.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace mirelo {

// The dialect, as this reader takes it:
// - "[name]" starts a section (blanks around the name dropped, names case-sensitive); the name ends at the
//   first "]" and the rest of the line is ignored ("[modules] ; index"); a line that starts with "[" and
//   holds no "]" is malformed. "[DEFAULT]" holds options that belong to every section; it is not itself
//   listed as a section.
// - "name = value" or "name: value" (the first "=" or ":" on the line separates); blanks around name and
//   value dropped; names folded to lower case.
// - Whole lines whose first non-blank character is "#" or ";" are comments; a "#" after a value is part of
//   the value. Comment lines inside a continued value are skipped and do not end it.
// - A line indented deeper than its option line continues the value; the parts are joined with "\n".
//   Empty lines inside a value are kept as empty parts (so "a\n\nb"); empty lines at its end are dropped.
// - Within one text a section or an option of a section must not appear twice; across files sections are
//   merged, a later value replaces an earlier one and keeps the option's place in the listing order.
// - Files are read as UTF-8 (a byte-order mark is accepted and dropped); a file that is not valid UTF-8 is
//   read as Latin-1, which keeps every byte of a definition written in a single-byte code page.
// - Values are interpolated when looked up: "%%" gives "%", "%(name)s" the value of that option of the same
//   section or of DEFAULT (nested up to 10 levels, and bounded in size); any other "%" makes the value count
//   as missing.
// The reader is not safe for use from several threads at once: look-ups keep caches.
class ModuleConfigParser {
public:
    ModuleConfigParser();
    ~ModuleConfigParser();
    ModuleConfigParser(ModuleConfigParser&&) noexcept;
    ModuleConfigParser& operator=(ModuleConfigParser&&) noexcept;

    // Reads the named files in order into the reader, skipping those that cannot be opened, and returns
    // the ones read. A file that breaks the dialect's rules throws ModuleConfigError naming file and line;
    // what was read from it is not kept (files read before it are).
    QStringList read(const QStringList& files);
    // Reads text as if it were a file of the given name (for generated definitions and tests).
    void read_string(const QString& text, const QString& source_name);

    bool has_section(const QString& section) const;
    // Section names in the order they first appeared; DEFAULT is not one of them.
    QStringList sections() const;

    // Option names of a section (variant section first) in which `re_filter` is found; with `get_values`
    // their values instead. A missing section throws ModuleConfigError "No section: '{}'". DEFAULT options
    // that neither section defines itself follow, once. A filter that does not compile throws
    // InvalidPatternError.
    QStringList options(const QString& section, const std::optional<QString>& re_filter = std::nullopt,
                        bool get_values = false) const;
    // The name of the first option, in file order, whose value equals `value` and in which `re_filter` is
    // found; absent when there is none. Values whose "%" use is broken match nothing.
    std::optional<QString>
    reverse_option_lookup(const QString& section, const QString& value,
                          const std::optional<QString>& re_filter = std::nullopt) const;
    // The value of an option (from the variant section when that section defines it itself). Not found: the
    // default when given; else ModuleConfigError "no option '{1}' in section [{0}]" when `must_find`, or
    // absent.
    std::optional<QString> get_config(const QString& section, const QString& item,
                                      const std::optional<QString>& default_value = std::nullopt,
                                      bool must_find = true) const;

    // Where the value that get_config would give is written: "FILE:LINE" of its option line (in the variant
    // section, the section or DEFAULT); empty when the option is not there.
    QString option_place(const QString& section, const QString& item) const;
    // Where a section starts: "FILE:LINE" of its header in the first file that has it (the variant section
    // when only that one exists); empty when there is none.
    QString section_place(const QString& section) const;

    // Set by the full stage; the basic stage knows no variant.
    std::optional<QString> device_variant;
    std::optional<QString> device_dfvn;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace mirelo
