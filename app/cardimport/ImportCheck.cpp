/*
 * Checks a sheet's rows before an import and writes nothing. checkRows first finds the card
 * numbers the file repeats, then a RowJudge builds each row's card and NIP through the mapping and
 * collects its problems: required fields, storable texts, the e-mail, both amounts and the number.
 * Each row is counted in exactly one of three places: already imported, refused, or ready.
 * exactAmount parses amounts into hundredths, and problemsCsv writes the problem list for a
 * spreadsheet.
 */
#include "ImportCheck.h"

#include "MailValidation.h"

namespace kavuro {

namespace {

QString cell(const QStringList& row, int column)
{
    // A column of -1, or one past the end of a short row, reads as empty, so a row with fewer
    // cells than the header is judged with blanks.
    return column >= 0 && column < row.size() ? row.at(column) : QString();
}

Card cardOf(const QStringList& row, const ColumnMapping& mapping)
{
    Card card;
    const std::pair<CardField, QString Card::*> texts[] = {
        {CardField::CardSerial, &Card::CardSerial}, {CardField::FirstName, &Card::FirstName},
        {CardField::LastName, &Card::LastName},     {CardField::Email, &Card::Email},
        {CardField::Phone, &Card::Phone1},          {CardField::Address, &Card::Address},
        {CardField::City, &Card::City},             {CardField::State, &Card::State},
        {CardField::Country, &Card::County},        {CardField::Postal, &Card::Postal},
        {CardField::Age, &Card::Age},
    };
    for (const auto& [field, member] : texts)
        card.*member = cell(row, mapping.of(field));
    // The number is cleaned after all texts are copied; repeatedNumbers uses the same cleaning, so
    // both compare numbers alike.
    card.CardSerial = CardRepository::cleanCardNumber(card.CardSerial);
    card.Active = 0;
    card.ExpMode = 0;
    return card;
}

QString amountProblem(CardField field, const QString& text, QChar separator)
{
    return QStringLiteral("El campo %1 no es una cantidad exacta con el separador decimal «%2» "
                          "(sin signo ni separador de miles, hasta dos decimales): «%3»")
        .arg(cardFieldLabel(field), separator, text);
}

// Rows by card number, for the numbers the file repeats.
QHash<QString, QList<int>> repeatedNumbers(const SheetTable& table, int column)
{
    QHash<QString, QList<int>> rows;
    for (int i = 0; i < table.rows.size(); ++i) {
        const QString number = CardRepository::cleanCardNumber(cell(table.rows.at(i), column));
        // Rows are numbered as the file shows them: the header is row 1, so table row 0 is file
        // row 2.
        if (!number.isEmpty())
            rows[number] << i + 2;
    }
    for (auto it = rows.begin(); it != rows.end();)
        it = it.value().size() > 1 ? std::next(it) : rows.erase(it);
    return rows;
}

QString rowList(const QList<int>& rows)
{
    QStringList texts;
    for (int row : rows)
        texts << QString::number(row);
    return texts.join(QStringLiteral(", "));
}

class RowJudge
{
public:
    RowJudge(const ImportRules& rules, const KnownCards& known, const QHash<QString, QList<int>>& repeated)
        : m_rules(rules), m_known(known), m_repeated(repeated)
    {
    }

    // The row's problems; `alreadyImported` when an earlier import brought its card in.
    QStringList judge(const QStringList& row, ImportRow& out, bool& alreadyImported) const
    {
        QStringList problems;
        out.card = cardOf(row, m_rules.mapping);
        // When the company does not ask for NIPs, a NIP column is ignored even if it is mapped.
        out.nip = m_rules.nipAsked ? cell(row, m_rules.mapping.of(CardField::Nip)) : QString();
        for (const CardService::RequiredField field : CardService::missingFields(out.card, out.nip, m_rules.nipAsked))
            problems << CardService::requiredMessage(field);
        if (const auto refusal = CardService::unstorableField(out.card, out.nip))
            problems << *refusal;
        if (!out.card.Email.isEmpty() && !isValidMailAddress(out.card.Email.trimmed()))
            problems << QStringLiteral("El Email «%1» no es una dirección de correo válida").arg(out.card.Email);
        // Both amounts are read even after earlier problems, so a row reports all of its problems
        // at once.
        amount(row, CardField::Wallet, out.card.AvailableAmount, problems);
        amount(row, CardField::Points, out.card.LoyaltyPoint, problems);
        number(out.card, problems, alreadyImported);
        return problems;
    }

private:
    void amount(const QStringList& row, CardField field, Money& into, QStringList& problems) const
    {
        const QString text = cell(row, m_rules.mapping.of(field));
        if (const auto value = exactAmount(text, m_rules.decimalSeparator))
            into = *value;
        else
            problems << amountProblem(field, text, m_rules.decimalSeparator);
    }

