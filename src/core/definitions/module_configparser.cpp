#include "definitions/module_configparser.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "model/module_messages.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringView>
#include <QTextCodec>

#include <climits>
#include <vector>

namespace mirelo {

namespace {

const QLatin1String DEFAULT_SECTION("DEFAULT");

// Interpolation limits: nesting deeper than this, or a value growing beyond these bounds, means a loop or a
// blow-up in the definition; the value then counts as missing instead of hanging the program.
constexpr int MAX_INTERPOLATION_DEPTH = 10;
constexpr int MAX_INTERPOLATED_LENGTH = 8 * 1024 * 1024;
constexpr int MAX_SUBSTITUTIONS = 100000;

// Definition files are a few hundred kilobytes; anything far larger is not one.
constexpr qint64 MAX_FILE_SIZE = 64 * 1024 * 1024;

// Compiled filters are kept for reuse; per-item filters are many and used once or twice, so the cache is
// emptied when it grows past this.
constexpr int MAX_CACHED_FILTERS = 4096;

// Error excerpts of a line are cut to this many characters.
constexpr int EXCERPT_LENGTH = 60;

// Which options contain each run of three characters: a filter's required text then leads straight to
// the few names that can match, so listing one item's widgets in a section of thousands of items does not
// test every name of the section.
constexpr int GRAM = 3;
// Smaller sections are simply scanned.
constexpr int INDEX_MIN_OPTIONS = 256;

quint64 gram_at(const QString& text, int i) {
    return quint64(text.at(i).unicode()) | quint64(text.at(i + 1).unicode()) << 16 |
           quint64(text.at(i + 2).unicode()) << 32;
}

struct GramIndex {
    QHash<quint64, std::vector<int>> positions; // ascending positions in the section's order

    explicit GramIndex(const QStringList& names) {
        for (int pos = 0; pos < names.size(); ++pos) {
            const QString& name = names.at(pos);
            for (int i = 0; i + GRAM <= name.size(); ++i) {
                std::vector<int>& list = positions[gram_at(name, i)];
                if (list.empty() || list.back() != pos) {
                    list.push_back(pos);
                }
            }
        }
    }
};

QString place_text(const QString& file, int line) {
    return file + QLatin1Char(':') + QString::number(line);
}

// Where a line of a definition stands: the file (its number among the files the reader read) and the line.
// Kept beside every value, so it is two numbers, not a file name.
struct Place {
    int file = -1;
    int line = 0;
};

// A value as given, and where.
struct Entry {
    QString value;
    Place place; // the file that gave the current value
};

struct Section {
    QString name;
    QStringList order; // option names, in the order they first appeared
    QHash<QString, Entry> values;
    Place header; // the header in the first file that has the section
    mutable std::shared_ptr<const GramIndex> grams; // built on first filtered listing, dropped on change
};

// One text as read, before it joins the reader.
struct ParsedSection {
    QString name;
    int line = 0;
    QStringList order;
    QHash<QString, int> index;      // option name -> position in order
    std::vector<int> lines;         // line of each option
    std::vector<QStringList> parts; // value parts of each option
};

struct ParsedText {
    QString source;
    std::vector<ParsedSection> sections;
    QHash<QString, int> index;
};

// A name filter: the compiled pattern and a piece of text every match must contain, which rules out most
// names without running the pattern.
struct Filter {
    QRegularExpression pattern;
    QString required;

    bool matches(const QString& name) const {
        return (required.isEmpty() || name.contains(required)) && pattern.match(name).hasMatch();
    }
};

// The literal characters a pattern starts with, when every match must contain them; empty when that is not
// certain (alternatives, groups, classes, escapes, options).
QString required_literal(const QString& pattern) {
    if (pattern.contains(QLatin1Char('|'))) {
        return {};
    }
    QString literal;
    for (const QChar c : pattern) {
        const ushort u = c.unicode();
        const bool plain =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (plain) {
            literal += c;
            continue;
        }
        if (u == '?' || u == '*' || u == '{') {
            // The quantifier makes the character before it optional.
            literal.chop(1);
        }
        break;
    }
    return literal;
}

QString excerpt(QStringView line) {
    if (line.size() <= EXCERPT_LENGTH) {
        return quoted(line.toString());
    }
    return quoted(line.left(EXCERPT_LENGTH).toString()) + QStringLiteral("...");
}

[[noreturn]] void fail_at(const QString& source, int line_no, const QString& problem, QStringView line) {
    ModuleConfigError error(format("{}:{}: {}: {}", source, line_no, problem, excerpt(line)));
    error.set_place(place_text(source, line_no));
    throw error;
}

int indentation(QStringView line) {
    int i = 0;
    while (i < line.size() && line.at(i).isSpace()) {
        ++i;
    }
    return i;
}

class TextParser {
public:
    explicit TextParser(const QString& source) : source_(source) {}

