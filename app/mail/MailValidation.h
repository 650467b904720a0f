#pragma once

#include "MailRequest.h"

#include <QString>

namespace kavuro {

// An address as an SMTP server and a mail reader expect it: local@domain in
// plain ASCII, no display name, no blanks, no control characters.
bool isValidMailAddress(const QString& address);

// A looser check for address validation 0: something@something with nothing
// that could end a header line or an SMTP command.
bool isPlausibleMailAddress(const QString& address);

// True when the text cannot break out of the header line it is written into.
bool isHeaderSafe(const QString& text);

// Why the request cannot be sent, in Spanish, or the empty text when it can.
// Checked before any connection is made, so a bad field never reaches the server.
QString validateMailRequest(const MailRequest& request);

} // namespace kavuro
