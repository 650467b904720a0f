#pragma once

namespace kavuro {

class Dialogs;
class LoginService;

// The first start of a new database: the administrator ("admin") has no
// password yet, so one is chosen and confirmed before anyone logs in.
// Returns true when the administrator has a password afterwards. Cancelling
// leaves it unset; the next start asks again.
bool ensureAdminPassword(const LoginService& service, Dialogs& dialogs);

} // namespace kavuro