    ParsedText parse(const QString& text) {
        parsed_.source = source_;
        const int size = text.size();
        int pos = 0;
        int line_no = 0;
        while (pos < size) {
            int end = pos;
            while (end < size && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r')) {
                ++end;
            }
            ++line_no;
            take_line(QStringView(text).mid(pos, end - pos), line_no);
            pos = end + 1;
            if (end + 1 < size && text.at(end) == QLatin1Char('\r') &&
                text.at(end + 1) == QLatin1Char('\n')) {
                ++pos;
            }
        }
        return std::move(parsed_);
    }

private:
    void take_line(QStringView line, int line_no) {
        const QStringView stripped = line.trimmed();
        const bool comment = stripped.startsWith(QLatin1Char('#')) || stripped.startsWith(QLatin1Char(';'));
        if (stripped.isEmpty() || comment) {
            // An empty line belongs to a value that may continue after it; a comment line is left out.
            if (!comment && option_ >= 0) {
                current().parts[std::size_t(option_)].append(QString());
            }
            return;
        }
        const int indent = indentation(line);
        if (option_ >= 0 && indent > indent_level_) {
            current().parts[std::size_t(option_)].append(stripped.toString());
            return;
        }
        indent_level_ = indent;
        if (stripped.startsWith(QLatin1Char('['))) {
            take_section(stripped, line, line_no);
        } else {
            take_option(stripped, line, line_no);
        }
    }

    void take_section(QStringView stripped, QStringView line, int line_no) {
        // The name ends at the first "]"; what follows it (a comment, say) is ignored.
        const int close = int(stripped.indexOf(QLatin1Char(']')));
        if (close < 0) {
            fail_at(source_, line_no, QStringLiteral("section header without closing \"]\""), line);
        }
        const QString name = stripped.mid(1, close - 1).trimmed().toString();
        if (name.isEmpty()) {
            fail_at(source_, line_no, QStringLiteral("section header without a name"), line);
        }
        const auto known = parsed_.index.constFind(name);
        if (known != parsed_.index.constEnd()) {
            fail_at(source_, line_no,
                    format("section [{}] appears again (first at line {})", name,
                           parsed_.sections[std::size_t(*known)].line),
                    line);
        }
        ParsedSection section;
        section.name = name;
        section.line = line_no;
        section_ = int(parsed_.sections.size());
        parsed_.index.insert(name, section_);
        parsed_.sections.push_back(std::move(section));
        option_ = -1;
    }

    void take_option(QStringView stripped, QStringView line, int line_no) {
        if (section_ < 0) {
            fail_at(source_, line_no, QStringLiteral("option outside of any section"), line);
        }
        int separator = -1;
        for (int i = 0; i < stripped.size(); ++i) {
            if (stripped.at(i) == QLatin1Char('=') || stripped.at(i) == QLatin1Char(':')) {
                separator = i;
                break;
            }
        }
        if (separator < 0) {
            fail_at(source_, line_no, QStringLiteral("line is neither section, option nor comment"), line);
        }
        const QString name = stripped.left(separator).trimmed().toString().toLower();
        if (name.isEmpty()) {
            fail_at(source_, line_no, QStringLiteral("option without a name"), line);
        }
        ParsedSection& section = current();
        const auto known = section.index.constFind(name);
        if (known != section.index.constEnd()) {
            fail_at(source_, line_no,
                    format("option '{}' appears again in section [{}] (first at line {})", name, section.name,
                           section.lines[std::size_t(*known)]),
                    line);
        }
        option_ = section.order.size();
        section.index.insert(name, option_);
        section.order.append(name);
        section.lines.push_back(line_no);
        section.parts.push_back(QStringList{stripped.mid(separator + 1).trimmed().toString()});
    }

    ParsedSection& current() { return parsed_.sections[std::size_t(section_)]; }

    const QString& source_;
    ParsedText parsed_;
    int section_ = -1;
    int option_ = -1;
    int indent_level_ = INT_MAX;
};

QString join_value(QStringList parts) {
    while (parts.size() > 1 && parts.constLast().isEmpty()) {
        parts.removeLast();
    }
    return parts.join(QLatin1Char('\n'));
}

QString decode_file_text(const QByteArray& bytes) {
    const char* data = bytes.constData();
    int size = bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        data += 3;
        size -= 3;
    }
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForMib(106)->toUnicode(data, size, &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        return QString::fromLatin1(data, size);
    }
    return text;
}

} // namespace

