#pragma once

#include "Session.h"
#include "TestDatabases.h"

#include <QDateTime>

namespace kavuro::test {

// A file-engine program folder installed as the run's database, with the
// administrator's password "clave", a clock the test sets, and (optionally)
// this PC's till row. Resets the session and the shell hooks afterwards.
class ShellFixture
{
public:
    explicit ShellFixture(bool withTillRow = true);
    ~ShellFixture();

    bool ready() const { return m_fx.ready(); }
    ScriptedDialogs& dialogs() { return m_fx.dialogs(); }
    Database& database() { return m_fx.database(); }
    QSqlDatabase main() const { return m_fx.main(); }
    QString mainFile() { return m_fx.folder().file(QStringLiteral("Kavuro.mdb")); }

    void addUser(const QString& name, const QString& password, const QString& role);
    void setNow(const QDateTime& now) { m_now = now; }
    // Logs in as `role` without the log-in screen (for main window tests).
    void becomeUser(const QString& role);

private:
    EngineFixture m_fx{Engine::Access};
    QDateTime m_now;
};

} // namespace kavuro::test
