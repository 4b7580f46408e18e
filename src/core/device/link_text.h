// What text the device link can carry: one byte per character, so only characters of Latin-1. The
// command engine and the device refuse anything else before a byte is sent, and an edit of a value can
// be refused with the same message before it ever reaches a command.
#pragma once

#include "app/errors.h"

#include <QString>

#include <optional>

namespace mirelo {

// A text holds characters that the device link cannot carry; nothing of it was sent.
MIRELO_DECLARE_ERROR(LinkTextError, MireloError);

// Whether every character of the text fits into one byte of the link.
bool link_can_carry(const QString& text);
// Why the link cannot carry the text, for the user ("'Łódź' holds characters that the device link cannot
// carry: 'Ł'"); nothing when it can.
std::optional<QString> link_text_refusal(const QString& text);

} // namespace mirelo