struct ModuleConfigParser::Private {
    QStringList files; // the files read, which places refer to by number
    std::vector<Section> sections;
    QHash<QString, int> section_index;
    Section defaults;
    mutable QHash<QString, Filter> filters;

    const Section* find(const QString& name) const {
        const auto it = section_index.constFind(name);
        return it == section_index.constEnd() ? nullptr : &sections[std::size_t(*it)];
    }

    Section& find_or_add(const QString& name) {
        const auto it = section_index.constFind(name);
        if (it != section_index.constEnd()) {
            return sections[std::size_t(*it)];
        }
        section_index.insert(name, int(sections.size()));
        sections.push_back(Section{});
        sections.back().name = name;
        return sections.back();
    }

    int file_number(const QString& file) {
        int number = files.indexOf(file);
        if (number < 0) {
            number = files.size();
            files.append(file);
        }
        return number;
    }

    QString text_of(const Place& place) const {
        return place.file < 0 ? QString() : place_text(files.at(place.file), place.line);
    }

    void merge(ParsedText&& parsed) {
        const int file = file_number(parsed.source);
        for (ParsedSection& from : parsed.sections) {
            Section& into = from.name == DEFAULT_SECTION ? defaults : find_or_add(from.name);
            into.grams.reset();
            if (into.header.file < 0) {
                into.header = Place{file, from.line};
            }
            into.values.reserve(into.values.size() + from.order.size());
            for (int i = 0; i < from.order.size(); ++i) {
                const QString& name = from.order.at(i);
                // One look-up: a new name gets an empty entry, which the value then fills.
                const int before = into.values.size();
                Entry& entry = into.values[name];
                if (into.values.size() != before) {
                    into.order.append(name);
                }
                entry.value = join_value(std::move(from.parts[std::size_t(i)]));
                entry.place = Place{file, from.lines[std::size_t(i)]};
            }
        }
    }

    // The raw value of an option of a section, or of DEFAULT, as given in the files.
    const Entry* raw_entry(const Section& section, const QString& option) const {
        auto it = section.values.constFind(option);
        if (it != section.values.constEnd()) {
            return &*it;
        }
        it = defaults.values.constFind(option);
        return it != defaults.values.constEnd() ? &*it : nullptr;
    }

    const QString* raw_value(const Section& section, const QString& option) const {
        const Entry* entry = raw_entry(section, option);
        return entry != nullptr ? &entry->value : nullptr;
    }

    // Where the raw value of raw_value() was given.
    QString raw_place(const Section& section, const QString& option) const {
        const Entry* entry = raw_entry(section, option);
        return entry != nullptr ? text_of(entry->place) : QString();
    }

    // The section a look-up of `section` reads an option from: the variant section when it defines the
    // option itself, else the common section (absent when there is none). Only what the variant section
    // defines itself replaces the common value; DEFAULT options reach it through the common section.
    const Section* source_of(const QString& section, const QString& option,
                             const std::optional<QString>& variant) const {
        if (variant) {
            const Section* v = find(section + QLatin1Char('.') + *variant);
            if (v != nullptr && v->values.contains(option)) {
                return v;
            }
        }
        return find(section);
    }

    // DEFAULT options the given sections do not define themselves, in file order.
    QStringList default_names(const Section* first, const Section* second) const {
        QStringList names;
        for (const QString& name : defaults.order) {
            if ((first == nullptr || !first->values.contains(name)) &&
                (second == nullptr || !second->values.contains(name))) {
                names.append(name);
            }
        }
        return names;
    }

    // Appends the names of `section` in which the filter is found, in the section's order.
    static void select(const Section& section, const Filter* filter, QStringList& out) {
        if (filter == nullptr) {
            out += section.order;
            return;
        }
        const QString& required = filter->required;
        if (section.order.size() < INDEX_MIN_OPTIONS || required.size() < GRAM) {
            select_from(section.order, *filter, out);
            return;
        }
        if (!section.grams) {
            section.grams = std::make_shared<const GramIndex>(section.order);
        }
        // Every match contains every run of the required text: the rarest run gives the fewest candidates.
        const std::vector<int>* fewest = nullptr;
        for (int i = 0; i + GRAM <= required.size(); ++i) {
            const auto it = section.grams->positions.constFind(gram_at(required, i));
            if (it == section.grams->positions.constEnd()) {
                return;
            }
            if (fewest == nullptr || it->size() < fewest->size()) {
                fewest = &*it;
            }
        }
        for (const int pos : *fewest) {
            const QString& name = section.order.at(pos);
            if (filter->matches(name)) {
                out.append(name);
            }
        }
    }

