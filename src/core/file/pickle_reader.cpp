/*
 * Runs a pickle stream one instruction at a time on a value stack and turns it into a PickleTree
 * of typed nodes. It refuses anything that would call code or name an object outside the stream.
 * run() reads each opcode, and step() sends it to helpers that read operands from the byte cursor,
 * build nodes, and move ids between the stack, the marks and the memo. Each new node and each
 * membership passes count(), and add() tracks nesting height, so the size and depth limits trip
 * while the tree is being built. Class references resolve only to the given PickleClass list or to
 * three standard names, and every refusal throws PickleError.
 */
#include "pickle_reader.h"

#include "app/text_format.h"

#include <QHash>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace mirelo {

// A negative opcode means no instruction was being read, so the message gives only the offset.
// Otherwise the opcode is written as at least two hex digits, so opcode 7 at offset 12 ends in
// "(opcode 0x07 at offset 12)".
PickleError::PickleError(qint64 offset, int opcode, const QString& why)
    : MireloError(opcode < 0
                      ? format(QStringLiteral("{} at offset {}"), why, offset)
                      : format(QStringLiteral("{} (opcode 0x{} at offset {})"), why,
                               QString::number(opcode, 16).rightJustified(2, QLatin1Char('0')), offset)),
      offset_(offset), opcode_(opcode), why_(why) {}

