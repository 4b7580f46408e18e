/*
 * Parses a JSON document from bytes into a JsonValue tree, throwing JsonSyntaxError with the byte
 * offset of the first syntax error. read_json builds a one-shot JsonReader that walks a pointer
 * over the bytes. value dispatches on the first character to object, array, string, number or the
 * three words; object and array recurse through value with a depth count checked against
 * JSON_MAX_DEPTH. Children are gathered in per-depth scratch lists and moved into their parent at
 * the closing bracket, and short escape-free strings are shared through a bounded table.
 * JsonValue::find looks up members by key, with an optional hint for reading them in order.
 */
#include "json_reader.h"

#include "app/text_format.h"

#include <QHash>
#include <QSet>

#include <charconv>
#include <cmath>

namespace mirelo {

// The message includes the offset; offset and reason are also kept separately.
JsonSyntaxError::JsonSyntaxError(qint64 offset, const QString& why)
    : MireloError(format(QStringLiteral("at offset {}: {}"), offset, why)), offset_(offset), why_(why) {}

// Linear search that starts at *hint and wraps round, so reading members in their stored order
// finds each one at the first comparison. With three members and hint 1, the order tried is 1, 2,
// 0. A hint at or beyond the size starts from 0; a null hint searches from 0 and stores nothing.
const JsonValue* JsonValue::find(QLatin1String key, std::size_t* hint) const {
    const std::size_t n = members_.size();
    const std::size_t start = hint && *hint < n ? *hint : 0;
    // With no members the loop does not run, so nothing is found and the modulo never divides by
    // zero.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (start + k) % n;
        if (members_[i].key == key) {
            if (hint) {
                *hint = i + 1;
            }
            return &members_[i].value;
        }
    }
    return nullptr;
}

JsonValue JsonValue::of_bool(bool value) {
    JsonValue v;
    v.type_ = Type::Bool;
    v.boolean_ = value;
    return v;
}

JsonValue JsonValue::of_number(double value) {
    JsonValue v;
    v.type_ = Type::Number;
    v.number_ = value;
    return v;
}

JsonValue JsonValue::of_string(QString value) {
    JsonValue v;
    v.type_ = Type::String;
    v.string_ = std::move(value);
    return v;
}

JsonValue JsonValue::of_array(std::vector<JsonValue> elements) {
    JsonValue v;
    v.type_ = Type::Array;
    v.elements_ = std::move(elements);
    return v;
}

JsonValue JsonValue::of_object(std::vector<JsonMember> members) {
    JsonValue v;
    v.type_ = Type::Object;
    v.members_ = std::move(members);
    return v;
}

// Recursive descent over the bytes; every value is built in place in its parent.
class JsonReader {
public:
    // The reader holds pointers into `bytes`, which must stay alive and unchanged while it runs.
    // Each scratch stack has one list for every depth from 0 to JSON_MAX_DEPTH.
    explicit JsonReader(const QByteArray& bytes)
        : begin_(bytes.constData()), p_(begin_), end_(begin_ + bytes.size()),
          element_scratch_(SCRATCH_DEPTHS), member_scratch_(SCRATCH_DEPTHS) {}

    JsonValue document() {
        // Skips a UTF-8 byte order mark at the start; after the single root value only whitespace
        // may follow.
        if (end_ - p_ >= 3 && p_[0] == '\xef' && p_[1] == '\xbb' && p_[2] == '\xbf') {
            p_ += 3;
        }
        JsonValue root;
        skip_space();
        value(root, 0);
        skip_space();
        if (p_ != end_) {
            fail(QStringLiteral("more after the value"));
        }
        return root;
    }

private:
    // The offset is where p_ stands, so callers that move p_ back before failing report the start
    // of the bad part.
    [[noreturn]] void fail(const QString& why) const { throw JsonSyntaxError(p_ - begin_, why); }