    static void select_from(const QStringList& names, const Filter& filter, QStringList& out) {
        for (const QString& name : names) {
            if (filter.matches(name)) {
                out.append(name);
            }
        }
    }

    const Filter& filter(const QString& pattern) const {
        auto it = filters.constFind(pattern);
        if (it != filters.constEnd()) {
            return *it;
        }
        Filter compiled{QRegularExpression(pattern), required_literal(pattern)};
        if (!compiled.pattern.isValid()) {
            logging::error("Invalid regex '{}'", pattern);
            throw InvalidPatternError(format("Invalid regex '{}'", pattern));
        }
        if (filters.size() >= MAX_CACHED_FILTERS) {
            filters.clear();
        }
        return *filters.insert(pattern, std::move(compiled));
    }

    // The value with its "%" uses replaced; absent when they break the rules.
    std::optional<QString> interpolate(const Section& section, const QString& raw) const {
        if (!raw.contains(QLatin1Char('%'))) {
            return raw;
        }
        QString out;
        int substitutions = 0;
        if (!expand(section, raw, 1, substitutions, out)) {
            return std::nullopt;
        }
        return out;
    }

    bool expand(const Section& section, const QString& raw, int depth, int& substitutions,
                QString& out) const {
        if (depth > MAX_INTERPOLATION_DEPTH) {
            return false;
        }
        int pos = 0;
        for (;;) {
            const int percent = raw.indexOf(QLatin1Char('%'), pos);
            if (percent < 0) {
                out.append(QStringView(raw).mid(pos));
                return out.size() <= MAX_INTERPOLATED_LENGTH;
            }
            out.append(QStringView(raw).mid(pos, percent - pos));
            if (percent + 1 >= raw.size()) {
                return false;
            }
            const QChar next = raw.at(percent + 1);
            if (next == QLatin1Char('%')) {
                out.append(QLatin1Char('%'));
                pos = percent + 2;
            } else if (next == QLatin1Char('(')) {
                const int close = raw.indexOf(QLatin1Char(')'), percent + 2);
                if (close <= percent + 2 || close + 1 >= raw.size() ||
                    raw.at(close + 1) != QLatin1Char('s')) {
                    return false;
                }
                const QString name = raw.mid(percent + 2, close - percent - 2).toLower();
                const QString* value = raw_value(section, name);
                if (value == nullptr || ++substitutions > MAX_SUBSTITUTIONS) {
                    return false;
                }
                if (value->contains(QLatin1Char('%'))) {
                    if (!expand(section, *value, depth + 1, substitutions, out)) {
                        return false;
                    }
                } else {
                    out.append(*value);
                }
                pos = close + 2;
            } else {
                return false;
            }
            if (out.size() > MAX_INTERPOLATED_LENGTH) {
                return false;
            }
        }
    }
};

ModuleConfigParser::ModuleConfigParser() : d(std::make_unique<Private>()) {}
ModuleConfigParser::~ModuleConfigParser() = default;
ModuleConfigParser::ModuleConfigParser(ModuleConfigParser&&) noexcept = default;
ModuleConfigParser& ModuleConfigParser::operator=(ModuleConfigParser&&) noexcept = default;

namespace {

[[noreturn]] void file_too_large(const QString& file_name, qint64 size) {
    ModuleConfigError error(format("{}: file too large ({} bytes)", file_name, size));
    error.set_place(file_name);
    throw error;
}

} // namespace

QStringList ModuleConfigParser::read(const QStringList& files) {
    QStringList read_files;
    for (const QString& file_name : files) {
        const QFileInfo info(file_name);
        if (!info.isFile()) {
            continue;
        }
        if (info.size() > MAX_FILE_SIZE) {
            file_too_large(file_name, info.size());
        }
        QFile file(file_name);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // Read by the size of the open file: asking for the limit would make the I/O layer reserve a
        // buffer of the limit's size for every file.
        const qint64 size = file.size();
        if (size > MAX_FILE_SIZE) {
            file_too_large(file_name, size);
        }
        const QByteArray bytes = file.read(size);
        if (file.error() != QFileDevice::NoError) {
            continue;
        }
        read_string(decode_file_text(bytes), file_name);
        read_files.append(file_name);
    }
    return read_files;
}