namespace {

// The opcodes, by protocol. Those that only name outside objects (persistent ids, extension codes,
// out-of-band buffers) are listed so that the refusal can say what they are.
enum Op : unsigned char {
    MARK = '(',
    STOP = '.',
    POP = '0',
    POP_MARK = '1',
    DUP = '2',
    FLOAT = 'F',
    INT = 'I',
    BININT = 'J',
    BININT1 = 'K',
    LONG = 'L',
    BININT2 = 'M',
    NONE = 'N',
    PERSID = 'P',
    BINPERSID = 'Q',
    REDUCE = 'R',
    STRING = 'S',
    BINSTRING = 'T',
    SHORT_BINSTRING = 'U',
    UNICODE = 'V',
    BINUNICODE = 'X',
    APPEND = 'a',
    BUILD = 'b',
    GLOBAL = 'c',
    DICT = 'd',
    EMPTY_DICT = '}',
    APPENDS = 'e',
    GET = 'g',
    BINGET = 'h',
    INST = 'i',
    LONG_BINGET = 'j',
    LIST = 'l',
    EMPTY_LIST = ']',
    OBJ = 'o',
    PUT = 'p',
    BINPUT = 'q',
    LONG_BINPUT = 'r',
    SETITEM = 's',
    TUPLE = 't',
    EMPTY_TUPLE = ')',
    SETITEMS = 'u',
    BINFLOAT = 'G',
    PROTO = 0x80,
    NEWOBJ = 0x81,
    EXT1 = 0x82,
    EXT2 = 0x83,
    EXT4 = 0x84,
    TUPLE1 = 0x85,
    TUPLE2 = 0x86,
    TUPLE3 = 0x87,
    NEWTRUE = 0x88,
    NEWFALSE = 0x89,
    LONG1 = 0x8a,
    LONG4 = 0x8b,
    BINBYTES = 'B',
    SHORT_BINBYTES = 'C',
    SHORT_BINUNICODE = 0x8c,
    BINUNICODE8 = 0x8d,
    BINBYTES8 = 0x8e,
    EMPTY_SET = 0x8f,
    ADDITEMS = 0x90,
    FROZENSET = 0x91,
    NEWOBJ_EX = 0x92,
    STACK_GLOBAL = 0x93,
    MEMOIZE = 0x94,
    FRAME = 0x95,
    BYTEARRAY8 = 0x96,
    NEXT_BUFFER = 0x97,
    READONLY_BUFFER = 0x98,
};

// The newest protocol number a PROTO instruction may announce; step() refuses higher ones.
inline constexpr int HIGHEST_PROTOCOL = 5;

// The standard library names a stream may use besides the allowed classes, as negative class numbers.
enum StandardName : int {
    RE_COMPILE = -1,     // re._compile(pattern, flags): how a compiled pattern is saved
    RECONSTRUCTOR = -2,  // copyreg._reconstructor(cls, object, None): an empty object, protocols 0 and 1
    BUILTIN_OBJECT = -3, // the base class the reconstructor names
};

// Pattern flags of Python's re module, and the inline form of those that change a match.
constexpr qint64 RE_TEMPLATE = 1, RE_IGNORECASE = 2, RE_LOCALE = 4, RE_MULTILINE = 8, RE_DOTALL = 16,
                 RE_UNICODE = 32, RE_VERBOSE = 64, RE_DEBUG = 128, RE_ASCII = 256;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool decode_utf8(const char* data, qint64 size, QString& out) {
    // Returns false at the first bad sequence, with `out` holding only what was decoded before it;
    // every caller turns false into a refusal.
    out.clear();
    out.reserve(int(size));
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    while (p < end) {
        const unsigned c = *p++;
        if (c < 0x80) {
            out += QChar(ushort(c));
            continue;
        }
        int more = 0;
        char32_t cp = 0;
        char32_t least = 0;
        // The lead byte fixes how many continuation bytes follow and the least code point that
        // length may carry. Stray continuation bytes (10xxxxxx) and lead bytes from 0xf8 up fall
        // to the else branch.
        if ((c & 0xe0) == 0xc0) {
            more = 1, cp = c & 0x1f, least = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            more = 2, cp = c & 0x0f, least = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            more = 3, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // A lead byte whose continuation bytes would run past the end is refused rather than read
        // beyond the buffer.
        if (end - p < more) {
            return false;
        }
        for (int i = 0; i < more; ++i) {
            const unsigned b = *p++;
            if ((b & 0xc0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (b & 0x3f);
        }
        // An overlong form shows up as a value below `least`: 0xc0 0x80 decodes to 0, under the
        // 0x80 a two-byte form needs, so it is refused.
        if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            return false;
        }
        const uint code = uint(cp);
        // fromUcs4 writes a code point above U+FFFF as a surrogate pair of QChars.
        out.append(QString::fromUcs4(&code, 1));
    }
    return true;
}

// Gives 0 to 15 for one hex digit in either case, or -1. NUL is excluded first because strchr
// would otherwise find the terminator of `digits`.
int hex_digit(char c) {
    static const char digits[] = "0123456789abcdef";
    const char* at = c != '\0' ? std::strchr(digits, std::tolower(static_cast<unsigned char>(c))) : nullptr;
    return at ? int(at - digits) : -1;
}

// A view of bytes inside the stream buffer, owning nothing. It stays valid only while that buffer
// does, and carries operands and their text.
class Line {
public:
    Line(const char* data, qint64 size) : data_(data), size_(size) {}
    const char* data() const { return data_; }
    qint64 size() const { return size_; }
    QByteArray bytes() const { return QByteArray(data_, int(size_)); }
    // Equal only to a C string of the same length and bytes, so "01" does not match a longer line
    // that merely starts with it.
    bool operator==(const char* s) const {
        return qint64(std::strlen(s)) == size_ && std::memcmp(s, data_, std::size_t(size_)) == 0;
    }

private:
    const char* data_;
    qint64 size_;
};

} // namespace

// Holds all the reading state for one stream: a cursor over borrowed bytes, the tree being built,
// the value stack with its marks, and the memo. run() moves the tree out, so one machine yields
// one tree.
class PickleMachine {
public:
    using Id = PickleTree::Id;
    using Kind = PickleTree::Kind;

    // Keeps raw pointers into `bytes` and a reference to `classes`, so both must outlive the
    // machine.
    PickleMachine(const QByteArray& bytes, const std::vector<PickleClass>& classes)
        : begin_(bytes.constData()), p_(begin_), end_(begin_ + bytes.size()), classes_(classes) {}

    // The offset and opcode are recorded before each step, so any fail() inside it names the first
    // byte of the instruction rather than the operand byte being read.
    PickleTree run() {
        for (;;) {
            // Running out of bytes before STOP reports the end offset with no opcode.
            if (p_ >= end_) {
                offset_ = p_ - begin_;
                opcode_ = -1;
                fail(QStringLiteral("the stream ends before its stop instruction"));
            }
            offset_ = p_ - begin_;
            opcode_ = static_cast<unsigned char>(*p_++);
            if (opcode_ == STOP) {
                break;
            }
            step(static_cast<unsigned char>(opcode_));
        }
        // A finished stream leaves exactly one value and no open mark, and that value becomes the
        // root.
        if (!marks_.empty() || stack_.size() != 1) {
            fail(QStringLiteral("the stream stops with other than one value on the stack"));
        }
        // Bytes after STOP are refused, not ignored.
        if (p_ != end_) {
            fail(QStringLiteral("data after the end of the stream"));
        }
        tree_.root_ = stack_.back();
        return std::move(tree_);
    }

private:
    // Never returns. Every refusal in the machine goes through here, so the error always carries
    // the current instruction's offset and opcode.
    [[noreturn]] void fail(const QString& why) const { throw PickleError(offset_, opcode_, why); }

    // ---- input ----

    void need(qint64 n) const {
        // Negative counts are refused too, so a length that went negative cannot move the cursor
        // backwards.
        if (n < 0 || end_ - p_ < n) {
            fail(QStringLiteral("the stream ends inside an instruction"));
        }
    }
    // Reads n bytes as an unsigned little-endian number: the bytes 0x34 0x12 give 0x1234.
    quint64 little_endian(int n) {
        need(n);
        quint64 v = 0;
        for (int i = n - 1; i >= 0; --i) {
            v = (v << 8) | static_cast<unsigned char>(p_[i]);
        }
        p_ += n;
        return v;
    }
    // A length prefix of n bytes, bounded by PICKLE_MAX_TEXT and by the bytes that remain, so the
    // caller can take() that many bytes.
    qint64 length(int n) {
        const quint64 v = little_endian(n);
        // A signed 4-byte length below zero is as wrong as one past the end.
        if ((n == 4 && v > 0x7fffffffu) || v > quint64(PICKLE_MAX_TEXT)) {
            fail(format(QStringLiteral("a length of {} bytes, more than {}"), v, PICKLE_MAX_TEXT));
        }
        need(qint64(v));
        return qint64(v);
    }
    // Returns the next n bytes as a Line and steps past them.
    Line take(qint64 n) {
        need(n);
        const Line line(p_, n);
        p_ += n;
        return line;
    }
    // A text argument that ends at a newline.
    Line line() {
        // At most PICKLE_MAX_TEXT + 1 bytes are searched, so a line of exactly PICKLE_MAX_TEXT
        // bytes still finds its newline in the last place. If that many bytes hold no newline, the
        // line is too long; with fewer bytes left and no newline, the stream is cut short.
        const qint64 room = std::min<qint64>(end_ - p_, PICKLE_MAX_TEXT + 1);
        const void* nl = std::memchr(p_, '\n', std::size_t(room));
        if (!nl) {
            if (room > PICKLE_MAX_TEXT) {
                fail(format(QStringLiteral("a line longer than {} bytes"), PICKLE_MAX_TEXT));
            }
            fail(QStringLiteral("the stream ends inside an instruction"));
        }
        const Line l(p_, static_cast<const char*>(nl) - p_);
        // The newline is consumed but is not part of the returned Line.
        p_ += l.size() + 1;
        return l;
    }

    // ---- values ----

    void count() {
        // Every node and every membership counts. Memo references that put one value into many
        // containers are therefore bounded as well as new nodes.
        if (++objects_ > PICKLE_MAX_OBJECTS) {
            fail(format(QStringLiteral("more than {} objects"), PICKLE_MAX_OBJECTS));
        }
    }
    // Appends the node and its depth entry together, so depth_ stays indexed by the same Id as
    // nodes_; the Id is the node's position.
    Id node(Kind kind, qint64 number = 0) {
        count();
        PickleTree::Node n;
        n.kind = kind;
        n.number = number;
        tree_.nodes_.push_back(std::move(n));
        depth_.push_back(0);
        return Id(tree_.nodes_.size() - 1);
    }
    Id real(double value) {
        const Id id = node(Kind::Float);
        tree_.nodes_.back().real = value;
        return id;
    }
    // The text goes to tree_.texts_ and the node's number is its index there; bytes() does the
    // same with tree_.bytes_.
    Id text(QString value) {
        tree_.texts_.push_back(std::move(value));
        return node(Kind::Text, qint64(tree_.texts_.size() - 1));
    }
    Id utf8_text(const Line& l) {
        QString s;
        if (!decode_utf8(l.data(), l.size(), s)) {
            fail(QStringLiteral("a text that is not valid UTF-8"));
        }
        return text(std::move(s));
    }
    Id bytes(const Line& l) {
        tree_.bytes_.push_back(l.bytes());
        return node(Kind::Bytes, qint64(tree_.bytes_.size() - 1));
    }
    // A reference from at() points into nodes_ and goes stale once node() makes that vector grow.
    PickleTree::Node& at(Id id) { return tree_.nodes_[std::size_t(id)]; }
    Kind kind(Id id) const { return tree_.nodes_[std::size_t(id)].kind; }

    // Puts `member` into `container`; catches nesting bombs as they are built.
    void add(Id container, Id member) {
        count();
        at(container).items.push_back(member);
        // A container's depth is one more than its deepest member, and leaves are 0. A list
        // holding a list holding an int has depth 2.
        const int depth = depth_[std::size_t(member)] + 1;
        if (depth > PICKLE_MAX_DEPTH) {
            fail(format(QStringLiteral("values nested deeper than {}"), PICKLE_MAX_DEPTH));
        }
        depth_[std::size_t(container)] = std::max(depth_[std::size_t(container)], depth);
    }
    // Every member passes add(), so the count and depth limits apply to containers built from
    // marked values as well.
    Id container(Kind kind, const std::vector<Id>& members) {
        const Id id = node(kind);
        at(id).items.reserve(members.size());
        for (const Id m : members) {
            add(id, m);
        }
        return id;
    }

    // ---- stack and marks ----

    std::size_t frame() const { return marks_.empty() ? 0 : marks_.back(); }
    // pop() and top() cannot reach below the innermost mark (frame()), so no value is taken from
    // under a mark. The stack itself is capped at PICKLE_MAX_OBJECTS entries.
    void push(Id id) {
        if (qint64(stack_.size()) >= PICKLE_MAX_OBJECTS) {
            fail(format(QStringLiteral("more than {} values on the stack"), PICKLE_MAX_OBJECTS));
        }
        stack_.push_back(id);
    }
    Id pop() {
        if (stack_.size() <= frame()) {
            fail(QStringLiteral("a value taken from an empty stack"));
        }
        const Id id = stack_.back();
        stack_.pop_back();
        return id;
    }
    Id top() const {
        if (stack_.size() <= frame()) {
            fail(QStringLiteral("a value taken from an empty stack"));
        }
        return stack_.back();
    }
    // Records the stack size at the mark; open marks are capped at PICKLE_MAX_DEPTH.
    void mark() {
        if (marks_.size() >= std::size_t(PICKLE_MAX_DEPTH)) {
            fail(format(QStringLiteral("marks nested deeper than {}"), PICKLE_MAX_DEPTH));
        }
        marks_.push_back(stack_.size());
    }
    // Returns the values above the innermost mark in stack order, then drops them and the mark.
    // With the stack [a, mark, b, c] it gives {b, c} and leaves [a].
    std::vector<Id> pop_mark() {
        if (marks_.empty()) {
            fail(QStringLiteral("no mark to take values up to"));
        }
        const std::size_t from = marks_.back();
        marks_.pop_back();
        std::vector<Id> values(stack_.begin() + std::ptrdiff_t(from), stack_.end());
        stack_.resize(from);
        return values;
    }

    // ---- memo ----

    void put(quint64 index) {
        // Memo indices are 32-bit. Storing at an index already in use replaces its value and does
        // not count toward PICKLE_MAX_MEMO. The stored value stays on the stack.
        if (index > 0xffffffffu) {
            fail(QStringLiteral("a memo index beyond 32 bits"));
        }
        if (!memo_.contains(quint32(index)) && qint64(memo_.size()) >= PICKLE_MAX_MEMO) {
            fail(format(QStringLiteral("more than {} memo entries"), PICKLE_MAX_MEMO));
        }
        memo_.insert(quint32(index), top());
    }
    void get(quint64 index) {
        // An index wider than 32 bits can never have been stored, so it is treated as missing.
        const auto it = index <= 0xffffffffu ? memo_.constFind(quint32(index)) : memo_.constEnd();
        if (it == memo_.constEnd()) {
            fail(format(QStringLiteral("a memo reference {} to nothing stored"), index));
        }
        push(*it);
    }
    quint64 decimal_index(const Line& l) {
        quint64 v = 0;
        // At most ten digits, so the value fits easily in 64 bits; put() then refuses anything
        // past 32 bits.
        if (l.size() == 0 || l.size() > 10) {
            fail(QStringLiteral("a malformed memo index"));
        }
        for (qint64 i = 0; i < l.size(); ++i) {
            const char c = l.data()[i];
            if (c < '0' || c > '9') {
                fail(QStringLiteral("a malformed memo index"));
            }
            v = v * 10 + quint64(c - '0');
        }
        return v;
    }

    // ---- numbers ----

    // Decimal text with an optional sign, as the text forms of integers hold it.
    qint64 decimal(const Line& l, bool long_suffix) {
        qint64 n = l.size();
        // With long_suffix, the trailing L of LONG's text form is dropped first, so "12L" reads as
        // 12.
        if (long_suffix && n > 0 && l.data()[n - 1] == 'L') {
            --n;
        }
        qint64 i = 0;
        const bool negative = n > 0 && l.data()[0] == '-';
        if (n > 0 && (l.data()[0] == '-' || l.data()[0] == '+')) {
            ++i;
        }
        // An empty line, or a sign with no digits, is malformed.
        if (i == n) {
            fail(QStringLiteral("a malformed integer"));
        }
        // Accumulated as a negative number, which has room for the least 64-bit value.
        qint64 v = 0;
        for (; i < n; ++i) {
            const char c = l.data()[i];
            if (c < '0' || c > '9') {
                fail(QStringLiteral("a malformed integer"));
            }
            const int d = c - '0';
            // Checks that v * 10 - d stays at or above the least value. Integer division of the
            // negative (min + d) rounds toward zero, which is exactly the bound v must not go
            // below.
            if (v < (std::numeric_limits<qint64>::min() + d) / 10) {
                fail(QStringLiteral("an integer beyond 64 bits"));
            }
            v = v * 10 - d;
        }
        if (!negative) {
            // Only the least value has no positive counterpart, so "9223372036854775808" is
            // refused while "-9223372036854775808" is read.
            if (v == std::numeric_limits<qint64>::min()) {
                fail(QStringLiteral("an integer beyond 64 bits"));
            }
            v = -v;
        }
        return v;
    }
    // Two's complement, least significant byte first, of any length.
    qint64 long_bytes(const Line& l) {
        const auto* b = reinterpret_cast<const unsigned char*>(l.data());
        const qint64 n = l.size();
        // An empty byte string is 0.
        if (n == 0) {
            return 0;
        }
        const bool negative = (b[n - 1] & 0x80) != 0;
        // Bytes past the eighth must only repeat the sign, and the eighth must agree with it.
        for (qint64 i = 8; i < n; ++i) {
            if (b[i] != (negative ? 0xff : 0x00)) {
                fail(QStringLiteral("an integer beyond 64 bits"));
            }
        }
        if (n > 8 && ((b[7] & 0x80) != 0) != negative) {
            fail(QStringLiteral("an integer beyond 64 bits"));
        }
        // Starting from all ones for a negative number sign-extends short forms: the single byte
        // 0xff gives -1, and 0x00 0x80 gives -32768.
        quint64 v = negative ? ~quint64(0) : 0;
        for (qint64 i = std::min<qint64>(n, 8) - 1; i >= 0; --i) {
            v = (v << 8) | b[i];
        }
        return qint64(v);
    }
    double float_text(const Line& l) {
        bool ok = false;
        const double v = l.bytes().toDouble(&ok);
        if (!ok) {
            const QByteArray t = l.bytes().toLower();
            if (t == "inf" || t == "+inf" || t == "infinity") {
                return std::numeric_limits<double>::infinity();
            }
            if (t == "-inf" || t == "-infinity") {
                return -std::numeric_limits<double>::infinity();
            }
            if (t == "nan" || t == "+nan" || t == "-nan") {
                return std::numeric_limits<double>::quiet_NaN();
            }
            fail(QStringLiteral("a malformed float"));
        }
        return v;
    }

    // ---- texts of protocol 0 ----

    // A quoted byte string with backslash escapes, the form of Python 2's repr.
    QByteArray quoted_string(const Line& l) {
        const char* s = l.data();
        const qint64 n = l.size();
        // The line must begin and end with the same quote character, and the quotes are not kept.
        if (n < 2 || (s[0] != '\'' && s[0] != '"') || s[n - 1] != s[0]) {
            fail(QStringLiteral("a text argument that is not quoted"));
        }
        QByteArray out;
        for (qint64 i = 1; i < n - 1; ++i) {
            const char c = s[i];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i >= n - 1) {
                fail(QStringLiteral("a text that ends in a backslash"));
            }
            const char e = s[i];
            switch (e) {
            // A backslash before a newline joins lines and writes nothing.
            case '\n':
                break;
            case '\\':
            case '\'':
            case '"':
                out += e;
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case 'x': {
                // Exactly two hex digits must follow \x, and both must lie inside the quotes.
                const int hi = i + 1 < n - 1 ? hex_digit(s[i + 1]) : -1;
                const int lo = i + 2 < n - 1 ? hex_digit(s[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    fail(QStringLiteral("a malformed \\x escape"));
                }
                out += char(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                // Takes one to three octal digits. \777 reaches 511, so only its low byte is
                // written.
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && i + 1 < n - 1 && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k) {
                        v = v * 8 + (s[++i] - '0');
                    }
                    out += char(v & 0xff);
                } else {
                    // Unknown escapes stay as they are.
                    out += '\\';
                    out += e;
                }
            }
        }
        return out;
    }
    // Latin-1 bytes in which \uXXXX and \UXXXXXXXX stand for other characters, where the backslash is not
    // itself escaped by an odd run of backslashes before it.
    QString raw_unicode_escape(const Line& l) {
        const char* s = l.data();
        const qint64 n = l.size();
        QString out;
        out.reserve(int(n));
        qint64 i = 0;
        while (i < n) {
            if (s[i] != '\\') {
                out += QChar(ushort(static_cast<unsigned char>(s[i++])));
                continue;
            }
            qint64 run = 0;
            while (i < n && s[i] == '\\') {
                ++run;
                ++i;
            }
            // A run of backslashes starts an escape only when its length is odd, and the last
            // backslash is then taken by the escape. Three backslashes before u0041 give two
            // backslashes and U+0041; two backslashes leave both of them and the letters u0041 as
            // they are.
            const bool escape = (run % 2) == 1 && i < n && (s[i] == 'u' || s[i] == 'U');
            out += QString(int(escape ? run - 1 : run), QLatin1Char('\\'));
            if (!escape) {
                continue;
            }
            const int digits = s[i] == 'u' ? 4 : 8;
            ++i;
            if (n - i < digits) {
                fail(QStringLiteral("a truncated \\u escape"));
            }
            quint32 cp = 0;
            for (int k = 0; k < digits; ++k) {
                const int d = hex_digit(s[i + k]);
                if (d < 0) {
                    fail(QStringLiteral("a malformed \\u escape"));
                }
                cp = cp * 16 + quint32(d);
            }
            i += digits;
            // Code points past U+10FFFF and surrogate values are refused.
            if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
                fail(QStringLiteral("a \\u escape that is no character"));
            }
            const uint code = cp;
            out.append(QString::fromUcs4(&code, 1));
        }
        return out;
    }

    // ---- names and objects ----

    void global(const QString& module, const QString& name) {
        // Only the last dotted part of the module is compared with a class's unit, so "a.b.shapes"
        // and "shapes" both match the unit "shapes". The first class with that name and unit wins,
        // and its list index becomes the node's number.
        const QString unit = module.section(QLatin1Char('.'), -1);
        for (std::size_t i = 0; i < classes_.size(); ++i) {
            if (classes_[i].name == name && classes_[i].unit == unit) {
                push(node(Kind::Class, qint64(i)));
                return;
            }
        }
        // Outside the allowed classes, only three standard names are known. They are pushed with
        // their negative StandardName numbers, and any other name stops the reading.
        int standard = 0;
        if (module == QLatin1String("re") && name == QLatin1String("_compile")) {
            standard = RE_COMPILE;
        } else if ((module == QLatin1String("copyreg") || module == QLatin1String("copy_reg")) &&
                   name == QLatin1String("_reconstructor")) {
            standard = RECONSTRUCTOR;
        } else if ((module == QLatin1String("builtins") || module == QLatin1String("__builtin__")) &&
                   name == QLatin1String("object")) {
            standard = BUILTIN_OBJECT;
        } else {
            fail(format(QStringLiteral("a reference to {}.{}, which is not a class of the configuration"),
                        module, name));
        }
        push(node(Kind::Class, standard));
    }
    // The class of a new object: one of the allowed classes.
    int model_class(Id id) {
        // Standard names carry negative numbers, so none of them can become the class of an
        // object.
        if (kind(id) != Kind::Class || at(id).number < 0) {
            fail(QStringLiteral("an object of something that is not a class of the configuration"));
        }
        return int(at(id).number);
    }
    void no_arguments(Id args) {
        // The arguments must be a tuple with no members.
        if (kind(args) != Kind::Tuple || !at(args).items.empty()) {
            fail(QStringLiteral("a new object with arguments"));
        }
    }
    // An Object node whose number is the class index; its fields come later from BUILD.
    Id object(Id klass) { return node(Kind::Object, model_class(klass)); }

    // Accepts two calls only. re._compile with a text and an integer becomes a pattern text.
    // copyreg._reconstructor with an allowed class, builtins.object and None becomes an empty
    // object of that class.
    void reduce() {
        const Id args = pop();
        const Id callable = pop();
        if (kind(callable) != Kind::Class || kind(args) != Kind::Tuple) {
            fail(QStringLiteral("a call of something that is not a known constructor"));
        }
        // The argument ids are copied because pattern() and object() add nodes, which may move the
        // vector a reference would point into.
        const std::vector<Id> a = at(args).items;
        const qint64 which = at(callable).number;
        if (which == RE_COMPILE && a.size() == 2 && kind(a[0]) == Kind::Text && kind(a[1]) == Kind::Int) {
            push(pattern(tree_.text(a[0]), at(a[1]).number));
            return;
        }
        if (which == RECONSTRUCTOR && a.size() == 3 && kind(a[1]) == Kind::Class &&
            at(a[1]).number == BUILTIN_OBJECT && kind(a[2]) == Kind::NoneValue) {
            push(object(a[0]));
            return;
        }
        fail(QStringLiteral("a call of something that is not a known constructor"));
    }
    // A compiled pattern becomes its text, with the flags that change a match written inline.
    Id pattern(const QString& pattern, qint64 flags) {
        // Template, locale and debug flags, negative values and unknown bits are refused, while
        // unicode and ASCII pass and add nothing inline. Flags 2 | 8 put "(?im)" before the
        // pattern, and flags 0 leave the pattern as it is.
        if ((flags & (RE_TEMPLATE | RE_LOCALE | RE_DEBUG)) != 0 || flags < 0 ||
            (flags & ~(RE_TEMPLATE | RE_IGNORECASE | RE_LOCALE | RE_MULTILINE | RE_DOTALL | RE_UNICODE |
                       RE_VERBOSE | RE_DEBUG | RE_ASCII)) != 0) {
            fail(format(QStringLiteral("a pattern with flags {} that have no inline form"), flags));
        }
        QString inline_flags;
        if (flags & RE_IGNORECASE) {
            inline_flags += QLatin1Char('i');
        }
        if (flags & RE_MULTILINE) {
            inline_flags += QLatin1Char('m');
        }
        if (flags & RE_DOTALL) {
            inline_flags += QLatin1Char('s');
        }
        if (flags & RE_VERBOSE) {
            inline_flags += QLatin1Char('x');
        }
        return text(inline_flags.isEmpty()
                        ? pattern
                        : QStringLiteral("(?") + inline_flags + QLatin1Char(')') + pattern);
    }
    // BUILD: the state is a dict of fields, or a pair of such dicts (the second for slots) of which the
    // first may be None.
    void build() {
        // The object stays on the stack and its state is popped. The fields are appended to the
        // object's items as name, value, name, value, after any fields an earlier BUILD gave it.
        const Id state = pop();
        const Id target = top();
        if (kind(target) != Kind::Object) {
            fail(QStringLiteral("state given to something that is not an object of the configuration"));
        }
        std::vector<Id> dicts;
        if (kind(state) == Kind::Dict) {
            dicts.push_back(state);
        } else if (kind(state) == Kind::Tuple && at(state).items.size() == 2) {
            for (const Id part : std::vector<Id>(at(state).items)) {
                if (kind(part) == Kind::Dict) {
                    dicts.push_back(part);
                } else if (kind(part) != Kind::NoneValue) {
                    fail(QStringLiteral("object state that is not a dict of fields"));
                }
            }
        } else {
            fail(QStringLiteral("object state that is not a dict of fields"));
        }
        for (const Id dict : dicts) {
            const std::vector<Id> items = at(dict).items;
            // A dict always holds an even number of items, because set_items checks it; here they
            // are read as key and value. Names must be texts, while values may be anything.
            for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
                if (kind(items[i]) != Kind::Text) {
                    fail(QStringLiteral("an object field whose name is not a text"));
                }
                add(target, items[i]);
                add(target, items[i + 1]);
            }
        }
    }