    void skip_space() {
        // Only the four JSON whitespace characters are skipped; any other byte is taken as the
        // start of a value.
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    // Compares the word byte by byte while advancing p_, so "tru" at the end or "trux" fails.
    // Letters after a complete word are left to the caller, which reports more after the value or
    // a missing comma.
    void expect_word(const char* word) {
        for (const char* w = word; *w; ++w, ++p_) {
            if (p_ == end_ || *p_ != *w) {
                fail(QStringLiteral("not a value"));
            }
        }
    }

    // `depth` is the nesting of the container that holds this value; object and array receive
    // depth + 1 and check it.
    void value(JsonValue& out, int depth) {
        if (p_ == end_) {
            fail(QStringLiteral("a value is missing"));
        }
        switch (*p_) {
        case '{':
            object(out, depth + 1);
            break;
        case '[':
            array(out, depth + 1);
            break;
        case '"':
            out.type_ = JsonValue::Type::String;
            out.string_ = string();
            break;
        case 't':
            expect_word("true");
            out.type_ = JsonValue::Type::Bool;
            out.boolean_ = true;
            break;
        case 'f':
            expect_word("false");
            out.type_ = JsonValue::Type::Bool;
            out.boolean_ = false;
            break;
        case 'n':
            expect_word("null");
            out.type_ = JsonValue::Type::Null;
            break;
        default:
            // A number starts with a minus or a digit; a leading plus or dot is not a value.
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
                out.type_ = JsonValue::Type::Number;
                out.number_ = number();
            } else {
                fail(QStringLiteral("not a value"));
            }
        }
    }

    // The root container is at depth 1, so JSON_MAX_DEPTH containers may nest. One more fails
    // before its scratch list is taken, which keeps every index below SCRATCH_DEPTHS.
    void check_depth(int depth) const {
        if (depth > JSON_MAX_DEPTH) {
            fail(QStringLiteral("nested too deeply"));
        }
    }

