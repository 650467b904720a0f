/*
 * Builds the holder-data report as one flat row set with the kColumns columns: a section id and a
 * title, then cells placed by column name. holderDataRows finds the card and the serials of its
 * holder's cards, then appends the personal data (section "1"), the consent history ("2") and one
 * movements section per held card ("3-001", "3-002", ...), in that order. holderDataReport puts
 * those rows into a Report under the rptDatosTitular layout, and writeHolderData exports that
 * report as a PDF, turning a failed export into AppError 75.
 */
#include "HolderDataReport.h"

#include "CardRepository.h"
#include "Errors.h"
#include "HolderPrivacyRepository.h"
#include "ReportLayouts.h"
#include "ReportOutput.h"
#include "ReportRepository.h"
#include "TransKind.h"

namespace kavuro::reports {

namespace {

const QStringList kColumns = {
    QStringLiteral("Seccion"), QStringLiteral("Titulo"), QStringLiteral("P1"),  QStringLiteral("P2"),
    QStringLiteral("K1"),      QStringLiteral("K2"),     QStringLiteral("K3"),  QStringLiteral("K4"),
    QStringLiteral("K5"),      QStringLiteral("HK1"),    QStringLiteral("HK2"), QStringLiteral("HK3"),
    QStringLiteral("HK4"),     QStringLiteral("HK5"),    QStringLiteral("T1"),  QStringLiteral("T2"),
    QStringLiteral("T3"),      QStringLiteral("T4"),     QStringLiteral("T5"),  QStringLiteral("T6"),
    QStringLiteral("T7"),      QStringLiteral("HT1"),    QStringLiteral("HT2"), QStringLiteral("HT3"),
    QStringLiteral("HT4"),     QStringLiteral("HT5"),    QStringLiteral("HT6"), QStringLiteral("HT7")};

const QStringList kConsentHeadings = {QStringLiteral("Fecha"), QStringLiteral("Tarjeta"), QStringLiteral("Acepta"),
                                      QStringLiteral("Registró"), QStringLiteral("Cómo")};
const QStringList kRowHeadings = {QStringLiteral("Folio"),    QStringLiteral("Fecha"),  QStringLiteral("Sucursal"),
                                  QStringLiteral("Cajero"),   QStringLiteral("Monedero"), QStringLiteral("Puntos"),
                                  QStringLiteral("Movimiento")};

QString when(const QDateTime& time)
{
    // An unset time gives empty text, so a missing date leaves a blank cell.
    return time.isValid() ? time.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
}

// A missing code falls to the default case and gives empty text; any code besides 0, 1 and 4 shows
// as its number, so 7 shows as "7".
QString statusName(const std::optional<int>& active)
{
    switch (active.value_or(-1)) {
    case 0:
        return QStringLiteral("Valida");
    case 1:
        return QStringLiteral("Perdida");
    case 4:
        return QStringLiteral("Inactiva");
    default:
        return active ? QString::number(*active) : QString();
    }
}

// Builds the rows of one section, each value at its column's name.
class Rows
{
public:
    explicit Rows(RowSet& set) : m_set(set) {}