    // Members go to the end in the given order. APPEND and APPENDS both come here with the list
    // left on the stack.
    void append_to(Id list, const std::vector<Id>& values) {
        if (kind(list) != Kind::List) {
            fail(QStringLiteral("items appended to something that is not a list"));
        }
        for (const Id v : values) {
            add(list, v);
        }
    }
    // Pairs are appended as key then value with no lookup, so a repeated key stays in the dict as
    // two pairs.
    void set_items(Id dict, const std::vector<Id>& pairs) {
        if (kind(dict) != Kind::Dict) {
            fail(QStringLiteral("items set in something that is not a dict"));
        }
        if (pairs.size() % 2 != 0) {
            fail(QStringLiteral("a key without a value"));
        }
        for (const Id v : pairs) {
            add(dict, v);
        }
    }
    // The marked values of DICT become a new dict, taken two by two as key and value.
    Id dict(const std::vector<Id>& pairs) {
        const Id d = node(Kind::Dict);
        set_items(d, pairs);
        return d;
    }

    // Reads the operands of one instruction and applies it. PROTO and FRAME add nothing to the
    // tree and only check their operand.
    void step(unsigned char op) {
        switch (op) {
        case PROTO: {
            const quint64 v = little_endian(1);
            // Protocol numbers 0 to 5 pass, and the number is not kept.
            if (v > quint64(HIGHEST_PROTOCOL)) {
                fail(format(QStringLiteral("protocol {}, newer than {}"), v, HIGHEST_PROTOCOL));
            }
            break;
        }
        case FRAME:
            // The frame length is checked against the bytes left, but the cursor does not skip the
            // frame, so its contents run as ordinary instructions. The min keeps a huge 64-bit
            // length from overflowing the signed count.
            need(qint64(std::min<quint64>(little_endian(8), quint64(end_ - begin_) + 1)));
            break;
        case MARK:
            mark();
            break;
        case POP:
            // POP with no value above the innermost mark removes that mark instead.
            if (stack_.size() > frame()) {
                pop();
            } else {
                pop_mark();
            }
            break;
        case POP_MARK:
            pop_mark();
            break;
        case DUP:
            push(top());
            break;

        case NONE:
            push(node(Kind::NoneValue));
            break;
        case NEWTRUE:
            push(node(Kind::Bool, 1));
            break;
        case NEWFALSE:
            push(node(Kind::Bool, 0));
            break;
        case INT: {
            const Line l = line();
            // Protocol 0 writes booleans as these two integers.
            if (l == "00" || l == "01") {
                push(node(Kind::Bool, l == "01" ? 1 : 0));
            } else {
                push(node(Kind::Int, decimal(l, false)));
            }
            break;
        }
        case LONG:
            push(node(Kind::Int, decimal(line(), true)));
            break;
        case BININT:
            // The four bytes are read as a signed value, so 0xff 0xff 0xff 0xff gives -1.
            push(node(Kind::Int, qint64(qint32(quint32(little_endian(4))))));
            break;
        case BININT1:
            // BININT1 and BININT2 are unsigned, so their values run from 0 to 255 and from 0 to
            // 65535.
            push(node(Kind::Int, qint64(little_endian(1))));
            break;
        case BININT2:
            push(node(Kind::Int, qint64(little_endian(2))));
            break;
        case LONG1:
            // LONG1 and LONG4 give a byte count, followed by that many two's complement bytes.
            push(node(Kind::Int, long_bytes(take(length(1)))));
            break;
        case LONG4:
            push(node(Kind::Int, long_bytes(take(length(4)))));
            break;
        case FLOAT:
            push(real(float_text(line())));
            break;
        case BINFLOAT: {
            const quint64 bits = little_endian(8);
            // Stored most significant byte first.
            quint64 be = 0;
            // little_endian() put the first stream byte lowest. This loop reverses the eight bytes
            // so the first one is most significant, and the bits are then copied into a double
            // unchanged.
            for (int i = 0; i < 8; ++i) {
                be = (be << 8) | ((bits >> (8 * i)) & 0xff);
            }
            double v;
            std::memcpy(&v, &be, sizeof v);
            push(real(v));
            break;
        }

        case STRING: {
            // The quotes and escapes of STRING are undone first, and the resulting bytes must
            // still be valid UTF-8.
            const QByteArray b = quoted_string(line());
            push(utf8_text(Line(b.constData(), b.size())));
            break;
        }
        case BINSTRING:
            push(utf8_text(take(length(4))));
            break;
        case SHORT_BINSTRING:
            push(utf8_text(take(length(1))));
            break;
        case UNICODE:
            // The text of UNICODE is raw-unicode-escape rather than UTF-8.
            push(text(raw_unicode_escape(line())));
            break;
        case BINUNICODE:
            push(utf8_text(take(length(4))));
            break;
        case SHORT_BINUNICODE:
            push(utf8_text(take(length(1))));
            break;
        case BINUNICODE8:
            push(utf8_text(take(length(8))));
            break;
        case BINBYTES:
            push(bytes(take(length(4))));
            break;
        case SHORT_BINBYTES:
            push(bytes(take(length(1))));
            break;
        case BINBYTES8:
        // A bytearray reads the same as bytes; the tree has no separate kind for it.
        case BYTEARRAY8:
            push(bytes(take(length(8))));
            break;

        case EMPTY_LIST:
            push(node(Kind::List));
            break;
        case LIST:
            push(container(Kind::List, pop_mark()));
            break;
        case APPEND: {
            const Id v = pop();
            append_to(top(), {v});
            break;
        }
        case APPENDS: {
            const std::vector<Id> values = pop_mark();
            append_to(top(), values);
            break;
        }
        case EMPTY_TUPLE:
            push(node(Kind::Tuple));
            break;
        case TUPLE:
            push(container(Kind::Tuple, pop_mark()));
            break;
        case TUPLE1:
        case TUPLE2:
        case TUPLE3: {
            // TUPLE1 to TUPLE3 take one to three values. They are popped into the vector from its
            // end, so the tuple keeps their stack order.
            std::vector<Id> values(std::size_t(op - TUPLE1 + 1));
            for (auto it = values.rbegin(); it != values.rend(); ++it) {
                *it = pop();
            }
            push(container(Kind::Tuple, values));
            break;
        }
        case EMPTY_DICT:
            push(node(Kind::Dict));
            break;
        case DICT:
            push(dict(pop_mark()));
            break;
        case SETITEM: {
            const Id value = pop();
            const Id key = pop();
            set_items(top(), {key, value});
            break;
        }
        case SETITEMS: {
            const std::vector<Id> pairs = pop_mark();
            set_items(top(), pairs);
            break;
        }
        case EMPTY_SET:
            push(node(Kind::Set));
            break;
        case ADDITEMS: {
            // Members are added in order, without any check for repeats.
            const std::vector<Id> values = pop_mark();
            const Id set = top();
            if (kind(set) != Kind::Set) {
                fail(QStringLiteral("items added to something that is not a set"));
            }
            for (const Id v : values) {
                add(set, v);
            }
            break;
        }
        case FROZENSET:
            push(container(Kind::FrozenSet, pop_mark()));
            break;

        case PUT:
            put(decimal_index(line()));
            break;
        case BINPUT:
            put(little_endian(1));
            break;
        case LONG_BINPUT:
            put(little_endian(4));
            break;
        case MEMOIZE:
            // MEMOIZE uses the number of memo entries so far as its index.
            put(quint64(memo_.size()));
            break;
        case GET:
            get(decimal_index(line()));
            break;
        case BINGET:
            get(little_endian(1));
            break;
        case LONG_BINGET:
            get(little_endian(4));
            break;

        case GLOBAL: {
            // GLOBAL gives the module and the class name as two lines of text.
            const Line module = line();
            const Line name = line();
            QString m, n;
            if (!decode_utf8(module.data(), module.size(), m) || !decode_utf8(name.data(), name.size(), n)) {
                fail(QStringLiteral("a name that is not valid UTF-8"));
            }
            global(m, n);
            break;
        }
        case STACK_GLOBAL: {
            // The name is on top and the module lies beneath it.
            const Id name = pop();
            const Id module = pop();
            if (kind(name) != Kind::Text || kind(module) != Kind::Text) {
                fail(QStringLiteral("a class reference by something other than texts"));
            }
            global(tree_.text(module), tree_.text(name));
            break;
        }
        case REDUCE:
            reduce();
            break;
        case BUILD:
            build();
            break;
        case NEWOBJ: {
            // NEWOBJ takes the class and an empty argument tuple.
            const Id args = pop();
            const Id klass = pop();
            no_arguments(args);
            push(object(klass));
            break;
        }
        case NEWOBJ_EX: {
            const Id kwargs = pop();
            const Id args = pop();
            const Id klass = pop();
            no_arguments(args);
            if (kind(kwargs) != Kind::Dict || !at(kwargs).items.empty()) {
                fail(QStringLiteral("a new object with arguments"));
            }
            push(object(klass));
            break;
        }
        case INST: {
            const Line module = line();
            const Line name = line();
            QString m, n;
            if (!decode_utf8(module.data(), module.size(), m) || !decode_utf8(name.data(), name.size(), n)) {
                fail(QStringLiteral("a name that is not valid UTF-8"));
            }
            // The marked values of INST are its constructor arguments, so the mark must be empty.
            // The class global() pushes is taken straight back to make the object.
            if (!pop_mark().empty()) {
                fail(QStringLiteral("a new object with arguments"));
            }
            global(m, n);
            push(object(pop()));
            break;
        }
        case OBJ: {
            // The marked values of OBJ are the class followed by its arguments, so exactly one
            // value must be there.
            const std::vector<Id> values = pop_mark();
            if (values.size() != 1) {
                fail(values.empty() ? QStringLiteral("a new object without a class")
                                    : QStringLiteral("a new object with arguments"));
            }
            push(object(values.front()));
            break;
        }

        // Each of these stops the reading with its own reason. fail() never returns, so no case
        // falls through into the next.
        case PERSID:
        case BINPERSID:
            fail(QStringLiteral("a persistent id, which names an object outside the stream"));
        case EXT1:
        case EXT2:
        case EXT4:
            fail(QStringLiteral("an extension code, which names an object outside the stream"));
        case NEXT_BUFFER:
        case READONLY_BUFFER:
            fail(QStringLiteral("an out-of-band buffer, which lies outside the stream"));
        default:
            fail(QStringLiteral("an unknown opcode"));
        }
    }

    // Start, cursor and end of the borrowed stream bytes; the offsets in errors are measured from
    // begin_.
    const char* begin_;
    const char* p_;
    const char* end_;
    const std::vector<PickleClass>& classes_;
    // Offset and opcode of the instruction being read, kept for fail(); -1 means no instruction.
    qint64 offset_ = 0;
    int opcode_ = -1;
    PickleTree tree_;
    // Nesting height of each node, indexed by node Id alongside tree_.nodes_.
    std::vector<int> depth_;
    std::vector<Id> stack_;
    // Stack size at each open MARK, with the innermost last.
    std::vector<std::size_t> marks_;
    // Memo index to node id, filled by the PUT forms and MEMOIZE and read by the GET forms.
    QHash<quint32, Id> memo_;
    // Nodes made plus memberships added, checked against PICKLE_MAX_OBJECTS by count().
    qint64 objects_ = 0;
};

// The machine lives only for this call, so `bytes` and `classes` need only stay valid until it
// returns. Any refusal leaves as a PickleError.
PickleTree read_pickle(const QByteArray& bytes, const std::vector<PickleClass>& classes) {
    return PickleMachine(bytes, classes).run();
}

} // namespace mirelo
