#pragma once

#include "ScreenFixture.h"

namespace kavuro::test {

// A file-engine program folder with the administrator's password "clave",
// this PC's till code in the session, the clock on 5 December 2026 09:07:59
// and (optionally) this PC's till row.
class ShellFixture : public ScreenFixture
{
public:
    explicit ShellFixture(bool withTillRow = true);

    QString mainFile() { return folder().file(QStringLiteral("Kavuro.mdb")); }
    void addUser(const QString& name, const QString& password, const QString& role);
    // Logs in as `role` without the log-in screen (for main window tests).
    void becomeUser(const QString& role);
};

} // namespace kavuro::test
