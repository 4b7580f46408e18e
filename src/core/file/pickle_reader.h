// A restricted reader of the object streams that earlier versions of the program saved configurations in
// (Python's "pickle", protocols 0 to 5). It interprets the opcodes itself and builds a small value tree of
// plain values and of empty objects of the classes it is given, filled field by field; it never calls,
// imports or constructs anything else a stream names. The saved-configuration codec maps the tree onto the
// model.
#pragma once

#include "app/errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace mirelo {

// A stream that is broken or asks for anything beyond plain values and the allowed classes. The offset
// and the opcode are those of the instruction that was refused.
class PickleError : public MireloError {
public:
    PickleError(qint64 offset, int opcode, const QString& why);
    const char* type_name() const override { return "PickleError"; }
    qint64 offset() const { return offset_; }
    // The opcode byte, or -1 when the stream ended before one.
    int opcode() const { return opcode_; }
    const QString& why() const { return why_; }

private:
    qint64 offset_;
    int opcode_;
    QString why_;
};

// Limits that keep a hostile stream from taking time or memory out of proportion to its size. Every value
// made and every entry put into a list, tuple, dict, set or object counts as one object; together with the
// stack they are held to PICKLE_MAX_OBJECTS, so a stream of the largest size the file store accepts needs
// at most a few times its size in memory.
inline constexpr int PICKLE_MAX_DEPTH = 64;            // open marks, and lists or objects inside each other
inline constexpr qint64 PICKLE_MAX_OBJECTS = 1000000;  // values and container entries, and stack entries
inline constexpr qint64 PICKLE_MAX_MEMO = 1000000;     // memo entries
inline constexpr qint64 PICKLE_MAX_TEXT = 1024 * 1024; // bytes of one text, byte string or text line

// A class the reader may create objects of: `unit` must equal the last component of the module name the
// stream gives ("configuration.module_data" has the unit "module_data").
struct PickleClass {
    QString unit;
    QString name;
};

// The values of one stream. Every value is a node named by its index; containers refer to their members
// by index, so a value the stream shares (a memo reference) is one node reached from several places.
class PickleTree {
public:
    enum class Kind : std::uint8_t {
        NoneValue,
        Bool,
        Int, // fits 64 bits; a larger one is refused by the reader
        Float,
        Text,
        Bytes,
        List,
        Tuple,
        Dict, // items: key, value, key, value, ... in the order the stream set them
        Set,
        FrozenSet,
        Object, // items: field name (a Text node), value, ...; klass(): index into the allowed classes
        Class,  // a class reference still on its own; never a valid value
    };
    using Id = std::int32_t;

    Id root() const { return root_; }
    std::size_t size() const { return nodes_.size(); }

    Kind kind(Id id) const { return nodes_[std::size_t(id)].kind; }
    bool boolean(Id id) const { return nodes_[std::size_t(id)].number != 0; }
    qint64 integer(Id id) const { return nodes_[std::size_t(id)].number; }
    double real(Id id) const { return nodes_[std::size_t(id)].real; }
    const QString& text(Id id) const { return texts_[std::size_t(nodes_[std::size_t(id)].number)]; }
    const QByteArray& bytes(Id id) const { return bytes_[std::size_t(nodes_[std::size_t(id)].number)]; }
    const std::vector<Id>& items(Id id) const { return nodes_[std::size_t(id)].items; }
    // The allowed class of an object or class reference.
    int klass(Id id) const { return int(nodes_[std::size_t(id)].number); }

private:
    friend class PickleMachine;

    struct Node {
        Kind kind = Kind::NoneValue;
        union {
            qint64 number = 0; // Bool, Int, Object, Class; index into texts_ or bytes_
            double real;
        };
        std::vector<Id> items;
    };

    std::vector<Node> nodes_;
    std::vector<QString> texts_;
    std::vector<QByteArray> bytes_;
    Id root_ = -1;
};

// Reads one whole stream (nothing may follow its end). Objects may be made of `classes` only; the other
// names a stream may use are the standard library's own forms of an empty object (copyreg's
// _reconstructor of a listed class on object, without state) and of a compiled regular expression
// (re._compile of a pattern text and flags), which becomes its pattern text. Throws PickleError.
PickleTree read_pickle(const QByteArray& bytes, const std::vector<PickleClass>& classes);

} // namespace mirelo
