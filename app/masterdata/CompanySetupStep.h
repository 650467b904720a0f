#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace kavuro {

class CompanyService;
class CompanyRepository;
class Dialogs;

// The first day of a new shop: right after the administrator's first
// password, the company's name and programme rules (points percentage,
// wallet or points only). The administrator's role does not see the company
// screen, so without this step the shop would keep the seed's "Mi Empresa"
// and 0 %. Cancelling keeps what is stored; the last message says where the
// rest of the company data is kept up.
void askCompanyBasics(const CompanyService& service, const CompanyRepository& repository, Dialogs& dialogs,
                      const QLocale& locale);

namespace companystep {
QString title();
QString nameLabel();
QString percentLabel();
QString programmeQuestion();
QStringList programmeOptions(); // the company screen's two options, in its order
QString savedMessage();
QString skippedMessage();
} // namespace companystep

} // namespace kavuro