    void number(const Card& card, QStringList& problems, bool& alreadyImported) const
    {
        const QString& number = card.CardSerial;
        if (number.isEmpty())
            return;
        // A repeated number is reported on each of its rows and ends the number checks, so none of
        // those rows is ready or counted as already imported.
        if (const auto repeated = m_repeated.constFind(number); repeated != m_repeated.cend()) {
            problems << QStringLiteral("El Numero de Tarjeta %1 se repite en las filas %2 del archivo")
                            .arg(number, rowList(*repeated));
            return;
        }
        if (const auto imported = m_known.imported.constFind(number); imported != m_known.imported.cend()) {
            alreadyImported = true;
            // Imported once, never again: a changed balance is the office's to adjust.
            if (imported->wallet != card.AvailableAmount || imported->points != card.LoyaltyPoint)
                problems << QStringLiteral("La tarjeta ya se importó de %1 (fila %2) con saldo %3 y puntos %4; "
                                           "no se vuelve a importar")
                                .arg(imported->fileName)
                                .arg(imported->fileRow)
                                .arg(imported->wallet.format(), imported->points.format());
            return;
        }
        if (const auto refusal = CardService::refusedNumber(number, m_known))
            problems << refusal->trimmed();
    }

    const ImportRules& m_rules;
    const KnownCards& m_known;
    const QHash<QString, QList<int>>& m_repeated;
};

} // namespace

std::optional<QString> missingColumn(const ImportRules& rules)
{
    QList<CardField> needed = {CardField::CardSerial, CardField::FirstName, CardField::LastName, CardField::Email};
    if (rules.nipAsked)
        needed << CardField::Nip;
    for (const CardField field : needed)
        if (rules.mapping.of(field) < 0)
            return QStringLiteral("Asigne una columna del archivo al campo %1: es un dato necesario.")
                .arg(cardFieldLabel(field));
    return std::nullopt;
}

ImportCheckResult checkRows(const SheetTable& table, const ImportRules& rules, const KnownCards& known)
{
    ImportCheckResult result;
    const auto repeated = repeatedNumbers(table, rules.mapping.of(CardField::CardSerial));
    const RowJudge judge(rules, known, repeated);
    for (int i = 0; i < table.rows.size(); ++i) {
        ImportRow row;
        row.fileRow = i + 2;
        bool alreadyImported = false;
        const QStringList problems = judge.judge(table.rows.at(i), row, alreadyImported);
        ++result.rowsRead;
        for (const QString& message : problems)
            result.problems << ImportProblem{row.fileRow, row.card.CardSerial, message};
        if (alreadyImported)
            ++result.alreadyImported;
        else if (!problems.isEmpty())
            ++result.refusedRows;
        else
            result.ready << std::move(row);
    }
    return result;
}

std::optional<Money> exactAmount(const QString& text, QChar decimalSeparator)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return Money();
    const qsizetype separator = trimmed.indexOf(decimalSeparator);
    const QStringView whole = QStringView(trimmed).left(separator < 0 ? trimmed.size() : separator);
    const QStringView decimals = separator < 0 ? QStringView() : QStringView(trimmed).mid(separator + 1);
    const auto digits = [](QStringView part) {
        return std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    // The whole part may have up to 13 digits, and a separator needs one or two digits after it.
    // With ',' as the separator, "12," and "1.234" fail, while "12,5" gives 1250 hundredths.
    if (whole.isEmpty() || whole.size() > 13 || !digits(whole) || decimals.size() > 2 || !digits(decimals) ||
        (separator >= 0 && decimals.isEmpty()))
        return std::nullopt;
    // 13 digits times 100 stays far below the qint64 limit, so the sum is safe to compare with
    // kMaxHundredths afterwards.
    qint64 hundredths = whole.toLongLong() * 100;
    if (!decimals.isEmpty())
        hundredths += decimals.toInt() * (decimals.size() == 1 ? 10 : 1);
    if (hundredths > Money::kMaxHundredths)
        return std::nullopt;
    return Money::fromHundredths(hundredths);
}

QByteArray problemsCsv(const QList<ImportProblem>& problems)
{
    const auto quoted = [](QString text) {
        // A spreadsheet would run a cell that begins like a formula.
        if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.front()))
            text.prepend(u'\'');
        // Inner double quotes are doubled and the whole cell is quoted, so a ';' or a line break
        // inside a message stays in one cell.
        return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    QString out = QStringLiteral("Fila;Tarjeta;Problema\r\n");
    for (const ImportProblem& problem : problems)
        out += QString::number(problem.fileRow) + u';' + quoted(problem.cardNumber) + u';' +
               quoted(problem.message) + QStringLiteral("\r\n");
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace kavuro
