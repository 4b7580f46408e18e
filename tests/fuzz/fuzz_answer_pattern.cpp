// The answer pattern compiler on any pattern text from a definition, and the compiled pattern run on any
// answer as the engine runs it: the expected-answer search, the serial number taken from a variant
// answer, and an attribute taken out of an answer. The input is the pattern, a line "=====", the answer.
#include "app/errors.h"
#include "definitions/module.h"
#include "fuzz_support.h"
#include "model/module_items.h"

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    const QList<QByteArray> parts = fuzz::parts(fuzz::input(data, size));
    const QString pattern = QString::fromUtf8(parts.front());
    const QString answer = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
    try {
        const QRegularExpression re = compile_definition_pattern(pattern);
        if (!re.isValid()) {
            __builtin_trap();
        }
        (void)re.match(answer).hasMatch();
        (void)ModuleData::serial_from_answer(pattern, answer);
        AttributeItem attribute(QStringLiteral("a"), pattern);
        try {
            attribute.set_value(answer);
        } catch (const ValueError&) {
        }
    } catch (const InvalidPatternError&) {
    }
    return 0;
}
