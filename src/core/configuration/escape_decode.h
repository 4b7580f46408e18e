// Decoding of the string-literal escapes that definition values use ("\r", "\x0d", "\u00e9", ...).
// Module decodes command templates, help texts, ranges and maps with it.
#pragma once

#include <QString>

namespace mirelo {

// The text taken as Latin-1 characters with its backslash sequences replaced; a character beyond U+00FF
// or a broken escape throws.
QString decode_unicode_escape(const QString& text);

} // namespace mirelo