    void array(JsonValue& out, int depth) {
        check_depth(depth);
        out.type_ = JsonValue::Type::Array;
        // Skips the opening bracket; an empty array gets no elements and takes no scratch list.
        ++p_;
        skip_space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return;
        }
        // The array's elements sit in the list for this depth, while nested containers use deeper
        // lists and so never overwrite it.
        std::vector<JsonValue>& elements = scratch(element_scratch_, depth);
        elements.clear();
        for (;;) {
            // Each element is created first and then filled in place.
            elements.emplace_back();
            value(elements.back(), depth);
            skip_space();
            if (p_ == end_) {
                fail(QStringLiteral("an unclosed list"));
            }
            if (*p_ == ']') {
                ++p_;
                // assign moves the elements into a list of exactly their count. The scratch list
                // is cleared but keeps its capacity for the next container at this depth.
                out.elements_.assign(std::make_move_iterator(elements.begin()),
                                     std::make_move_iterator(elements.end()));
                elements.clear();
                return;
            }
            if (*p_ != ',') {
                fail(QStringLiteral("expected a comma or the end of the list"));
            }
            // A trailing comma is rejected, because value then meets "]" and fails with "not a
            // value".
            ++p_;
            skip_space();
        }
    }

    void object(JsonValue& out, int depth) {
        check_depth(depth);
        out.type_ = JsonValue::Type::Object;
        ++p_;
        skip_space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return;
        }
        // Large objects are checked for repeated keys through a set, small ones by comparison.
        constexpr std::size_t LINEAR = 16;
        QSet<QString> keys;
        std::vector<JsonMember>& members = scratch(member_scratch_, depth);
        members.clear();
        for (;;) {
            if (p_ == end_ || *p_ != '"') {
                fail(QStringLiteral("expected a key"));
            }
            const char* key_at = p_;
            QString key = string();
            bool repeated = false;
            // The first 16 keys are each compared with every earlier key. At the 17th key the set
            // is filled once with the earlier keys, then grows with each new key.
            if (members.size() < LINEAR) {
                for (const JsonMember& m : members) {
                    repeated = repeated || m.key == key;
                }
            } else {
                if (keys.isEmpty()) {
                    for (const JsonMember& m : members) {
                        keys.insert(m.key);
                    }
                }
                repeated = keys.contains(key);
                keys.insert(key);
            }
            if (repeated) {
                // The error points at the opening quote of the repeated key rather than past it.
                p_ = key_at;
                fail(format(QStringLiteral("the key {} twice"), quoted(key)));
            }
            skip_space();
            if (p_ == end_ || *p_ != ':') {
                fail(QStringLiteral("expected a colon"));
            }
            ++p_;
            skip_space();
            // The key is stored before its value is read, so later keys of this object are checked
            // against it, and the value is filled in place.
            members.push_back(JsonMember{std::move(key), JsonValue()});
            value(members.back().value, depth);
            skip_space();
            if (p_ == end_) {
                fail(QStringLiteral("an unclosed object"));
            }
            if (*p_ == '}') {
                ++p_;
                out.members_.assign(std::make_move_iterator(members.begin()),
                                    std::make_move_iterator(members.end()));
                members.clear();
                return;
            }
            if (*p_ != ',') {
                fail(QStringLiteral("expected a comma or the end of the object"));
            }
            ++p_;
            skip_space();
        }
    }

    // Checks the JSON number grammar while advancing p_: an optional minus, then 0 or a digit run
    // without a leading zero, then an optional fraction and an optional exponent. The text between
    // start and p_ is then converted.
    double number() {
        const char* start = p_;
        if (*p_ == '-') {
            ++p_;
        }
        if (p_ == end_ || *p_ < '0' || *p_ > '9') {
            fail(QStringLiteral("a malformed number"));
        }
        // A lone 0 may not be followed by a digit, so "01" fails while "0.1" and "0e2" pass.
        if (*p_ == '0') {
            ++p_;
            if (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
                fail(QStringLiteral("a number with a leading zero"));
            }
        } else {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
                ++p_;
            }
        }
        bool whole = true;
        if (p_ != end_ && *p_ == '.') {
            whole = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') {
                fail(QStringLiteral("a malformed number"));
            }
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
                ++p_;
            }
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            if (p_ == end_ || *p_ < '0' || *p_ > '9') {
                fail(QStringLiteral("a malformed number"));
            }
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
                ++p_;
            }
        }
        // digits starts at the first digit, so the 15-digit limit does not count the sign.
        const bool negative = *start == '-';
        const char* digits = negative ? start + 1 : start;
        // Whole numbers of up to 15 digits are exact in a double; the common case needs no conversion.
        if (whole && p_ - digits <= 15) {
            double v = 0;
            for (const char* d = digits; d != p_; ++d) {
                v = v * 10 + (*d - '0');
            }
            return negative ? -v : v;
        }
        // Fractions, exponents and longer integers go to from_chars; the finiteness check also
        // rejects any result that is infinite.
        double v = 0;
        const auto result = std::from_chars(start, p_, v);
        if (result.ec != std::errc() || result.ptr != p_ || !std::isfinite(v)) {
            const char* stop = p_;
            // p_ goes back to the start, so the error reports the offset of the number.
            p_ = start;
            if (result.ec == std::errc::result_out_of_range) {
                fail(format(QStringLiteral("the number {} is out of range"),
                            QString::fromLatin1(start, int(stop - start))));
            }
            fail(QStringLiteral("a malformed number"));
        }
        return v;
    }

    // Reads exactly four hex digits of either case and leaves p_ after them; with fewer than four
    // bytes left it fails before reading any.
    int hex4() {
        if (end_ - p_ < 4) {
            fail(QStringLiteral("a short \\u escape"));
        }
        int v = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const char c = *p_;
            int d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                fail(QStringLiteral("a malformed \\u escape"));
            }
            v = v * 16 + d;
        }
        return v;
    }

    // The string at the opening quote; leaves the position past the closing quote.
    QString string() {
        // The fast scan stops at a quote, a backslash, a control byte or any byte from 0x80 up.
        ++p_;
        const char* start = p_;
        // Plain ASCII without escapes is by far the most common and is converted in one step.
        while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20 &&
               static_cast<unsigned char>(*p_) < 0x80) {
            ++p_;
        }
        // The closing quote came after plain ASCII only, so the text goes through the shared
        // table.
        if (p_ != end_ && *p_ == '"') {
            const int size = int(p_ - start);
            ++p_;
            return plain(start, size);
        }
        // Otherwise the ASCII prefix already scanned is copied, and the rest is read one piece at
        // a time: an escape, a single ASCII byte or a whole UTF-8 sequence.
        QString out;
        out.reserve(int(p_ - start) + 16);
        out.append(QLatin1String(start, int(p_ - start)));
        for (;;) {
            if (p_ == end_) {
                fail(QStringLiteral("an unclosed string"));
            }
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return out;
            }
            // Raw bytes below 0x20 must be escaped in JSON, so a raw tab or line break inside a
            // string fails.
            if (c < 0x20) {
                fail(QStringLiteral("a control character in a string"));
            }
            if (c == '\\') {
                escape(out);
            } else if (c < 0x80) {
                out.append(QChar(c));
                ++p_;
            } else {
                utf8(out);
            }
        }
    }

    void escape(QString& out) {
        ++p_;
        if (p_ == end_) {
            fail(QStringLiteral("an unclosed string"));
        }
        const char c = *p_++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out.append(QChar(c));
            return;
        case 'b':
            out.append(QChar('\b'));
            return;
        case 'f':
            out.append(QChar('\f'));
            return;
        case 'n':
            out.append(QChar('\n'));
            return;
        case 'r':
            out.append(QChar('\r'));
            return;
        case 't':
            out.append(QChar('\t'));
            return;
        case 'u':
            break;
        default:
            // p_ steps back to the unknown letter so the error offset points at it.
            --p_;
            fail(QStringLiteral("an unknown escape"));
        }
        const char* at = p_ - 2;
        const int unit = hex4();
        // A low surrogate is allowed only right after a high one; on its own it fails.
        if (unit >= 0xdc00 && unit <= 0xdfff) {
            p_ = at;
            fail(QStringLiteral("a lone surrogate"));
        }
        if (unit >= 0xd800 && unit <= 0xdbff) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                p_ = at;
                fail(QStringLiteral("a lone surrogate"));
            }
            p_ += 2;
            const int low = hex4();
            if (low < 0xdc00 || low > 0xdfff) {
                p_ = at;
                fail(QStringLiteral("a lone surrogate"));
            }
            out.append(QChar(ushort(unit)));
            out.append(QChar(ushort(low)));
            return;
        }
        out.append(QChar(ushort(unit)));
    }

    // One UTF-8 sequence of two to four bytes: no overlong forms, no surrogates, nothing past U+10FFFF.
    void utf8(QString& out) {
        // Lead bytes 0xc2 to 0xdf, 0xe0 to 0xef and 0xf0 to 0xf4 begin two-, three- and four-byte
        // sequences. Bytes 0x80 to 0xc1 and from 0xf5 up fail at once; 0xc0 and 0xc1 could only
        // start overlong forms.
        const unsigned char lead = static_cast<unsigned char>(*p_);
        int length;
        uint code;
        uint least;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
            least = 0x80;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
            least = 0x800;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            fail(QStringLiteral("invalid UTF-8"));
        }
        // The whole sequence must lie inside the input.
        if (end_ - p_ < length) {
            fail(QStringLiteral("invalid UTF-8"));
        }
        for (int i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(p_[i]);
            if ((next & 0xc0) != 0x80) {
                fail(QStringLiteral("invalid UTF-8"));
            }
            // Each continuation byte adds six bits; for example 0xc3 0xa9 gives (0x03 << 6) | 0x29
            // = 0xe9.
            code = (code << 6) | (next & 0x3f);
        }
        // `least` rejects overlong forms, such as 0xe0 0x80 0x80 giving 0. The upper bound rejects
        // values past U+10FFFF, and the middle range rejects encoded surrogates.
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            fail(QStringLiteral("invalid UTF-8"));
        }
        p_ += length;
        // QString stores UTF-16, so code points from U+10000 up become a surrogate pair.
        if (code >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(ushort(code)));
        }
    }

    // Children are gathered on a list kept for each depth and then moved into a list of their exact
    // size: one allocation per array or object instead of one per growth step.
    // Sized once: a list of one depth is in use while deeper ones are filled.
    static constexpr std::size_t SCRATCH_DEPTHS = JSON_MAX_DEPTH + 1;
    // Returns the list for one depth without checking the index; callers have already passed
    // check_depth.
    template <typename T> std::vector<T>& scratch(std::vector<std::vector<T>>& stack, int depth) {
        return stack[std::size_t(depth)];
    }

    // Short plain strings (keys, kinds, widget names, small numbers as text) repeat throughout a file:
    // they are made once and shared. The table is bounded so that a hostile file cannot grow it.
    QString plain(const char* start, int size) {
        // Only strings up to 24 bytes are shared, at most 4096 of them. Once the table is full,
        // each new string is still made but no longer added.
        constexpr int MAX_SHARED_SIZE = 24;
        constexpr int MAX_SHARED = 4096;
        if (size > MAX_SHARED_SIZE) {
            return QString::fromLatin1(start, size);
        }
        const QLatin1String bytes(start, size);
        // A hit returns a copy of the stored QString, which shares its data through Qt's implicit
        // sharing.
        const auto it = shared_.constFind(bytes);
        if (it != shared_.cend()) {
            return it.value();
        }
        QString made = QString::fromLatin1(start, size);
        if (shared_.size() < MAX_SHARED) {
            // The key views the input bytes, not `made`, so the table stays valid only while the
            // input does, which covers the life of one reader.
            shared_.insert(bytes, made);
        }
        return made;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::vector<std::vector<JsonValue>> element_scratch_;
    std::vector<std::vector<JsonMember>> member_scratch_;
    // Keyed by the bytes of the input, which outlive the reader.
    QHash<QLatin1String, QString> shared_;
};

// Each call uses a fresh reader, so the shared table and the scratch lists last for one document
// only.
JsonValue read_json(const QByteArray& bytes) {
    return JsonReader(bytes).document();
}

} // namespace mirelo
