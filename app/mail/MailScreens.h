#pragma once

#include "MailScreen.h"
#include "frmEmailMasivo.h"

#include <QVariantMap>
#include <memory>

namespace kavuro {

class ScreenRegistry;

// "Forma de Envios de Emails de Bienvenida": greets a newly enrolled holder.
class frmEnviaEmail : public MailScreen
{
    Q_OBJECT
public:
    frmEnviaEmail(ScreenContext& context, SecretStore& secrets, QWidget* parent = nullptr);
};


// A produced report file mailed to a card holder; "Ver Reporte" opens it.
class frmReporteEmail : public MailScreen
{
    Q_OBJECT
public:
    frmReporteEmail(ScreenContext& context, SecretStore& secrets, QWidget* parent = nullptr);
};

// The rows of screenkeys::recipientsArg(), as the component takes them.
QList<MailRecipient> recipientsFromArgs(const QVariantMap& args);

// Registers the three mail screens and the statement screen. The mail
// password lives in the desktop's credential store; tests pass their own.
void registerMailScreens(ScreenRegistry& registry);
void registerMailScreens(ScreenRegistry& registry, std::shared_ptr<SecretStore> secrets);

} // namespace kavuro
