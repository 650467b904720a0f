#include "ReceiptBuilder.h"

#include "Errors.h"
#include "FieldValues.h"
#include "Product.h"
#include "Sql.h"
#include "StoredDate.h"

namespace kavuro {

namespace {

QString hyphens(int count)
{
    return QString(count, u'-');
}

struct KindTexts
{
    int line8;
    QString title;
    int line10;
    int line13;
    int line17;
};

KindTexts textsOf(ReceiptKind kind)
{
    switch (kind) {
    case ReceiptKind::PointsAward:
        return {48, QStringLiteral("Puntos de Lealtad:"), 48, 48, 49};
    case ReceiptKind::PointsRedemption:
        return {48, QStringLiteral("Redimir de Puntos:"), 50, 50, 50};
    case ReceiptKind::WalletLoad:
        return {63, QStringLiteral("Recarga de saldo:"), 63, 63, 63};
    case ReceiptKind::WalletPayment:
        break;
    }
    return {63, QStringLiteral("Pago con:"), 63, 63, 63};
}

Money shownMoney(const QString& text, const QLocale& locale)
{
    return Money::fromDecimal(Decimal::parse(text, locale).value_or(Decimal()));
}

} // namespace

ReceiptBuilder::ReceiptBuilder(QSqlDatabase db, QLocale locale)
    : m_db(std::move(db)), m_locale(std::move(locale))
{
}

ReceiptKind ReceiptBuilder::kindOf(const ReceiptRequest& request, const ReceiptRow& row)
{
    if (request.wallet)
        return request.isPayment ? ReceiptKind::WalletPayment : ReceiptKind::WalletLoad;
    return row.POINT > Money() ? ReceiptKind::PointsAward : ReceiptKind::PointsRedemption;
}

QStringList ReceiptBuilder::lines(const CompanyRules& company, const ReceiptRow& row,
                                  const ReceiptRequest& request, const QLocale& locale)
{
    const ReceiptKind kind = kindOf(request, row);
    const KindTexts texts = textsOf(kind);
    const QString dollar = QStringLiteral("$");
    QStringList out;
    out << company.CompanyName << company.Address << company.Postal
        << QStringLiteral("(Tel)") + company.Phone1 << QStringLiteral("RFC:") + company.TaxNumber
        << QStringLiteral("Atendido Por:") + row.Cashier << QStringLiteral("Tarjeta Num.:") + row.CashierID
        << hyphens(texts.line8) << texts.title << hyphens(texts.line10)
        << QStringLiteral("Cliente Nombre:") + row.FirstName + u' ' + row.LastName
        << QStringLiteral("Tarjeta Num.:") + row.CardSerial << hyphens(texts.line13)
        << QStringLiteral("Saldo Anterior:") + dollar + request.previousBalance;
    if (request.wallet) {
        const Money typed = shownMoney(request.typedAmount, locale);
        const QString label = request.isPayment ? QStringLiteral("Movimiento:") : QStringLiteral("Total:");
        out << label + dollar + typed.format(locale)
            << QStringLiteral("Nuevo Saldo:") + dollar +
                   request.newBalance.value_or(row.AvailableAmount).format(locale);
    } else {
        const Money after =
            request.newBalance.value_or(shownMoney(request.previousBalance, locale) + row.POINT);
        out << QStringLiteral("Total:") + dollar + row.POINT.format(locale)
            << QStringLiteral("Nuevo Saldo:") + dollar + after.format(locale);
    }
    out << hyphens(texts.line17) << QStringLiteral("Sucursal:") + row.RetailerNum
        << QStringLiteral("Fecha") + row.sDate.toString(QStringLiteral("dd/MM/yyyy"))
        << QStringLiteral("Recibo Num.:") + QString::number(request.TransID)
        << QStringLiteral("Gracias por su Visita") << QString() << QString() << QString();
    return out;
}

QString ReceiptBuilder::text(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString out;
    out.reserve(size);
    for (const QString& line : lines) {
        out += line;
        out += u"\r\n";
    }
    return out;
}

ReceiptRow ReceiptBuilder::readRow(qint64 transId) const
{
    QSqlQuery& query =
        runPrepared(m_db,
                    QStringLiteral("SELECT RetailerNum, CardSerial, FirstName, LastName, sDate, Point, "
                                   "AvailableAmount, Cashier, CashierID FROM vTransTab WHERE TransID = :id"),
                    {{QStringLiteral("id"), transId}});
    if (!query.next()) {
        query.finish();
        throw AppError(1, QStringLiteral("No se encontró el movimiento %1 para el recibo.").arg(transId),
                       ownErrorSource());
    }
    ReceiptRow row;
    row.RetailerNum = FieldText(query.value(0));
    row.CardSerial = FieldText(query.value(1));
    row.FirstName = FieldText(query.value(2));
    row.LastName = FieldText(query.value(3));
    row.sDate = storedDateTime(query.value(4));
    row.POINT = Money::fromVariant(query.value(5));
    row.AvailableAmount = Money::fromVariant(query.value(6));
    row.Cashier = FieldText(query.value(7));
    row.CashierID = FieldText(query.value(8));
    query.finish();
    return row;
}

QString ReceiptBuilder::build(const ReceiptRequest& request) const
{
    const CompanyRules company = CompanyRules::read(m_db);
    return text(lines(company, readRow(request.TransID), request, m_locale));
}

} // namespace kavuro
