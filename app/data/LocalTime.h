#pragma once

namespace kavuro {

// With TZ unset the C library looks at /etc/localtime again (a system call)
// on every local-time conversion, and the toolkit converts on every date it
// reads or shows: a till operation spent a tenth of its own time there.
// Naming that file in TZ once, before any thread starts, keeps the same zone
// and its daylight-saving rules; a change of the computer's time zone is
// seen at the next start. A TZ already given (even empty) is left alone.
void pinLocalTimeZone();

} // namespace kavuro
