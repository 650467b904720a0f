/*
 * Writes one card holder's statement as a PDF. The report repository gives the company name and
 * the statement rows for the trimmed card number between the two days. A rptTarjetas layout
 * carries the heading, and a failed export becomes AppError 75.
 */
#include "CardStatement.h"

#include "Errors.h"
#include "Report.h"
#include "ReportLayouts.h"
#include "ReportOutput.h"
#include "ReportRepository.h"

namespace kavuro {

void writeCardStatement(const DataAccess& data, const QString& cardSerial, QDate from, QDate to,
                        QDate printDate, const QString& pdfPath)
{
    using namespace reports;
    const ReportRepository repository(data);
    ReportHeading heading;
    heading.companyName = repository.companyName();
    heading.period = ReportPeriod::of(from, to);
    heading.printDate = printDate;
    Report report(ReportLayouts::rptTarjetas(heading));
    report.setDataSource(repository.cardHolderStatement(cardSerial.trimmed(), from, to, printDate));
    const OutputResult result = ReportOutput::exportPdf(report, pdfPath);
    if (!result.ok())
        throw AppError(75, result.message, QStringLiteral("Kavuro"));
}

} // namespace kavuro