    void add(const QString& section, const QString& title, const QList<std::pair<QString, ReportValue>>& cells)
    {
        // The row starts with every column default-valued; a later pair for the same column
        // overwrites an earlier one.
        std::vector<ReportValue> row(std::size_t(kColumns.size()));
        row[0] = section;
        row[1] = title;
        for (const auto& [column, value] : cells)
            row[std::size_t(kColumns.indexOf(column))] = value;
        m_set.append(std::move(row));
    }

private:
    RowSet& m_set;
};

// Names cells by position, so prefix "HK" with five texts gives HK1..HK5; each row of a section
// carries these headings beside its values.
QList<std::pair<QString, ReportValue>> headings(const QString& prefix, const QStringList& texts)
{
    QList<std::pair<QString, ReportValue>> cells;
    for (qsizetype i = 0; i < texts.size(); ++i)
        cells.append({prefix + QString::number(i + 1), texts[i]});
    return cells;
}

void addPersonalData(Rows& rows, const Card& card, const QStringList& held)
{
    const QString section = QStringLiteral("1");
    const QString title = QStringLiteral("Datos personales (tarjeta %1)").arg(card.CardSerial);
    const auto line = [&](const QString& label, const QString& value) {
        rows.add(section, title, {{QStringLiteral("P1"), label}, {QStringLiteral("P2"), value}});
    };
    // This line comes first, and only when an anonymisation time is set.
    if (card.Anonymised.isValid())
        line(QStringLiteral("Titular"), QStringLiteral("Titular anonimizado el %1").arg(when(card.Anonymised)));
    line(QStringLiteral("Nombre"), card.FirstName);
    line(QStringLiteral("Apellido"), card.LastName);
    line(QStringLiteral("Telefono"), card.Phone1);
    line(QStringLiteral("Edad"), card.Age);
    line(QStringLiteral("Dirección"), card.Address);
    line(QStringLiteral("Código Postal"), card.Postal);
    line(QStringLiteral("Cuidad"), card.City);
    line(QStringLiteral("Estado"), card.State);
    line(QStringLiteral("País"), card.County);
    line(QStringLiteral("Email"), card.Email);
    // Only when a bounce time is stored.
    if (card.EmailBounced.isValid())
        line(QStringLiteral("Email rechazado"),
             QStringLiteral("el servidor de correo rechazó la dirección el %1").arg(when(card.EmailBounced)));
    line(QStringLiteral("Imagen"), card.pic);
    // Stored only as a hash: whether there is one is all that can be said.
    line(QStringLiteral("Nip"), card.CustomerNum.isEmpty() ? QStringLiteral("sin NIP")
                                                            : QStringLiteral("registrado (se guarda cifrado)"));
    // "Sí" or "No", followed by the date and the recorder's name only when a consent date is
    // stored.
    line(QStringLiteral("Acepta promociones"),
         (card.PromoConsent ? QStringLiteral("Sí") : QStringLiteral("No")) +
             (card.PromoConsentDate.isValid()
                  ? QStringLiteral(" (desde el %1, registró %2)").arg(when(card.PromoConsentDate), card.PromoConsentBy)
                  : QString()));
    line(QStringLiteral("Fecha de emisión"), when(card.IssueDate));
    line(QStringLiteral("Ultima Visita"), when(card.LastVisited));
    line(QStringLiteral("Estatus"), statusName(card.Active));
    line(QStringLiteral("Saldo Monedero"), card.AvailableAmount.format());
    line(QStringLiteral("Puntos de Lealtad"), card.LoyaltyPoint.format());
    // The serials of all the holder's cards, comma-separated.
    line(QStringLiteral("Tarjetas del titular"), held.join(QStringLiteral(", ")));
}

void addConsentHistory(Rows& rows, const QList<ConsentRow>& history)
{
    const QString section = QStringLiteral("2");
    const QString title = QStringLiteral("Consentimiento para promociones");
    const auto cells = headings(QStringLiteral("HK"), kConsentHeadings);
    // With no history, one row still carries the headings and "Nunca se registró" in K5, so the
    // section always appears.
    if (history.isEmpty()) {
        auto only = cells;
        only.append({QStringLiteral("K5"), QStringLiteral("Nunca se registró")});
        rows.add(section, title, only);
    }
    for (const ConsentRow& change : history) {
        auto row = cells;
        row.append({{QStringLiteral("K1"), when(change.Recorded)},
                    {QStringLiteral("K2"), change.CardSerial},
                    {QStringLiteral("K3"), change.Accepted ? QStringLiteral("Sí") : QStringLiteral("No")},
                    {QStringLiteral("K4"), change.RecordedBy},
                    {QStringLiteral("K5"), change.Source}});
        rows.add(section, title, row);
    }
}

void addCardRows(Rows& rows, int index, const QString& serial, const RowSet& statement)
{
    // The card's position in the held list, padded to three digits: index 2 gives "3-002".
    const QString section = QStringLiteral("3-%1").arg(index, 3, 10, QLatin1Char('0'));
    const QString title = QStringLiteral("Movimientos de la tarjeta %1").arg(serial);
    const auto cells = headings(QStringLiteral("HT"), kRowHeadings);
    const QLocale c = QLocale::c();
    // Reads a column as text in the C locale, so TransKind and Voided convert with toInt whatever
    // the report's locale.
    const auto text = [&](std::size_t row, const char* column) {
        return statement.value(row, statement.column(QLatin1String(column))).text(c);
    };
    // A card without rows still gets one row, with "Sin movimientos" in T7.
    if (statement.rowCount() == 0) {
        auto only = cells;
        only.append({QStringLiteral("T7"), QStringLiteral("Sin movimientos")});
        rows.add(section, title, only);
    }
    for (std::size_t i = 0; i < statement.rowCount(); ++i) {
        const int kind = text(i, "TransKind").toInt();
        // A Voided value above zero marks the row as voided; an empty status text is shown as
        // "Operación de caja".
        const QString status = transStatusText(kind, text(i, "Voided").toInt() > 0);
        // sDate is formatted only when its raw value holds a QDateTime; anything else leaves T2
        // blank.
        const auto& date = statement.value(i, statement.column(QStringLiteral("sDate"))).raw();
        auto row = cells;
        row.append({{QStringLiteral("T1"), text(i, "TransID")},
                    {QStringLiteral("T2"), std::holds_alternative<QDateTime>(date) ? when(std::get<QDateTime>(date))
                                                                                   : QString()},
                    {QStringLiteral("T3"), text(i, "RetailerNum")},
                    {QStringLiteral("T4"), text(i, "Cashier")},
                    {QStringLiteral("T5"), statement.value(i, statement.column(QStringLiteral("Amount")))},
                    {QStringLiteral("T6"), statement.value(i, statement.column(QStringLiteral("Point")))},
                    {QStringLiteral("T7"), status.isEmpty() ? QStringLiteral("Operación de caja") : status}});
        rows.add(section, title, row);
    }
}

} // namespace

RowSet holderDataRows(const DataAccess& data, qint64 cardId)
{
    // An unknown card id throws AppError 3021 before anything else is read.
    const std::optional<Card> card = CardRepository(data).findById(cardId);
    if (!card)
        throw AppError(3021, QStringLiteral("No existe la tarjeta %1").arg(cardId), QStringLiteral("Kavuro"));
    const HolderPrivacyRepository privacy(data);
    // These serials drive both the consent history (through their ids) and the per-card sections.
    const QStringList held = privacy.holderCards(card->CardSerial);
    RowSet set(kColumns);
    Rows rows(set);
    addPersonalData(rows, *card, held);
    addConsentHistory(rows, privacy.consentHistory(privacy.idsOf(held)));
    const ReportRepository reports(data);
    // Every row ever stored under the numbers, whatever its date.
    int index = 0;
    for (const QString& serial : held)
        addCardRows(rows, ++index, serial, reports.cardHolderStatement(serial, QDate(1900, 1, 1), QDate(9000, 1, 1)));
    return set;
}

// The company name and print date go only into the heading; the rows come from holderDataRows, so
// this throws the same errors.
std::unique_ptr<Report> holderDataReport(const DataAccess& data, qint64 cardId, QDate printDate)
{
    ReportHeading heading;
    heading.companyName = ReportRepository(data).companyName();
    heading.printDate = printDate;
    auto report = std::make_unique<Report>(ReportLayouts::rptDatosTitular(heading));
    report->setDataSource(holderDataRows(data, cardId));
    return report;
}

void writeHolderData(const DataAccess& data, qint64 cardId, QDate printDate, const QString& pdfPath)
{
    const std::unique_ptr<Report> report = holderDataReport(data, cardId, printDate);
    const OutputResult result = ReportOutput::exportPdf(*report, pdfPath);
    // The export's own message goes into the AppError.
    if (!result.ok())
        throw AppError(75, result.message, QStringLiteral("Kavuro"));
}

} // namespace kavuro::reports
