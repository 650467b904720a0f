#pragma once

namespace kavuro {

class Dialogs;
class LoginService;

enum class AdminPassword
{
    AlreadySet, // nothing was asked (or another PC chose it meanwhile)
    Chosen,     // chosen here, on this start
    NotChosen   // the user left without one: nobody can log in yet
};

// The first start of a new database: the administrator ("admin") has no
// password yet, so one is chosen and confirmed before anyone logs in.
// Leaving the prompt asks whether to choose it now; declining leaves it
// unset, and the next start asks again.
AdminPassword ensureAdminPassword(const LoginService& service, Dialogs& dialogs);

} // namespace kavuro
