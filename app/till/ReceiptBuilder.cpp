#include "ReceiptBuilder.h"

#include "Errors.h"
#include "Product.h"

#include <charconv>
#include <iterator>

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

// The label and the number in one string: the receipt is built on every operation.
QString withNumber(const QString& label, std::optional<int> number)
{
    if (!number)
        return label;
    char digits[16];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), *number).ptr;
    QString out;
    out.reserve(label.size() + (end - digits));
    out += label;
    out += QLatin1StringView(digits, end - digits);
    return out;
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

ReceiptKind ReceiptBuilder::kindOf(const ReceiptRequest& request, const TransTabRow& row)
{
    if (request.wallet)
        return request.isPayment ? ReceiptKind::WalletPayment : ReceiptKind::WalletLoad;
    return row.Point.value_or(Money()) > Money() ? ReceiptKind::PointsAward : ReceiptKind::PointsRedemption;
}

QStringList ReceiptBuilder::lines(const CompanyRules& company, const TransTabRow& row,
                                  const ReceiptRequest& request, const QLocale& locale)
{
    const ReceiptKind kind = kindOf(request, row);
    const KindTexts texts = textsOf(kind);
    const Money points = row.Point.value_or(Money());
    const QString dollar = QStringLiteral("$");
    QStringList out;
    out << company.CompanyName << company.Address << company.Postal
        << QStringLiteral("(Tel)") + company.Phone1 << QStringLiteral("RFC:") + company.TaxNumber
        << QStringLiteral("Atendido Por:") + row.Cashier
        << withNumber(QStringLiteral("Tarjeta Num.:"), row.CashierID) << hyphens(texts.line8) << texts.title
        << hyphens(texts.line10) << QStringLiteral("Cliente Nombre:") + row.FirstName + u' ' + row.LastName
        << QStringLiteral("Tarjeta Num.:") + row.CardSerial << hyphens(texts.line13)
        << QStringLiteral("Saldo Anterior:") + dollar + request.previousBalance;
    if (request.wallet) {
        const Money typed = shownMoney(request.typedAmount, locale);
        const QString label = request.isPayment ? QStringLiteral("Movimiento:") : QStringLiteral("Total:");
        out << label + dollar + typed.format(locale)
            << QStringLiteral("Nuevo Saldo:") + dollar +
                   request.newBalance.value_or(row.AvailableAmount.value_or(Money())).format(locale);
    } else {
        const Money after = request.newBalance.value_or(shownMoney(request.previousBalance, locale) + points);
        out << QStringLiteral("Total:") + dollar + points.format(locale)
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

TransTabRow ReceiptBuilder::readRow(qint64 transId) const
{
    auto row = TransactionRepository::findForReceipt(m_db, transId);
    if (!row)
        throw AppError(1, QStringLiteral("No se encontró el movimiento %1 para el recibo.").arg(transId),
                       ownErrorSource());
    return std::move(*row);
}

QString ReceiptBuilder::build(const ReceiptRequest& request) const
{
    const CompanyRules company = CompanyRules::read(m_db);
    return text(lines(company, readRow(request.TransID), request, m_locale));
}

} // namespace kavuro
