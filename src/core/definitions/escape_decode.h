// Decoding of the string-literal escapes that definition files use in command templates, help texts and
// value lists ("AT+X?\r" becomes the command with a carriage return). Used by the definition reader's
// callers; patterns are never decoded, they keep their backslashes for the regular-expression syntax.
#pragma once

#include <QString>

namespace mirelo {

// Replaces the backslash sequences of `text` by the characters they stand for:
//   \\ \' \"            the character itself
//   \a \b \t \n \v \f \r  7, 8, 9, 10, 11, 12, 13
//   \o \oo \ooo         1 to 3 octal digits (up to 0777, so code points up to U+01FF)
//   \xhh                exactly 2 hexadecimal digits
//   \uhhhh \Uhhhhhhhh   that code point
//   backslash before a line break ("\n" or "\r\n") removes both
// Any other backslash sequence stays as written. The text must consist of Latin-1 characters.
//
// Throws ValueError for a character beyond U+00FF in the text, a \x with fewer than 2 hexadecimal digits,
// a \u or \U with too few digits or naming no valid code point (surrogates and values above U+10FFFF), a
// lone backslash at the end, and for every "\N" escape: named characters are not supported, and sending the
// escape literally would hand the device a different command than the author meant.
QString decode_unicode_escape(const QString& text);

} // namespace mirelo
