#include "ScreenFixture.h"

#include "Database.h"

namespace kavuro::test {

ScreenFixture::ScreenFixture(Engine engine, Opening opening)
    : EngineFixture(engine, opening),
      m_context(std::make_unique<ScreenContext>(
          database(), dialogs(), [this] { return m_now.isValid() ? m_now : QDateTime::currentDateTime(); }))
{
}

ScreenFixture::~ScreenFixture() = default;

void ScreenFixture::logIn(const CurrentUserInfo& user)
{
    changeSession([&](Session& session) { session.user = user; });
}

void ScreenFixture::setTill(const QString& code)
{
    changeSession([&](Session& session) { session.tillCode = code; });
}

void ScreenFixture::setCompanyHeader(const CompanyHeaderInfo& header)
{
    changeSession([&](Session& session) { session.companyHeader = header; });
}

// The screens may have changed the session themselves (the log-in, the main
// window's header): only the part asked for changes.
void ScreenFixture::changeSession(const std::function<void(Session&)>& change)
{
    Session session = m_context->session();
    change(session);
    m_context->setSession(std::move(session));
}

} // namespace kavuro::test
