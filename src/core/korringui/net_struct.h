// Fixed-size packet records of the gateway protocol: a record is a run of fixed-width fields laid out
// without padding, whose multi-byte numbers are big-endian (NetStructBig) or little-endian
// (NetStructLittle). Records are filled from untrusted bytes; nothing here reads outside the record.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <cstddef>

namespace mirelo::korringui {

// Where a field stands in its record.
struct NetField {
    int offset;
    int width;
};

enum class ByteOrder { Big, Little };

template <std::size_t Size, ByteOrder Order> class NetStruct {
public:
    static constexpr int SIZE = int(Size);

    // Zero-filled.
    NetStruct() = default;
    // The first bytes of `buffer` up to the record's size; what the buffer lacks stays zero.
    explicit NetStruct(const QByteArray& buffer) {
        const int count = qMin(SIZE, int(buffer.size()));
        for (int i = 0; i < count; ++i) {
            bytes_[std::size_t(i)] = quint8(buffer.at(i));
        }
    }

    // The record as sent or received, fields in order.
    QByteArray to_bytes() const { return QByteArray(reinterpret_cast<const char*>(bytes_.data()), SIZE); }

    quint8 byte_at(int offset) const { return bytes_.at(std::size_t(offset)); }
    void set_byte(int offset, quint8 value) { bytes_.at(std::size_t(offset)) = value; }

    // The raw bytes of a field, first byte first.
    QByteArray field_bytes(NetField field) const {
        Q_ASSERT(field.offset >= 0 && field.width >= 0 && field.offset + field.width <= SIZE);
        return to_bytes().mid(field.offset, field.width);
    }
    // Copies `value` into the field, zero-filled; a longer value is cut at the field's width.
    void set_field_bytes(NetField field, const QByteArray& value) {
        Q_ASSERT(field.offset >= 0 && field.width >= 0 && field.offset + field.width <= SIZE);
        for (int i = 0; i < field.width; ++i) {
            set_byte(field.offset + i, i < value.size() ? quint8(value.at(i)) : quint8(0));
        }
    }

    // A number field of one to four bytes in the record's byte order.
    quint32 number(NetField field) const {
        Q_ASSERT(field.width >= 1 && field.width <= 4 && field.offset + field.width <= SIZE);
        quint32 value = 0;
        for (int i = 0; i < field.width; ++i) {
            const int index = Order == ByteOrder::Big ? i : field.width - 1 - i;
            value = (value << 8) | byte_at(field.offset + index);
        }
        return value;
    }
    void set_number(NetField field, quint32 value) {
        Q_ASSERT(field.width >= 1 && field.width <= 4 && field.offset + field.width <= SIZE);
        for (int i = field.width - 1; i >= 0; --i) {
            const int index = Order == ByteOrder::Big ? i : field.width - 1 - i;
            set_byte(field.offset + index, quint8(value & 0xffu));
            value >>= 8;
        }
    }

private:
    std::array<quint8, Size> bytes_{};
};

// The base of records whose numbers are big-endian (the requests and the discover response).
template <std::size_t Size> class NetStructBig : public NetStruct<Size, ByteOrder::Big> {
public:
    using NetStruct<Size, ByteOrder::Big>::NetStruct;
};

// The base of records whose numbers are little-endian (the read-configuration reply).
template <std::size_t Size> class NetStructLittle : public NetStruct<Size, ByteOrder::Little> {
public:
    using NetStruct<Size, ByteOrder::Little>::NetStruct;
};

} // namespace mirelo::korringui
