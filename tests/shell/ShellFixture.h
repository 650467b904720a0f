#pragma once

#include "ScreenContext.h"
#include "ScreenRegistry.h"
#include "TestDatabases.h"

#include <QDateTime>

namespace kavuro::test {

// A file-engine program folder with the administrator's password "clave",
// a screen context over it whose clock the test sets, an empty screen
// registry, and (optionally) this PC's till row.
class ShellFixture
{
public:
    explicit ShellFixture(bool withTillRow = true);

    bool ready() const { return m_fx.ready(); }
    ScriptedDialogs& dialogs() { return m_fx.dialogs(); }
    Database& database() { return m_fx.database(); }
    QSqlDatabase main() const { return m_fx.main(); }
    ScreenContext& context() { return m_context; }
    ScreenRegistry& registry() { return m_registry; }
    QString mainFile() { return m_fx.folder().file(QStringLiteral("Kavuro.mdb")); }

    void addUser(const QString& name, const QString& password, const QString& role);
    void setNow(const QDateTime& now) { m_now = now; }
    // Logs in as `role` without the log-in screen (for main window tests).
    void becomeUser(const QString& role);

private:
    EngineFixture m_fx{Engine::Sqlite};
    QDateTime m_now;
    ScreenContext m_context{m_fx.database(), m_fx.dialogs(), [this] { return m_now; }};
    ScreenRegistry m_registry;
};

} // namespace kavuro::test
