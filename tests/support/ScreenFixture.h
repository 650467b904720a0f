#pragma once

#include "ScreenContext.h"
#include "ScreenRegistry.h"
#include "TestDatabases.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace kavuro::test {

// A screen test's shop: a fresh SQLite file or a database on the test
// PostgreSQL server (with the configuration database beside it), the
// scripted dialogs, a screen context with its session and clock, and an
// empty screen registry. Not ready() when the engine cannot run; the caller
// skips or fails as it sees fit.
class ScreenFixture : public EngineFixture
{
public:
    explicit ScreenFixture(Engine engine = Engine::Sqlite, Opening opening = Opening::MainAndConfig);
    ~ScreenFixture();
    ScreenFixture(const ScreenFixture&) = delete;
    ScreenFixture& operator=(const ScreenFixture&) = delete;

    ScreenContext& context() { return *m_context; }
    ScreenRegistry& registry() { return m_registry; }

    // What the screens know of the log-in; the calls below change one part of it.
    const Session& session() const { return m_context->session(); }
    void logIn(const CurrentUserInfo& user);
    void setTill(const QString& code);
    void setCompanyHeader(const CompanyHeaderInfo& header);
    // The screens' clock; unset, the PC's.
    void setNow(const QDateTime& now) { m_now = now; }

private:
    void changeSession(const std::function<void(Session&)>& change);

    QDateTime m_now;
    std::unique_ptr<ScreenContext> m_context;
    ScreenRegistry m_registry;
};

// Declares the screen fixture `fx` for the current engine row, skipping when
// it cannot run.
#define KAVURO_SCREEN_FIXTURE(fx)                                                                            \
    QFETCH_GLOBAL(kavuro::Engine, engine);                                                                   \
    kavuro::test::ScreenFixture fx(engine);                                                                  \
    if (!fx.ready())                                                                                         \
        QSKIP(qPrintable(fx.skipReason()));

} // namespace kavuro::test
