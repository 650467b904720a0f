/*
 * Turns a stored operation into receipt text. build() reads the operation row and the company row
 * for the transaction id, looks up the next point expiry from the operation's day, and passes them
 * to lines(). lines() lays out a fixed sequence of header, customer, balance and footer lines, and
 * text() joins them with CR LF. The receipt kind comes from the request's wallet flags or the sign
 * of the row's points, and it sets the title and the widths of the four hyphen rules.
 */
#include "ReceiptBuilder.h"

#include "Errors.h"
#include "PointExpiryQueries.h"
#include "Product.h"

#include <QStringBuilder>
#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

namespace kavuro {

namespace {

// The rule lines, built once and shared: every receipt has four.
QString hyphens(int count)
{
    // Lengths 0 to 64 are built on first use, which covers every width textsOf gives (48 to 63);
    // any other count builds a new string on each call.
    static const std::array<QString, 65> rules = [] {
        std::array<QString, 65> built;
        for (int n = 0; n < int(built.size()); ++n)
            built[size_t(n)] = QString(n, u'-');
        return built;
    }();
    return count >= 0 && count < int(rules.size()) ? rules[size_t(count)] : QString(count, u'-');
}

// "dd/MM/yyyy" by hand: one receipt per operation.
QString dayMonthYear(const QDateTime& when)
{
    if (!when.isValid())
        return {};
    const QDate day = when.date();
    // "dd/MM/" takes six bytes and a four-digit year takes four more, so sixteen bytes always
    // suffice.
    char text[16];
    char* end = text;
    // Day and month never exceed two digits, so day 5 and month 3 become "05/03/".
    const auto twoDigits = [&end](int n) {
        *end++ = char('0' + n / 10);
        *end++ = char('0' + n % 10);
    };
    twoDigits(day.day());
    *end++ = '/';
    twoDigits(day.month());
    *end++ = '/';
    const int year = day.year();
    // Years outside four digits go to QDate's own formatting, so the buffer only ever holds ten
    // characters.
    if (year < 1000 || year > 9999)
        return day.toString(QStringLiteral("dd/MM/yyyy"));
    end = std::to_chars(end, std::end(text), year).ptr;
    return QString::fromLatin1(text, end - text);
}

// The title and hyphen-rule widths for one receipt kind; each line field names the receipt line
// its rule fills (8, 10, 13 and 17 without the expiry line).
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
    // An int with its sign needs at most eleven characters, so the sixteen-byte buffer holds any
    // value.
    const auto end = std::to_chars(std::begin(digits), std::end(digits), *number).ptr;
    QString out;
    out.reserve(label.size() + (end - digits));
    out += label;
    out += QLatin1StringView(digits, end - digits);
    return out;
}

Money shownMoney(const QString& text, const QLocale& locale)
{
    // Text that does not parse in the locale counts as zero.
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
    // Points above zero make an award; zero, negative or missing points count as a redemption.
    return row.Point.value_or(Money()) > Money() ? ReceiptKind::PointsAward : ReceiptKind::PointsRedemption;
}

QStringList ReceiptBuilder::lines(const CompanyRules& company, const TransTabRow& row,
                                  const ReceiptRequest& request, const QLocale& locale,
                                  const std::optional<NextExpiry>& nextExpiry)
{
    const ReceiptKind kind = kindOf(request, row);
    const KindTexts texts = textsOf(kind);
    const Money points = row.Point.value_or(Money());
    const QLatin1StringView dollar("$");
    QStringList out;
    out.reserve(25);
    out << company.CompanyName << company.Address << company.Postal
        << QString(QLatin1StringView("(Tel)") % company.Phone1)
        << QString(QLatin1StringView("RFC:") % company.TaxNumber)
        << QString(QLatin1StringView("Atendido Por:") % row.Cashier)
        << withNumber(QStringLiteral("Tarjeta Num.:"), row.CashierID) << hyphens(texts.line8) << texts.title
        << hyphens(texts.line10)
        << QString(QLatin1StringView("Cliente Nombre:") % row.FirstName % u' ' % row.LastName)
        << QString(QLatin1StringView("Tarjeta Num.:") % row.CardSerial) << hyphens(texts.line13)
        << QString(QLatin1StringView("Saldo Anterior:") % dollar % request.previousBalance);
    if (request.wallet) {
        // The wallet lines show the typed amount parsed and formatted again; the new balance falls
        // back to the row's AvailableAmount, then to zero.
        const Money typed = shownMoney(request.typedAmount, locale);
        const QLatin1StringView label(request.isPayment ? "Movimiento:" : "Total:");
        out << QString(label % dollar % typed.format(locale))
            << QString(QLatin1StringView("Nuevo Saldo:") % dollar %
                       request.newBalance.value_or(row.AvailableAmount.value_or(Money())).format(locale));
    } else {
        // Without a stored balance, the shown previous balance is parsed and the row's points are
        // added: 100.00 shown with 25 points gives 125.00, and a redemption's negative points
        // lower it.
        const Money after = request.newBalance.value_or(shownMoney(request.previousBalance, locale) + points);
        out << QString(QLatin1StringView("Total:") % dollar % points.format(locale))
            << QString(QLatin1StringView("Nuevo Saldo:") % dollar % after.format(locale));
    }
    if (nextExpiry)
        out << nextExpiry->text(locale);
    // The three empty strings end the ticket with blank lines, and text() gives each of them its
    // own CR LF.
    out << hyphens(texts.line17) << QString(QLatin1StringView("Sucursal:") % row.RetailerNum)
        << QString(QLatin1StringView("Fecha") % dayMonthYear(row.sDate))
        << QString(QLatin1StringView("Recibo Num.:") % QString::number(request.TransID))
        << QStringLiteral("Gracias por su Visita") << QString() << QString() << QString();
    return out;
}

QString ReceiptBuilder::text(const QStringList& lines)
{
    // Each line adds its length plus two for CR LF, so lines of 5 and 0 characters give 9.
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    // Written in place, once the size is known.
    QString out(size, Qt::Uninitialized);
    QChar* at = out.data();
    for (const QString& line : lines) {
        at = std::copy_n(line.constData(), line.size(), at);
        *at++ = u'\r';
        *at++ = u'\n';
    }
    return out;
}

QString ReceiptBuilder::build(const ReceiptRequest& request) const
{
    const auto rows = TransactionRepository::findForReceipt(m_db, request.TransID);
    // A missing transaction raises AppError number 1 instead of printing an empty receipt.
    if (!rows)
        throw AppError(1,
                       QStringLiteral("No se encontró el movimiento %1 para el recibo.").arg(request.TransID),
                       ownErrorSource());
    // The points that lapse next as the operation left them, from the day it was stored.
    const auto nextExpiry = PointExpiryQueries(m_db).nextExpiry(rows->row.CardSerial, rows->row.sDate.date());
    // The company rules come from the company row read with the transaction, not from the rules
    // the till opened with.
    return text(lines(CompanyRules::from(rows->company), rows->row, request, m_locale, nextExpiry));
}

} // namespace kavuro
