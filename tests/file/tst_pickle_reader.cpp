// The restricted reader of object streams: what each opcode builds, the standard library forms it
// accepts, and every way a stream is refused (with the opcode and offset), including its limits.
#include "file/pickle_reader.h"

#include <QtTest>

using namespace mirelo;
using Kind = PickleTree::Kind;

namespace {

// Builds the array from an explicit length so that NUL bytes inside a stream are kept;
// constructing from the bare pointer would stop at the first NUL.
QByteArray bytes(const char* data, std::size_t size) {
    return QByteArray(data, int(size));
}

// A literal with embedded NULs, without its terminating one.
#define STREAM(literal) bytes(literal, sizeof(literal) - 1)

// The class list passed to every read_pickle call, built once on first use. An object's klass is
// an index into this vector, and render looks up the name by it, so order matters: 0 is Group and
// 1 is Module. The rows expect dotted module paths that end in these names to match, such as
// configuration.module_data or x.y.module, while a different unit such as evil.Group is refused.
const std::vector<PickleClass>& classes() {
    static const std::vector<PickleClass> list = {{QStringLiteral("module_data"), QStringLiteral("Group")},
                                                  {QStringLiteral("module"), QStringLiteral("Module")}};
    return list;
}

// A readable form of a value: Python's notation, objects as Class(field=value, ...).
QString render(const PickleTree& tree, PickleTree::Id id) {
    // Renders a run of child ids. With step 1 each id stands alone. With step 2 the ids are read
    // as alternating key and value, ids[i] then ids[i + 1] joined by sep, so dict and object items
    // come in pairs; for example keys 1 and 3 with values 2 and 4 and sep ": " give "1: 2, 3: 4".
    const auto join = [&](const std::vector<PickleTree::Id>& ids, const QString& sep, int step) {
        QStringList parts;
        for (std::size_t i = 0; i < ids.size(); i += std::size_t(step)) {
            parts << (step == 1 ? render(tree, ids[i])
                                : QString(render(tree, ids[i]) + sep + render(tree, ids[i + 1])));
        }
        return parts.join(QStringLiteral(", "));
    };
    // Each case returns, so the fallback after the switch is reached only for a kind outside these
    // cases.
    switch (tree.kind(id)) {
    case Kind::NoneValue:
        return QStringLiteral("None");
    case Kind::Bool:
        return tree.boolean(id) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Int:
        return QString::number(tree.integer(id));
    case Kind::Float:
        // QString::number defaults to the g format with six significant digits, so -0.25 and 1.5
        // render exactly as the rows expect; a value needing more digits would be rounded in the
        // text.
        return QString::number(tree.real(id));
    case Kind::Text:
        // No escaping is done, so a quote inside the text shows as it is; the double-quoted row
        // expects 'it's'.
        return QLatin1Char('\'') + tree.text(id) + QLatin1Char('\'');
    case Kind::Bytes:
        // Bytes show as lowercase hex of their contents, for example the two bytes 0x00 and 0xff
        // render as b'00ff'.
        return QStringLiteral("b'") + QString::fromLatin1(tree.bytes(id).toHex()) + QLatin1Char('\'');
    case Kind::List:
        return QLatin1Char('[') + join(tree.items(id), QString(), 1) + QLatin1Char(']');
    case Kind::Tuple:
        return QLatin1Char('(') + join(tree.items(id), QString(), 1) + QLatin1Char(')');
    // Sets render as set(...) with comma-joined items rather than in Python's brace form; the
    // expected texts in the rows depend on this spelling.
    case Kind::Set:
        return QStringLiteral("set(") + join(tree.items(id), QString(), 1) + QLatin1Char(')');
    case Kind::FrozenSet:
        return QStringLiteral("frozenset(") + join(tree.items(id), QString(), 1) + QLatin1Char(')');
    case Kind::Dict:
        return QLatin1Char('{') + join(tree.items(id), QStringLiteral(": "), 2) + QLatin1Char('}');
    case Kind::Object:
        // Fields render as name=value pairs, and remove then strips every single quote from the
        // joined text, so a text field g shows as name=g; quotes inside text values are stripped
        // as well.
        return classes()[std::size_t(tree.klass(id))].name + QLatin1Char('(') +
               join(tree.items(id), QStringLiteral("="), 2).remove(QLatin1Char('\'')) + QLatin1Char(')');
    // No expected value in the rows contains this placeholder, so no accepted row may leave a bare
    // class as its result.
    case Kind::Class:
        return QStringLiteral("<class>");
    }
    // Keeps every path of the function returning a value.
    return QStringLiteral("?");
}

// piece is read as a C string up to its first NUL, so the pieces used for the limit rows contain
// none.
QByteArray repeated(const char* piece, int times) {
    return QByteArray(piece).repeated(times);
}

} // namespace