void ModuleConfigParser::read_string(const QString& text, const QString& source_name) {
    d->merge(TextParser(source_name).parse(text));
}

bool ModuleConfigParser::has_section(const QString& section) const {
    return d->find(section) != nullptr;
}

QStringList ModuleConfigParser::sections() const {
    QStringList names;
    names.reserve(int(d->sections.size()));
    for (const Section& section : d->sections) {
        names.append(section.name);
    }
    return names;
}

QStringList ModuleConfigParser::options(const QString& section, const std::optional<QString>& re_filter,
                                        bool get_values) const {
    const Filter* filter = re_filter ? &d->filter(*re_filter) : nullptr;
    const Section* variant = device_variant ? d->find(section + QLatin1Char('.') + *device_variant) : nullptr;
    if (variant != nullptr) {
        logging::trace("read {} options from section_dv [{}]", variant->order.size(), variant->name);
    }
    const Section* common = d->find(section);
    if (common == nullptr) {
        throw ModuleConfigError(format(QString::fromUtf8(DEF_NO_SECTION), section));
    }
    const QStringList defaults = d->default_names(variant, common);
    const int total = (variant ? variant->order.size() : 0) + common->order.size() + defaults.size();
    logging::trace("read a total of {} options from section [{}]", total, section);

    QStringList names;
    if (variant != nullptr) {
        Private::select(*variant, filter, names);
    }
    Private::select(*common, filter, names);
    if (filter != nullptr) {
        Private::select_from(defaults, *filter, names);
    } else {
        names += defaults;
    }
    if (!get_values) {
        return names;
    }
    QStringList values;
    values.reserve(names.size());
    for (const QString& name : names) {
        values.append(*get_config(section, name));
    }
    return values;
}

std::optional<QString>
ModuleConfigParser::reverse_option_lookup(const QString& section, const QString& value,
                                          const std::optional<QString>& re_filter) const {
    const Filter* filter = re_filter ? &d->filter(*re_filter) : nullptr;
    const Section* common = d->find(section);
    if (common == nullptr) {
        throw ModuleConfigError(format(QString::fromUtf8(DEF_NO_SECTION), section));
    }
    QStringList names;
    Private::select(*common, filter, names);
    const QStringList defaults = d->default_names(common, nullptr);
    if (filter != nullptr) {
        Private::select_from(defaults, *filter, names);
    } else {
        names += defaults;
    }
    for (const QString& name : names) {
        const std::optional<QString> candidate = d->interpolate(*common, *d->raw_value(*common, name));
        if (candidate && *candidate == value) {
            return name;
        }
    }
    return std::nullopt;
}

QString ModuleConfigParser::option_place(const QString& section, const QString& item) const {
    const QString option = item.toLower();
    const Section* from = d->source_of(section, option, device_variant);
    return from != nullptr ? d->raw_place(*from, option) : QString();
}

QString ModuleConfigParser::section_place(const QString& section) const {
    const Section* found = d->find(section);
    if (found == nullptr && device_variant) {
        found = d->find(section + QLatin1Char('.') + *device_variant);
    }
    return found != nullptr ? d->text_of(found->header) : QString();
}

std::optional<QString> ModuleConfigParser::get_config(const QString& section, const QString& item,
                                                      const std::optional<QString>& default_value,
                                                      bool must_find) const {
    const QString option = item.toLower();
    const Section* from = d->source_of(section, option, device_variant);
    const QString* raw = from != nullptr ? d->raw_value(*from, option) : nullptr;
    if (raw != nullptr) {
        std::optional<QString> value = d->interpolate(*from, *raw);
        if (value) {
            if (logging::is_enabled_for(LOG_DEBUG)) {
                logging::debug("read section [{0}] option {1} is {2}", from->name, option, quoted(*value));
            }
            return value;
        }
    }
    if (!default_value) {
        if (must_find) {
            logging::trace("no option '{1}' in section [{0}], raising exception", section, item);
            ModuleConfigError error(format("no option '{1}' in section [{0}]", section, item));
            // A value whose "%" use is broken is placed at its line; a missing one at the section.
            error.set_place(raw != nullptr ? d->raw_place(*from, option) : section_place(section));
            throw error;
        }
        logging::trace("no option '{1}' in section [{0}]", section, item);
        return std::nullopt;
    }
    if (!default_value->isEmpty() && *default_value != QLatin1String("0") &&
        logging::is_enabled_for(LOG_DEBUG)) {
        logging::debug("read section [{0}] option {1} is {2} (default)", section, option,
                       quoted(*default_value));
    }
    return default_value;
}

} // namespace mirelo
