#include "ScreenFixture.h"

#include "Database.h"

namespace kavuro::test {

ScreenFixture::ScreenFixture(Engine engine, Opening opening) : EngineFixture(engine, opening)
{
    applySession();
}

ScreenFixture::~ScreenFixture() = default;

void ScreenFixture::logIn(const CurrentUserInfo& user)
{
    m_session.user = user;
    applySession();
}

void ScreenFixture::setTill(const QString& code)
{
    m_session.tillCode = code;
    applySession();
}

void ScreenFixture::setCompanyHeader(const CompanyHeaderInfo& header)
{
    m_session.header = header;
    applySession();
}

// The one place the fixture builds the screen context and hands it the session.
void ScreenFixture::applySession()
{
    if (!m_context)
        m_context = std::make_unique<ScreenContext>(
            database(), dialogs(), [this] { return m_now.isValid() ? m_now : QDateTime::currentDateTime(); });
    m_context->CurrentUser = m_session.user;
    m_context->TillCode = m_session.tillCode;
    m_context->CompanyHeader = m_session.header;
}

} // namespace kavuro::test