// Each data-driven slot is paired with its _data slot, which supplies the rows; the moc include at
// the end of the file is needed because this Q_OBJECT class is declared in a .cpp.
class TestPickleReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void values_data();
    void values();
    void shared_values_are_one_node();
    void refused_data();
    void refused();
};

// Each row is a raw stream and the text render should give for the root of the tree read_pickle
// builds from it.
void TestPickleReader::values_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("value");

    QTest::newRow("None, protocol 0") << STREAM("N.") << "None";
    QTest::newRow("booleans as integers, protocol 0") << STREAM("(I01\nI00\ntp0\n.") << "(True, False)";
    QTest::newRow("booleans, protocol 2") << STREAM("\x80\x02\x88\x89\x86.") << "(True, False)";
    // Text integers take a leading sign, and the L form takes its trailing L; the most negative
    // 64-bit value still fits.
    QTest::newRow("integers as text")
        << STREAM("(I-42\nI+7\nL-9223372036854775808L\nL12\nt.") << "(-42, 7, -9223372036854775808, 12)";
    QTest::newRow("binary integers")
        << STREAM(
               "\x80\x02(K\xffM\xff\xffJ\xff\xff\xff\xff\x8a\x00\x8a\x02\x00\x80\x8b\x01\x00\x00\x00\x7ft.")
        << "(255, 65535, -1, 0, -32768, 127)";
    // Python writes these two with eight bytes; longer forms that only repeat the sign fit too.
    QTest::newRow("64-bit extremes, made by Python")
        << STREAM(
               "\x80\x02(\x8a\x08\xff\xff\xff\xff\xff\xff\xff\x7f\x8a\x08\x00\x00\x00\x00\x00\x00\x00\x80t.")
        << "(9223372036854775807, -9223372036854775808)";
    // A form longer than eight bytes is accepted as long as its value still fits in 64 bits; this
    // one reads as -2.
    QTest::newRow("long sign-extended")
        << STREAM("\x80\x02\x8a\x0a\xfe\xff\xff\xff\xff\xff\xff\xff\xff\xff.") << "-2";
    QTest::newRow("floats") << STREAM("(F-0.25\nG?\xf8\x00\x00\x00\x00\x00\x00t.") << "(-0.25, 1.5)";
    // The expected value is built from UTF-8 so that the comparison is on characters, including
    // one outside the basic plane, rather than on the stream's own byte encoding.
    QTest::newRow("text of protocol 0, made by Python")
        << STREAM("V\xe4\\u005cx\\u000d\\u000a\\U0001F600\np0\n.")
        << QString::fromUtf8("'\xc3\xa4\\x\r\n\xf0\x9f\x98\x80'");
    // An escaped backslash before u is a backslash and the letter u.
    QTest::newRow("raw escape after a backslash") << STREAM("V\\\\u0041\n.") << "'\\\\u0041'";
    // Known escapes are resolved, including hex and octal ones, while an unknown escape such as \q
    // stays as a backslash followed by the letter.
    QTest::newRow("quoted string of protocol 0") << STREAM("S'a\\n\\x41\\'b\\101\\q'\n.") << "'a\nA'bA\\q'";
    QTest::newRow("double-quoted string") << STREAM("S\"it's\"\n.") << "'it's'";
    QTest::newRow("binary strings of Python 2")
        << STREAM("\x80\x02(U\x02hiT\x03\x00\x00\x00K\xc3\xa4t.") << QString::fromUtf8("('hi', 'K\xc3\xa4')");
    QTest::newRow("UTF-8 texts")
        << STREAM("\x80\x04(X\x07\x00\x00\x00Kan\xc3\xa4le\x8c\x01x\x8d\x01\x00\x00\x00\x00\x00\x00\x00yt.")
        << QString::fromUtf8("('Kan\xc3\xa4le', 'x', 'y')");
    // Three byte-string forms, each expected as its hex rendering.
    QTest::newRow("byte strings") << STREAM("\x80\x04(C\x02\x00\xff"
                                            "B\x01\x00\x00\x00"
                                            "a\x96\x01\x00\x00\x00"
                                            "\x00\x00\x00\x00"
                                            "bt.")
                                  << "(b'00ff', b'61', b'62')";
    // The frame and memo instructions in a stream written by Python leave the built values
    // unchanged.
    QTest::newRow("containers, made by Python")
        << STREAM("\x80\x04\x95#\x00\x00\x00\x00\x00\x00\x00(]\x94(K\x01]\x94K\x02"
                  "ae}\x94\x8c\x01"
                  "a\x94K\x01s"
                  "\x8f\x94(K\x03\x90(K\x04\x91\x94t\x94.")
        << "([1, [2]], {'a': 1}, set(3), frozenset(4))";
    QTest::newRow("containers of protocol 0")
        << STREAM("((lp0\nI1\na(dp1\nVk\np2\nNsa(I2\nI3\nltp3\n.") << "([1, {'k': None}], [2, 3])";
    QTest::newRow("dict from a mark") << STREAM("(K\x01K\x02K\x03K\x04"
                                                "d.")
                                      << "{1: 2, 3: 4}";
    // After the pop only 1 remains, dup copies it, and the two-item tuple gives (1, 1).
    QTest::newRow("pop and dup") << STREAM("\x80\x02K\x01K\x02"
                                           "0"
                                           "2\x86.")
                                 << "(1, 1)";
    // Two pops remove 3 and 2, and the third pop removes the mark itself, which leaves 1 under the
    // pushed 4.
    QTest::newRow("pop to a mark") << STREAM("K\x01(K\x02K\x03"
                                             "0"
                                             "0"
                                             "0"
                                             "K\x04\x86.")
                                   << "(1, 4)";
    // Pop mark discards the mark and everything above it, so only the 1 pushed before it remains.
    QTest::newRow("pop mark") << STREAM("K\x01(K\x02K\x03"
                                        "1"
                                        ".")
                              << "1";
    // The value is stored under 17 by a text index, popped, and fetched back, so the result comes
    // from the memo alone.
    QTest::newRow("memo by text index") << STREAM("Vx\np17\n0g17\n.") << "'x'";
    // A four-byte memo index with every bit set still works as a key for put and get.
    QTest::newRow("memo by long index") << STREAM("\x80\x04Nr\xff\xff\xff\xff"
                                                  "0"
                                                  "j\xff\xff\xff\xff.")
                                        << "None";

    // The standard library's form of a compiled pattern: its text, flags that change a match inline.
    QTest::newRow("pattern, made by Python")
        << STREAM("\x80\x04\x95 \x00\x00\x00\x00\x00\x00\x00\x8c\x02re\x94\x8c\x08_compile\x94\x93\x94\x8c"
                  "\x04"
                  "a(b)\x94K \x86\x94R\x94.")
        << "'a(b)'";
    // Flags are turned into an inline prefix in front of the pattern text, here (?im).
    QTest::newRow("pattern with flags, made by Python") << STREAM("\x80\x02"
                                                                  "cre\n_compile\nq\x00X\x04\x00\x00\x00"
                                                                  "a(b)q\x01K*\x86q\x02Rq\x03.")
                                                        << "'(?im)a(b)'";
    // Every flag that has an inline letter is expected together, in the order i, m, s, x.
    QTest::newRow("pattern with every inline flag")
        << STREAM("cre\n_compile\n(Vx\nI378\ntR.") << "'(?imsx)x'";

    // Objects of the allowed classes, made empty and filled by BUILD.
    QTest::newRow("object of protocol 2")
        << STREAM("\x80\x02"
                  "cconfiguration.module_data\nGroup\n)\x81}(X\x04\x00\x00\x00nameX\x01\x00\x00\x00gub.")
        << "Group(name=g)";
    QTest::newRow("object of protocol 4 with keyword arguments")
        << STREAM("\x80\x04\x8c\x0ax.y.module\x94\x8c\x06Module\x94\x93)}\x92}\x8c\x01"
                  "a\x88sb.")
        << "Module(a=True)";
    // The protocol 0 form of a new instance, the reconstructor called with the class, the object
    // base and None, is accepted as a Group, and BUILD then fills its fields.
    QTest::newRow("object of protocol 0")
        << STREAM(
               "ccopy_reg\n_reconstructor\n(cmirelo.configuration.module_data\nGroup\nc__builtin__\nobject\n"
               "Ntp3\nRp4\n(dp5\nVname\np6\nVx\np7\nsb.")
        << "Group(name=x)";
    // The old-style instance form with no arguments after the mark is accepted.
    QTest::newRow("object of an old-style class")
        << STREAM("(imodule_data\nGroup\n(dVa\nI1\nsb.") << "Group(a=1)";
    // OBJ with only a class above its mark makes an empty object, and an empty state keeps it
    // empty.
    QTest::newRow("object by OBJ") << STREAM("\x80\x01(cmodule_data\nGroup\no}b.") << "Group()";
    // The state is a pair of None and a slots dict; the slot s is expected as a field of the
    // object.
    QTest::newRow("state with slots") << STREAM("\x80\x02"
                                                "cmodule_data\nGroup\n)\x81N}X\x01\x00\x00\x00sK\x05s\x86"
                                                "b.")
                                      << "Group(s=5)";
    // Each BUILD adds its fields to those already set, so both a and b appear.
    QTest::newRow("state built twice") << STREAM("\x80\x02"
                                                 "cmodule_data\nGroup\n)\x81}X\x01\x00\x00\x00"
                                                 "aK\x01sb}X\x01\x00\x00\x00"
                                                 "bK\x02sb.")
                                       << "Group(a=1, b=2)";
    // A frame header alone does not change the value read after it.
    QTest::newRow("frame of protocol 4")
        << STREAM("\x80\x04\x95\x02\x00\x00\x00\x00\x00\x00\x00N.") << "None";
}

// Every row must read without throwing and render to exactly the expected text.
void TestPickleReader::values() {
    QFETCH(QByteArray, stream);
    QFETCH(QString, value);
    const PickleTree tree = read_pickle(stream, classes());
    QCOMPARE(render(tree, tree.root()), value);
}

// The memo get must return the same node id rather than a copy; render alone would match a copy
// too, so the id comparison at the end is what proves the sharing.
void TestPickleReader::shared_values_are_one_node() {
    // (x, x) where x is a list referred to again through the memo: appending to it shows in both places.
    const PickleTree tree = read_pickle(STREAM("\x80\x02]q\x00h\x00K\x07"
                                               "a\x86."),
                                        classes());
    QCOMPARE(render(tree, tree.root()), QStringLiteral("([7], [7])"));
    const auto& items = tree.items(tree.root());
    QCOMPARE(items.size(), std::size_t(2));
    QCOMPARE(items[0], items[1]);
}

// Each row gives the refusal reason, the byte offset of the refused instruction's opcode, and that
// opcode, or -1 when the stream ran out with no opcode to blame.
void TestPickleReader::refused_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("why");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("opcode");

    // An empty stream has nothing to point at, so offset 0 with opcode -1.
    QTest::newRow("empty") << QByteArray() << "the stream ends before its stop instruction" << qint64(0)
                           << -1;
    // The offset is the end of the stream, one byte in.
    QTest::newRow("no stop") << STREAM("N") << "the stream ends before its stop instruction" << qint64(1)
                             << -1;
    QTest::newRow("unknown opcode") << STREAM("N\xff.") << "an unknown opcode" << qint64(1) << 0xff;
    // The refusal points at the protocol instruction itself, offset 0.
    QTest::newRow("newer protocol") << STREAM("\x80\x06N.") << "protocol 6, newer than 5" << qint64(0)
                                    << 0x80;

    // Names of anything outside the configuration's classes.
    QTest::newRow("os.system") << STREAM("cos\nsystem\n(S'echo owned'\ntR.")
                               << "a reference to os.system, which is not a class of the configuration"
                               << qint64(0) << int('c');
    // The offset counts two header bytes, two opcode and length bytes, eight name bytes, a memo
    // byte, two more, four name bytes and a memo byte, which puts the stack global at 20.
    QTest::newRow("builtins.eval by STACK_GLOBAL")
        << STREAM("\x80\x04\x8c\x08"
                  "builtins"
                  "\x94\x8c\x04"
                  "eval"
                  "\x94\x93.")
        << "a reference to builtins.eval, which is not a class of the configuration" << qint64(20) << 0x93;
    // The refusal comes at the global, offset 2 just past the protocol header, before any object
    // is made.
    QTest::newRow("record name in another unit") << STREAM("\x80\x02"
                                                           "cevil\nGroup\n)\x81.")
                                                 << "a reference to evil.Group, which is not a class of the "
                                                    "configuration"
                                                 << qint64(2) << int('c');
    // A known unit does not help when the name in it is not in the list.
    QTest::newRow("model unit, unknown name") << STREAM("cmodule_data\nExploit\n.")
                                              << "a reference to module_data.Exploit, which is not a class "
                                                 "of the configuration"
                                              << qint64(0) << int('c');
    QTest::newRow("old-style instance of another class") << STREAM("(ios\nsystem\n.")
                                                         << "a reference to os.system, which is not a class "
                                                            "of the configuration"
                                                         << qint64(1) << int('i');
    // Two header bytes and two None instructions put the stack global at offset 4.
    QTest::newRow("STACK_GLOBAL of no texts")
        << STREAM("\x80\x04NN\x93.") << "a class reference by something other than texts" << qint64(4)
        << 0x93;

    // Calls and new objects beyond the accepted forms.
    QTest::newRow("call of a model class")
        << STREAM("cmodule_data\nGroup\n)R.") << "a call of something that is not a known constructor"
        << qint64(20) << int('R');
    QTest::newRow("call of a value") << STREAM("N)R.")
                                     << "a call of something that is not a known constructor" << qint64(2)
                                     << int('R');
    // With the 2-byte header and the 19-byte global, the integer takes 21 and 22, the one-tuple
    // 23, and NEWOBJ 24 is refused because its tuple is not empty.
    QTest::newRow("new object with arguments") << STREAM("\x80\x02"
                                                         "cmodule_data\nGroup\nK\x01\x85\x81.")
                                               << "a new object with arguments" << qint64(24) << 0x81;
    QTest::newRow("new object with keyword arguments") << STREAM("\x80\x04"
                                                                 "cmodule_data\nGroup\n)}K\x01K\x02s\x92.")
                                                       << "a new object with arguments" << qint64(28) << 0x92;
    // The reconstructor passes as a global but is refused once NEWOBJ tries to make an object of
    // it.
    QTest::newRow("new object of the reconstructor") << STREAM("\x80\x02"
                                                               "ccopyreg\n_reconstructor\n)\x81.")
                                                     << "an object of something that is not a class of the "
                                                        "configuration"
                                                     << qint64(27) << 0x81;
    // Differs from the accepted protocol 0 row only in its third argument, an integer instead of
    // None, and is refused at the call.
    QTest::newRow("reconstructor with state")
        << STREAM("ccopy_reg\n_reconstructor\n(cmodule_data\nGroup\nc__builtin__\nobject\nI1\ntR.")
        << "a call of something that is not a known constructor" << qint64(69) << int('R');
    // The second argument here is a configuration class instead of the object base, and the call
    // is refused.
    QTest::newRow("reconstructor of another base")
        << STREAM("ccopy_reg\n_reconstructor\n(cmodule_data\nGroup\ncmodule_data\nGroup\nNtR.")
        << "a call of something that is not a known constructor" << qint64(66) << int('R');
    // The integer after the mark makes the old-style instance carry an argument; the instruction
    // starts at offset 4.
    QTest::newRow("old-style instance with arguments")
        << STREAM("(I1\nimodule_data\nGroup\n.") << "a new object with arguments" << qint64(4) << int('i');
    QTest::newRow("OBJ without a class")
        << STREAM("(o.") << "a new object without a class" << qint64(1) << int('o');
    // The locale flag has no inline letter, so no prefix can express it; the call at offset 21 is
    // refused.
    QTest::newRow("pattern with the locale flag")
        << STREAM("cre\n_compile\n(Vx\nI4\ntR.") << "a pattern with flags 4 that have no inline form"
        << qint64(21) << int('R');
    // A bytes pattern does not count as the known pattern constructor.
    QTest::newRow("pattern of bytes")
        << STREAM("\x80\x04"
                  "cre\n_compile\nC\x01xK\x00\x86R.")
        << "a call of something that is not a known constructor" << qint64(21) << int('R');
    // BUILD is accepted only on objects of the configuration; an empty list at offset 0 is refused
    // at 2.
    QTest::newRow("state for a list")
        << STREAM("]}b.") << "state given to something that is not an object of the configuration"
        << qint64(2) << int('b');
    // The integer state at 23 and 24 is refused by BUILD at 25.
    QTest::newRow("state not a dict")
        << STREAM("\x80\x02"
                  "cmodule_data\nGroup\n)\x81K\x01"
                  "b.")
        << "object state that is not a dict of fields" << qint64(25) << int('b');
    // A dict keyed by an integer reaches BUILD at offset 28 and is refused there.
    QTest::newRow("field name not a text")
        << STREAM("\x80\x02"
                  "cmodule_data\nGroup\n)\x81}K\x01Nsb.")
        << "an object field whose name is not a text" << qint64(28) << int('b');

    // Names of objects outside the stream.
    QTest::newRow("persistent id") << STREAM("P1\n.")
                                   << "a persistent id, which names an object outside the stream" << qint64(0)
                                   << int('P');
    QTest::newRow("binary persistent id")
        << STREAM("\x80\x02NQ.") << "a persistent id, which names an object outside the stream" << qint64(3)
        << int('Q');
    QTest::newRow("extension code") << STREAM("\x80\x02\x82\x01.")
                                    << "an extension code, which names an object outside the stream"
                                    << qint64(2) << 0x82;
    QTest::newRow("out-of-band buffer")
        << STREAM("\x80\x05\x97.") << "an out-of-band buffer, which lies outside the stream" << qint64(2)
        << 0x97;

    // Stack, mark and memo misuse.
    QTest::newRow("append to nothing")
        << STREAM("a.") << "a value taken from an empty stack" << qint64(0) << int('a');
    // The list lies below the mark and cannot be reached through it, so append finds the stack
    // empty.
    QTest::newRow("append across a mark")
        << STREAM("](Na.") << "a value taken from an empty stack" << qint64(3) << int('a');
    // Pop mark needs a mark; None alone is not one.
    QTest::newRow("pop mark without mark")
        << STREAM("N1.") << "no mark to take values up to" << qint64(1) << int('1');
    // The stop must leave exactly one value; two Nones fail at the stop's offset, 2.
    QTest::newRow("stop with two values")
        << STREAM("NN.") << "the stream stops with other than one value on the stack" << qint64(2)
        << int('.');
    // Even with one value above it, an open mark makes the stop fail.
    QTest::newRow("stop inside a mark")
        << STREAM("N(N.") << "the stream stops with other than one value on the stack" << qint64(3)
        << int('.');
    // The error points at the stop at offset 1, not at the extra byte after it.
    QTest::newRow("data after the stop")
        << STREAM("N.N") << "data after the end of the stream" << qint64(1) << int('.');
    // Only slot 0 was stored, so a get of slot 5 is refused.
    QTest::newRow("memo reference out of range")
        << STREAM("Nq\x00h\x05.") << "a memo reference 5 to nothing stored" << qint64(3) << int('h');
    QTest::newRow("memo by text index out of range")
        << STREAM("g3\n.") << "a memo reference 3 to nothing stored" << qint64(0) << int('g');
    // Memo put needs a value to store.
    QTest::newRow("memo of an empty stack")
        << STREAM("q\x00.") << "a value taken from an empty stack" << qint64(0) << int('q');
    // A text memo index must be a non-negative number.
    QTest::newRow("memo index malformed")
        << STREAM("Np-1\n.") << "a malformed memo index" << qint64(1) << int('p');
    // Append, set item and add items each check the kind of the container below the mark.
    QTest::newRow("append to a dict")
        << STREAM("}Na.") << "items appended to something that is not a list" << qint64(2) << int('a');
    QTest::newRow("set item in a list")
        << STREAM("]NNs.") << "items set in something that is not a dict" << qint64(3) << int('s');
    QTest::newRow("add items to a list")
        << STREAM("\x80\x04](N\x90.") << "items added to something that is not a set" << qint64(5) << 0x90;
    // Dict from a mark needs an even count of values; one None has no partner.
    QTest::newRow("dict of an odd count")
        << STREAM("(Nd.") << "a key without a value" << qint64(2) << int('d');

    // Malformed arguments.
    QTest::newRow("truncated text") << STREAM("X\x05\x00\x00\x00"
                                              "ab")
                                    << "the stream ends inside an instruction" << qint64(0) << int('X');
    QTest::newRow("truncated integer")
        << STREAM("J\x01\x00") << "the stream ends inside an instruction" << qint64(0) << int('J');
    QTest::newRow("line without end")
        << STREAM("I12") << "the stream ends inside an instruction" << qint64(0) << int('I');
    // The four-byte length is read as unsigned, 4294967295, and checked against the 1048576 limit
    // before any data is read, so it is reported as a length rather than a truncation.
    QTest::newRow("negative length") << STREAM("T\xff\xff\xff\xff.")
                                     << "a length of 4294967295 bytes, more than 1048576" << qint64(0)
                                     << int('T');
    // The limit is inclusive; one byte past it is refused.
    QTest::newRow("text longer than the limit")
        << STREAM("\x80\x04\x8d\x01\x00\x10\x00\x00\x00\x00\x00.")
        << "a length of 1048577 bytes, more than 1048576" << qint64(2) << 0x8d;
    // Text integers must be decimal; a hex prefix is refused.
    QTest::newRow("integer in another base")
        << STREAM("I0x1f\n.") << "a malformed integer" << qint64(0) << int('I');
    // Nine bytes whose last byte is 1 give a value of 2 to the 64th, which is out of range.
    QTest::newRow("integer of 65 bits, made by Python")
        << STREAM("\x80\x02\x8a\t\x00\x00\x00\x00\x00\x00\x00\x00\x01.") << "an integer beyond 64 bits"
        << qint64(2) << 0x8a;
    // The extra zero byte makes the value positive, so the top bit of the eighth byte makes it at
    // least 2 to the 63rd, one past the largest signed value.
    QTest::newRow("positive integer with the top bit in the eighth byte")
        << STREAM("\x80\x02\x8a\x09\x00\x00\x00\x00\x00\x00\x00\x80\x00.") << "an integer beyond 64 bits"
        << qint64(2) << 0x8a;
    // One past the largest signed 64-bit value is refused, while the row of accepted text integers
    // reaches the lowest one.
    QTest::newRow("integer text beyond 64 bits")
        << STREAM("L9223372036854775808L\n.") << "an integer beyond 64 bits" << qint64(0) << int('L');
    // Trailing characters after a number make the whole float refused.
    QTest::newRow("float text malformed")
        << STREAM("F1.5x\n.") << "a malformed float" << qint64(0) << int('F');
    QTest::newRow("string not quoted")
        << STREAM("Sabc\n.") << "a text argument that is not quoted" << qint64(0) << int('S');
    // A hex escape needs two digits.
    QTest::newRow("string with a broken escape")
        << STREAM("S'\\x4'\n.") << "a malformed \\x escape" << qint64(0) << int('S');
    // Strict UTF-8 is expected: a truncated sequence, an encoded surrogate and an overlong form
    // are each refused.
    QTest::newRow("invalid UTF-8") << STREAM("\x80\x04\x8c\x02\xc3(.") << "a text that is not valid UTF-8"
                                   << qint64(2) << 0x8c;
    QTest::newRow("surrogate in UTF-8")
        << STREAM("\x80\x04\x8c\x03\xed\xa0\x80.") << "a text that is not valid UTF-8" << qint64(2) << 0x8c;
    QTest::newRow("overlong UTF-8") << STREAM("\x80\x04\x8c\x02\xc0\xaf.") << "a text that is not valid UTF-8"
                                    << qint64(2) << 0x8c;
    // A lone surrogate escape names no character.
    QTest::newRow("surrogate escape")
        << STREAM("V\\ud800\n.") << "a \\u escape that is no character" << qint64(0) << int('V');
    QTest::newRow("truncated escape")
        << STREAM("Vab\\u12\n.") << "a truncated \\u escape" << qint64(0) << int('V');
    // A frame must not claim more bytes than remain; the refusal points at the frame at offset 2.
    QTest::newRow("frame longer than the stream")
        << STREAM("\x80\x04\x95\x10\x00\x00\x00\x00\x00\x00\x00N.") << "the stream ends inside an instruction"
        << qint64(2) << 0x95;

    // Limits.
    QTest::newRow("marks nested too deep")
        << QByteArray(repeated("(", 65) + ".") << "marks nested deeper than 64" << qint64(64) << int('(');
    // 66 lists are pushed, and each append nests one list into the one below it. The first 64
    // appends succeed and the 65th, at 2 + 66 + 64 = 132, passes a depth of 64.
    QTest::newRow("lists nested too deep")
        << QByteArray("\x80\x02" + repeated("]", 66) + repeated("a", 65) + ".")
        << "values nested deeper than 64" << qint64(2 + 66 + 64) << int('a');
    // PICKLE_MAX_OBJECTS Nones fit, and the next one, at offset PICKLE_MAX_OBJECTS, is refused;
    // the message shows the limit as 1000000.
    QTest::newRow("too many objects") << QByteArray(repeated("N", int(PICKLE_MAX_OBJECTS) + 1) + ".")
                                      << "more than 1000000 objects" << PICKLE_MAX_OBJECTS << int('N');
    // Each dup adds a stack entry, and the expected reason is the stack limit, which trips at the
    // dup at offset PICKLE_MAX_OBJECTS.
    QTest::newRow("too many stack entries")
        << QByteArray("N" + repeated("2", int(PICKLE_MAX_OBJECTS)) + ".")
        << "more than 1000000 values on the stack" << PICKLE_MAX_OBJECTS << int('2');
    // The header and the None take offsets 0 to 2, so memo puts start at 3, and the one past the
    // limit is at 3 + PICKLE_MAX_MEMO.
    QTest::newRow("too many memo entries")
        << QByteArray("\x80\x04N" + repeated("\x94", int(PICKLE_MAX_MEMO) + 1) + ".")
        << "more than 1000000 memo entries" << 3 + PICKLE_MAX_MEMO << 0x94;
    // Half the limit of two-byte pieces puts the appends instruction exactly at 2 +
    // PICKLE_MAX_OBJECTS, which is where the refusal is expected.
    QTest::newRow("too many entries in one list")
        << QByteArray("](" + repeated("K\x01", int(PICKLE_MAX_OBJECTS) / 2) + "e.")
        << "more than 1000000 objects" << qint64(2 + PICKLE_MAX_OBJECTS) << int('e');
}

// A row passes only if read_pickle throws PickleError with the expected reason, offset and opcode;
// a stream that is accepted reaches the QFAIL at the end.
void TestPickleReader::refused() {
    QFETCH(QByteArray, stream);
    QFETCH(QString, why);
    QFETCH(qint64, offset);
    QFETCH(int, opcode);
    try {
        read_pickle(stream, classes());
    } catch (const PickleError& e) {
        QCOMPARE(e.why(), why);
        QCOMPARE(e.offset(), offset);
        QCOMPARE(e.opcode(), opcode);
        // The message names both, for the log.
        QVERIFY2(e.message().contains(QStringLiteral("offset %1").arg(offset)), qPrintable(e.message()));
        return;
    }
    QFAIL("the stream was accepted");
}

// Runs the tests with a core application only, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestPickleReader)
#include "tst_pickle_reader.moc"
