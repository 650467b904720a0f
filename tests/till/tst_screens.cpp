/*
 * Drives the points till (frmPuntos) and the wallet till (frmMonedero) through their widgets as a
 * card reader and a cashier would, over a fresh database set up by TillDesk. Each test checks the
 * messages shown, the TransTab rows stored, card 1001's balances, the receipt lines and the fields
 * left on screen. Keystrokes are typed directly or played from a small script language (play), and
 * the data-driven rows run once per locale so a comma decimal separator is covered too. A key
 * clock on each screen lets a script tell a reader's burst from typing by hand. Other cases make
 * the insert fail through a trigger, and print to a real CUPS queue when one is configured.
 */
#include "CompanyRepository.h"
#include "Database.h"
#include "LotSeed.h"
#include "ScreenFixture.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "frmAyuda1.h"
#include "frmAyuda3.h"
#include "frmMonedero.h"
#include "frmPuntos.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <optional>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// The till code is registered for this PC in the config database and then selected, so the screens
// find their till and the printer given to it.
const QString kTillCode = QStringLiteral("CAJA-PRUEBA-0001");

// A logged-in cashier on a till of this PC, over a fresh file database with
// one card: 120.00 points, 100.00 in the wallet, 500.00 of purchases.
struct TillDesk : ScreenFixture
{
    // Each desk takes its own company rules and a printer name; the default name is one no queue
    // carries, and printing() passes the test queue's name instead.
    explicit TillDesk(const RulesSeed& rules = {},
                      const QString& printer = QStringLiteral("Impresora que no existe"))
    {
        setCompany(main(), dialect(), rules);
        // Amounts are given in hundredths: 12000 is 120.00 points, 10000 is 100.00 in the wallet
        // and 50000 is 500.00 of purchases, the "120.00 100.00 500.00" every unchanged balance
        // check expects.
        addCard(main(), dialect(),
                {.points = Money::fromHundredths(12000),
                 .wallet = Money::fromHundredths(10000),
                 .purchases = Money::fromHundredths(50000)});
        addTill(config(), kTillCode, printer);
        logIn(cashier());
        setTill(kTillCode);
    }

    // The keyboard's clock: each key comes keyGap ms after the one before,
    // a cashier's pace unless a card reader is typing.
    qint64 keyTime = 0;
    // 200 ms between keys counts as hand typing; play() lowers the gap to 4 ms only for a burst
    // and sets it back afterwards.
    qint64 keyGap = 200;

    // Must be called before keys are sent: each key event asks the lambda for its time, which
    // moves keyTime on by the current gap, so three hand-typed keys from zero read 200, 400 and
    // 600.
    void timeKeys(TillScreen& screen)
    {
        screen.setKeyClock([this](const QKeyEvent&) { return keyTime += keyGap; });
    }
};

QString balances(TillDesk& desk)
{
    const CardBalances b = balancesOf(desk.main(), QStringLiteral("1001"));
    return b.points.toSqlString() + u' ' + b.wallet.toSqlString() + u' ' + b.purchases.toSqlString();
}

// Carriage returns are stripped so the lines compare equal whether the box ends them with \r\n or
// \n; index 0 is the receipt's first line.
QStringList ticketLines(QWidget* screen)
{
    QStringList lines = child<QTextEdit>(screen, QStringLiteral("txtTicket"))->toPlainText().split(u'\n');
    for (QString& line : lines)
        line.remove(u'\r');
    return lines;
}

// The next field is judged by its base colour matching the screen's highlight colour, not by which
// widget has focus.
bool isNextField(QWidget* screen, const QString& name)
{
    return child(screen, name)->palette().color(QPalette::Base) == TillScreen::nextFieldColour();
}

// The card reader and the cashier as a script: "card:N" reads a card into
// the number box (click, number, Enter), "burst:NAME:N" is the reader typing
// N and Enter into another box, "hand:NAME:TEXT" the cashier typing TEXT and
// Enter there, "answer:yes|no" the cashier's answer to the next question,
// "box:NAME:TEXT" types into a box,
// "key:NAME:Return|Down" presses a key there, "pad:C" presses a keypad
// button, "other:COLUMN:DELTA" is another till changing card 1001 meanwhile.
void play(QWidget* screen, TillDesk& desk, const QString& script)
{
    // Button numbers follow this list: "1" is cmdDigits_0, "0" is cmdDigits_9 and "." is
    // cmdDigits_10.
    const QStringList pad{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "."};
    // Steps are split on '|' and their parts on ':', so a text inside a script can hold neither
    // character; "1.234,56" works as one part.
    for (const QString& step : script.split(u'|')) {
        const QStringList part = step.split(u':');
        if (part[0] == QLatin1String("card")) {
            readCard(screen, part[1]);
        } else if (part[0] == QLatin1String("box")) {
            type(screen, part[1], part[2]);
        } else if (part[0] == QLatin1String("key")) {
            type(screen, part[1], QString(),
                 part[2] == QLatin1String("Down") ? Qt::Key_Down : Qt::Key_Return);
        } else if (part[0] == QLatin1String("pad")) {
            QTest::mouseClick(
                child<QPushButton>(screen, QStringLiteral("cmdDigits_%1").arg(pad.indexOf(part[1]))),
                Qt::LeftButton);
        } else if (part[0] == QLatin1String("burst")) {
            // A burst starts 1000 ms after the previous key and then runs at 4 ms a key, so the
            // screen's clock sees both the pause and a reader's speed.
            desk.keyTime += 1000; // the next customer's card comes after a pause
            desk.keyGap = 4;      // a card reader: a few milliseconds a key, then Enter
            type(screen, part[1], part[2], Qt::Key_Return);
            desk.keyGap = 200;
        } else if (part[0] == QLatin1String("hand")) {
            type(screen, part[1], part[2], Qt::Key_Return);
        } else if (part[0] == QLatin1String("answer")) {
            // The answer is queued before the step that asks; rows with no answer step expect the
            // question followed by the not-confirmed message.
            desk.dialogs().answers.enqueue(part[1] == QLatin1String("yes") ? DialogAnswer::Yes
                                                                           : DialogAnswer::No);
        } else if (part[0] == QLatin1String("other")) {
            // Changes card 1001 behind the screen, as another till would: the column name goes
            // into the SQL text and the delta is bound as a number, so "other:LoyaltyPoint:-100"
            // takes 120.00 points down to 20.00.
            runSql(desk.main(),
                   QStringLiteral("UPDATE Card SET %1 = %1 + :delta WHERE CardSerial = '1001'").arg(part[1]),
                   {{QStringLiteral("delta"), part[2].toDouble()}});
        } else {
            // An unknown step aborts the whole run instead of being skipped, so a mistyped script
            // cannot pass unnoticed.
            qFatal("unknown step %s", qPrintable(step));
        }
    }
}

// Amounts written with "." in a table, as the locale shows them.
QString shown(QString text)
{
    // Replaces every '.' with the default locale's decimal point: under es_ES "Saldo
    // Anterior:$120.00" becomes "Saldo Anterior:$120,00"; under es_MX nothing changes.
    return text.replace(u'.', QLocale().decimalPoint());
}

// Adds the row once for es_MX and once for es_ES, named by screen, locale and description, so each
// script runs with a point and with a comma as the decimal separator.
void addLocaleRows(const char* screen, const char* name, const QString& script, const QStringList& messages,
                   int rows, const QString& after, const QStringList& receipt, const QStringList& fields)
{
    for (const char* locale : {"es_MX", "es_ES"})
        QTest::addRow("%s %s %s", screen, locale, name)
            << QString::fromLatin1(screen) << QString::fromLatin1(locale) << script << messages << rows
            << after << receipt << fields;
}

// The columns every keystroke row fills, in the order addLocaleRows streams its values.
void addKeystrokeColumns()
{
    QTest::addColumn<QString>("screen"); // frmPuntos or frmMonedero
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("rows");            // TransTab rows stored
    QTest::addColumn<QString>("after");       // card 1001: points wallet purchases
    QTest::addColumn<QStringList>("receipt"); // lines 14 to 16 of the last receipt
    QTest::addColumn<QStringList>("fields");  // "control=text" on screen at the end
}

// Must run inside keystrokes(), since QFETCH reads the current row; it compares messages, TransTab
// rows, balances, receipt lines and fields in that order, so a failing row reports the first of
// these that differs.
void checkKeystrokes(QWidget* screen, TillDesk& desk)
{
    QFETCH(QStringList, messages);
    QFETCH(int, rows);
    QFETCH(QString, after);
    QFETCH(QStringList, receipt);
    QFETCH(QStringList, fields);
    // "{d}" in a message stands for the locale's decimal separator.
    for (QString& message : messages)
        message.replace(QStringLiteral("{d}"), QLocale().decimalPoint());
    QCOMPARE(desk.dialogs().messageTexts(), messages);
    QCOMPARE(transCount(desk.main()), qint64(rows));
    QCOMPARE(balances(desk), after);
    // An empty receipt list skips the receipt check; otherwise mid(13, 3) takes the lines at
    // indices 13 to 15, the previous balance, the total and the new balance in the rows here.
    if (!receipt.isEmpty()) {
        for (QString& line : receipt)
            line = shown(line);
        QCOMPARE(ticketLines(screen).mid(13, 3), receipt);
    }
    for (const QString& field : fields) {
        // "name==text": the text as it stands, not as the locale shows amounts.
        const qsizetype eq = field.indexOf(u'=');
        if (field.mid(eq + 1).startsWith(u'='))
            QCOMPARE(text(screen, field.left(eq)), field.mid(eq + 2));
        else
            QCOMPARE(text(screen, field.left(eq)), shown(field.mid(eq + 1)));
    }
}

// The second card a reader may bring while the first is shown.
void addSecondCard(TillDesk& desk)
{
    // Only the serial and the name are given; the reader rows expect the card to show as Activa
    // with 0.00.
    addCard(desk.main(), desk.dialect(),
            {.serial = QStringLiteral("1002"),
             .firstName = QStringLiteral("Pedro"),
             .lastName = QStringLiteral("Páramo")});
}

// Saves a PNG only when KAVURO_TILL_SHOTS names a folder, and otherwise returns at once; the 100
// ms wait processes pending events before the grab.
void shoot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KAVURO_TILL_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(100);
    widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

// The question a till asks for an amount above the company's (1000.00 in the keystroke tests).
QString confirmQuestion(const QString& amount)
{
    // The amount gets "{d}00" appended and checkKeystrokes turns each "{d}" into the locale's
    // separator, so "1002" reads "1002.00" under es_MX and "1002,00" under es_ES.
    return QStringLiteral(
               "¿Es correcta la cantidad %1{d}00? Pasa de 1000{d}00, la cantidad que la empresa pide "
               "confirmar.")
        .arg(amount);
}
// What the till says once a confirmation question is answered no.
const QString kNotConfirmed = QStringLiteral("La cantidad no se confirmó. No se guardó nada.");
// The refusal note for a third decimal, and for grouped amounts such as 1.234,56 once the comma
// would start a third decimal.
const QString kTwoDecimals =
    QStringLiteral("Una cantidad lleva a lo más dos decimales, los centavos; no escriba separador de miles.");
// Names the refused character, as for '-' in "-5" and 'e' in "1e5".
QString notAnAmount(QChar c)
{
    return QStringLiteral("«%1» no va en una cantidad: escriba solo números y un punto o una coma para los "
                          "centavos.")
        .arg(c);
}
// What Enter says when the box refused a keystroke of the amount shown.
QString lookAgain(const QString& note)
{
    // Wraps one of the refusal notes; the rows expect it on the first Enter after a refused
    // keystroke, and a second Enter stores what the box then shows.
    return QStringLiteral(
               "No se guardó nada: la cantidad no quedó como se escribió (%1) Revise la cantidad y "
               "oprima Enter otra vez.")
        .arg(note);
}

// The company's confirmation amount of the keystroke tests.
void confirmAbove1000(TillDesk& desk)
{
    // 100000 hundredths is 1000.00: the rows expect 1002 to ask for confirmation and exactly 1000
    // to ask nothing.
    CompanyRepository(desk.main()).setTillConfirmAmount(Money::fromHundredths(100000));
}

// The points till's rows: the card reader and the company's amount.
void addPointsReaderRows()
{
    // Card 1001's balances as TillDesk creates them, expected by every row that stores nothing.
    const QString untouched = QStringLiteral("120.00 100.00 500.00");
    addLocaleRows("frmPuntos",
                  "a new card read with an amount typed is looked up, the amounts cleared, nothing stored",
                  "card:1001|box:txtCompra:200|card:1002", {}, 0, untouched, {},
                  {"lblCardName=Pedro Páramo", "lblNewA=0.00", "txtEstatus=Activa", "txtCompra=", "txtAdd="});
    // What a next-card read leaves: the second card shown, its number in the code box and both
    // amount boxes emptied.
    const QStringList nextCard{"lblCardName=Pedro Páramo", "txtCodigo=1002", "txtCompra=", "txtAdd=",
                               "txtEstatus=Activa",        "lblNewA=0.00"};
    addLocaleRows("frmPuntos", "a reader's burst into the purchase box is the next card read",
                  "card:1001|burst:txtCompra:1002", {}, 0, untouched, {}, nextCard);
    addLocaleRows("frmPuntos", "a burst after a purchase typed by hand is the next card read",
                  "card:1001|box:txtCompra:50|burst:txtCompra:1002", {}, 0, untouched, {}, nextCard);
    addLocaleRows("frmPuntos", "a burst into the points of a redemption is the next card read",
                  "card:1001|box:txtCompra:0|burst:txtAdd:1002", {}, 0, untouched, {}, nextCard);
    // An unknown number in a burst is taken as a card lookup, so the refusal clears the card and
    // both boxes and no row is stored.
    addLocaleRows("frmPuntos", "a burst of an unknown card is refused as a card",
                  "card:1001|burst:txtCompra:99999", {"Esta Tarjeta no cuenta con registros"}, 0, untouched,
                  {}, {"lblCardName=", "txtCompra=", "txtCodigo="});
    // Typed at 200 ms a key, 1002 is a purchase: once confirmed, points rise by 50.10, 5% of 1002,
    // to 170.10 and purchases reach 1502.00.
    addLocaleRows(
        "frmPuntos", "the number typed by hand is a purchase, above the company's amount once confirmed",
        "card:1001|answer:yes|hand:txtCompra:1002", {confirmQuestion("1002")}, 1, "170.10 100.00 1502.00",
        {"Saldo Anterior:$120.00", "Total:$50.10", "Nuevo Saldo:$170.10"}, {});
    addLocaleRows("frmPuntos", "a purchase above the company's amount not confirmed stores nothing",
                  "card:1001|hand:txtCompra:1002", {confirmQuestion("1002"), kNotConfirmed}, 0, untouched, {},
                  {"txtCompra=1002", "lblCardName=Lupita Ramírez"});
    // 1000 is not above the company's amount, so it is stored without a question: 50.00 points and
    // 1500.00 of purchases.
    addLocaleRows("frmPuntos", "a purchase of the company's amount asks nothing",
                  "card:1001|hand:txtCompra:1000", {}, 1, "170.00 100.00 1500.00", {}, {});
}

// The points till's rows: what the purchase and points boxes take.
void addPointsAmountRows()
{
    const QString untouched = QStringLiteral("120.00 100.00 500.00");
    // The message keeps its leading space, as the screen shows it.
    const QString notEnough = QStringLiteral(" No tiene suficiente Puntos para hacer esta operacion");
    // The box keeps "1.23" after the refused keystrokes; the "==" form compares it as written,
    // because the box holds the typed point in both locales.
    addLocaleRows("frmPuntos", "a grouped amount loses keystrokes visibly and Enter stores nothing",
                  "card:1001|box:txtCompra:1.234,56|key:txtCompra:Return", {lookAgain(kTwoDecimals)}, 0,
                  untouched, {}, {"txtCompra==1.23"});
    addLocaleRows("frmPuntos", "a minus sign is refused as typed and Enter stores nothing",
                  "card:1001|box:txtCompra:-5|key:txtCompra:Return", {lookAgain(notAnAmount(u'-'))}, 0,
                  untouched, {}, {"txtCompra==5"});
    addLocaleRows("frmPuntos", "an exponent is refused as typed and Enter stores nothing",
                  "card:1001|box:txtCompra:1e5|key:txtCompra:Return", {lookAgain(notAnAmount(u'e'))}, 0,
                  untouched, {}, {"txtCompra==15"});
    // "-5" leaves "5" in the box; the first Enter warns, the second stores 5, giving 505.00 of
    // purchases and 0.25 points more.
    addLocaleRows("frmPuntos", "once looked at again, Enter stores what the box shows",
                  "card:1001|box:txtCompra:-5|key:txtCompra:Return|key:txtCompra:Return",
                  {lookAgain(notAnAmount(u'-'))}, 1, "120.25 100.00 505.00",
                  {"Saldo Anterior:$120.00", "Total:$0.25", "Nuevo Saldo:$120.25"}, {});
    // A purchase of 200 computes 10 points; the keypad's 5 and 0 leave them as they are, so the
    // award is 10.00 and purchases reach 700.00.
    addLocaleRows("frmPuntos", "the keypad leaves the computed points alone",
                  "card:1001|box:txtCompra:200|pad:5|pad:0|key:txtCompra:Return", {}, 1,
                  "130.00 100.00 700.00", {"Saldo Anterior:$120.00", "Total:$10.00", "Nuevo Saldo:$130.00"},
                  {});
    // 12.34 computes 0.617 points, stored rounded to 0.62, so the balance becomes 120.62.
    addLocaleRows("frmPuntos", "a typed point separates the decimals",
                  "card:1001|box:txtCompra:12.34|key:txtCompra:Return", {}, 1, "120.62 100.00 512.34",
                  {"Saldo Anterior:$120.00", "Total:$0.62", "Nuevo Saldo:$120.62"}, {});
    addLocaleRows("frmPuntos", "a typed comma separates the decimals",
                  "card:1001|box:txtCompra:12,34|key:txtCompra:Return", {}, 1, "120.62 100.00 512.34", {},
                  {});
    // A purchase of 0 opens a redemption; the keypad keys 1, . and 5 make it 1.50, and Down takes
    // that off, leaving 118.50 with purchases unchanged.
    addLocaleRows("frmPuntos", "keypad point on a redemption",
                  "card:1001|box:txtCompra:0|pad:1|pad:.|pad:5|key:txtAdd:Down", {}, 1,
                  "118.50 100.00 500.00", {"Saldo Anterior:$120.00", "Total:$-1.50", "Nuevo Saldo:$118.50"},
                  {});
    // Twenty nines are cut to the twelve the row expects; no Enter follows, so nothing is stored.
    addLocaleRows("frmPuntos", "twenty digits stop at the limit",
                  "card:1001|box:txtCompra:0|box:txtAdd:99999999999999999999", {}, 0, untouched, {},
                  {"txtAdd=999999999999"});
    addLocaleRows("frmPuntos", "purchase typed with twenty digits stops at the limit",
                  "card:1001|box:txtCompra:99999999999999999999", {}, 0, untouched, {},
                  {"txtCompra=999999999999"});
    // The 4 is refused, so the first Down warns about decimals and the second refuses the
    // remaining zero amount.
    addLocaleRows("frmPuntos",
                  "a redemption of 0.004: the third decimal refused as typed, 0.00 refused at Enter",
                  "card:1001|box:txtCompra:0|box:txtAdd:0.004|key:txtAdd:Down|key:txtAdd:Down",
                  {lookAgain(kTwoDecimals), "La Cantidad debe ser mayor a 0"}, 0, untouched, {}, {});
    addLocaleRows("frmPuntos", "a third decimal is refused as typed and Enter stores nothing",
                  "card:1001|box:txtCompra:12.345|key:txtCompra:Return", {lookAgain(kTwoDecimals)}, 0,
                  untouched, {}, {"txtCompra==12.34"});
    // Another till takes 100 points first, leaving 20.00; redeeming 50 is refused and the screen
    // shows 20.00 instead of the 120.00 it read.
    addLocaleRows("frmPuntos", "another till spent the points: the screen shows what is left",
                  "card:1001|other:LoyaltyPoint:-100|box:txtCompra:0|box:txtAdd:50|key:txtAdd:Down",
                  {notEnough}, 0, "20.00 100.00 500.00", {}, {"lblNewA=20.00", "txtAdd="});
    // 55 points arrive from elsewhere before the award, so the receipt starts from 175.00, not
    // from the 120.00 the screen read, and ends at 185.00.
    addLocaleRows("frmPuntos", "an award from a stale screen adds up on its receipt",
                  "card:1001|other:LoyaltyPoint:55|box:txtCompra:200|key:txtCompra:Return", {}, 1,
                  "185.00 100.00 700.00", {"Saldo Anterior:$175.00", "Total:$10.00", "Nuevo Saldo:$185.00"},
                  {});
    // 9999 matches no card, and every field of the card shown before is cleared back to the
    // waiting state.
    addLocaleRows("frmPuntos", "a refused lookup clears the card shown before", "card:1001|card:9999",
                  {"Esta Tarjeta no cuenta con registros"}, 0, untouched, {},
                  {"txtEstatus=Scan Card", "lblNewA=", "txtValue=", "lblCardName=", "txtLast="});
}

// The wallet till's rows: the card reader and the company's amount.
void addWalletReaderRows()
{
    // Card 1001's balances as TillDesk creates them, expected by every row that stores nothing.
    const QString untouched = QStringLiteral("120.00 100.00 500.00");
    addLocaleRows("frmMonedero",
                  "a new card read with an amount typed is looked up, the amount cleared, nothing stored",
                  "card:1001|box:txtAdd:50|card:1002", {}, 0, untouched, {},
                  {"lblCardName=Pedro Páramo", "lblSaldoNew=0.00", "txtEstatus=Activa", "txtAdd="});
    // The wallet screen's fields after a next-card read: the second card, its number and an empty
    // amount box.
    const QStringList nextCard{"lblCardName=Pedro Páramo", "txtCodigo=1002", "txtAdd=", "lblSaldoNew=0.00"};
    addLocaleRows("frmMonedero", "a reader's burst into the amount box is the next card read",
                  "card:1001|burst:txtAdd:1002", {}, 0, untouched, {}, nextCard);
    addLocaleRows("frmMonedero", "a burst after an amount typed by hand is the next card read",
                  "card:1001|box:txtAdd:50|burst:txtAdd:1002", {}, 0, untouched, {}, nextCard);
    // Fifteen digits in a burst go to the lookup as one card number, never into the amount box,
    // and the amount notice stays empty.
    addLocaleRows("frmMonedero", "a long card number in a burst is looked up whole, never an amount",
                  "card:1001|burst:txtAdd:123456789012345", {"Esta Tarjeta no cuenta con registros"}, 0,
                  untouched, {}, {"txtAdd=", "lblCardName=", "lblAvisoCantidad=="});
    // A confirmed load of 1002 takes the wallet from 100.00 to 1102.00, and points rise by 50.10
    // as for a purchase of the same amount.
    addLocaleRows(
        "frmMonedero", "the number typed by hand is a load, above the company's amount once confirmed",
        "card:1001|answer:yes|hand:txtAdd:1002", {confirmQuestion("1002")}, 1, "170.10 1102.00 1502.00",
        {"Saldo Anterior:$100.00", "Total:$1002.00", "Nuevo Saldo:$1102.00"}, {});
    addLocaleRows("frmMonedero", "a load above the company's amount not confirmed stores nothing",
                  "card:1001|hand:txtAdd:1002", {confirmQuestion("1002"), kNotConfirmed}, 0, untouched, {},
                  {"txtAdd=1002"});
    // The keypad's 2000 takes the same confirmation path as a typed amount; with no answer queued
    // it ends not confirmed and stays in the box.
    addLocaleRows("frmMonedero", "the keypad's amount above the company's asks too",
                  "card:1001|pad:2|pad:0|pad:0|pad:0|key:txtAdd:Return",
                  {confirmQuestion("2000"), kNotConfirmed}, 0, untouched, {}, {"txtAdd=2000"});
}

// The wallet till's rows: what the amount box takes.
void addWalletAmountRows()
{
    const QString untouched = QStringLiteral("120.00 100.00 500.00");
    addLocaleRows("frmMonedero", "a grouped amount loses keystrokes visibly and Enter stores nothing",
                  "card:1001|box:txtAdd:1.234,56|key:txtAdd:Return", {lookAgain(kTwoDecimals)}, 0, untouched,
                  {}, {"txtAdd==1.23"});
    addLocaleRows("frmMonedero", "a minus sign is refused as typed and Enter stores nothing",
                  "card:1001|box:txtAdd:-5|key:txtAdd:Return", {lookAgain(notAnAmount(u'-'))}, 0, untouched,
                  {}, {"txtAdd==5"});
    addLocaleRows("frmMonedero", "an exponent is refused as typed and Enter stores nothing",
                  "card:1001|box:txtAdd:1e5|key:txtAdd:Return", {lookAgain(notAnAmount(u'e'))}, 0, untouched,
                  {}, {"txtAdd==15"});
    // "-5" becomes a load of 5 on the second Enter: wallet 105.00, purchases 505.00, points
    // 120.25.
    addLocaleRows("frmMonedero", "once looked at again, Enter stores what the box shows",
                  "card:1001|box:txtAdd:-5|key:txtAdd:Return|key:txtAdd:Return",
                  {lookAgain(notAnAmount(u'-'))}, 1, "120.25 105.00 505.00", {}, {});
    // A load of 12.5 adds 0.625 points, which the row expects as 120.63.
    addLocaleRows("frmMonedero", "a typed point separates the decimals",
                  "card:1001|box:txtAdd:12.5|key:txtAdd:Return", {}, 1, "120.63 112.50 512.50",
                  {"Saldo Anterior:$100.00", "Total:$12.50", "Nuevo Saldo:$112.50"}, {});
    addLocaleRows("frmMonedero", "a typed comma separates the decimals",
                  "card:1001|box:txtAdd:12,5|key:txtAdd:Return", {}, 1, "120.63 112.50 512.50", {}, {});
    // Down pays from the wallet: 1.50 leaves 98.50, the receipt line reads Movimiento instead of
    // Total, and points and purchases stay.
    addLocaleRows("frmMonedero", "keypad point", "card:1001|pad:1|pad:.|pad:5|key:txtAdd:Down", {}, 1,
                  "120.00 98.50 500.00", {"Saldo Anterior:$100.00", "Movimiento:$1.50", "Nuevo Saldo:$98.50"},
                  {});
    addLocaleRows("frmMonedero", "twenty digits stop at the limit",
                  "card:1001|box:txtAdd:99999999999999999999", {}, 0, untouched, {}, {"txtAdd=999999999999"});
    addLocaleRows("frmMonedero", "a load of 0.004: the third decimal refused as typed, 0.00 refused at Enter",
                  "card:1001|box:txtAdd:0.004|key:txtAdd:Return|key:txtAdd:Return",
                  {lookAgain(kTwoDecimals), "La Cantidad debe ser mayor a 0"}, 0, untouched, {}, {});
    // 80 spent elsewhere leaves 20.00, so paying 30 is refused and the screen shows 20.00.
    addLocaleRows("frmMonedero", "another till spent the wallet: the screen shows what is left",
                  "card:1001|other:AvailableAmount:-80|box:txtAdd:30|key:txtAdd:Down",
                  {" No tiene suficiente saldo para hacer esta operacion"}, 0, "120.00 20.00 500.00", {},
                  {"lblSaldoNew=20.00", "txtAdd="});
    // 45 spent elsewhere leaves 55.00; the load of 10 ends at 65.00 and its receipt starts from
    // 55.00.
    addLocaleRows("frmMonedero", "a load from a stale screen adds up on its receipt",
                  "card:1001|other:AvailableAmount:-45|box:txtAdd:10|key:txtAdd:Return", {}, 1,
                  "120.50 65.00 510.00", {"Saldo Anterior:$55.00", "Total:$10.00", "Nuevo Saldo:$65.00"}, {});
    // 9999 matches no card, and the wallet screen's fields of the card shown before are cleared.
    addLocaleRows("frmMonedero", "a refused lookup clears the card shown before", "card:1001|card:9999",
                  {"Esta Tarjeta no cuenta con registros"}, 0, untouched, {},
                  {"txtEstatus=Scan Card", "lblSaldoNew=", "lblSaldoPuntos=", "lblCardName="});
}

} // namespace

// The points and wallet tills driven as a card reader and a cashier drive them.
class tst_tillscreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pointsAwardWithEnter();
    void pointsRedemptionWithDownArrow();
    void pointsRefusals();
    void lookupRefusalsAtTheScreen();
    void walletLoadAndPayment();
    void pointsThatLapseShowOnBothTills();
    void walletRefusals();
    void helpPanels();
    void escapeCloses();
    void keystrokes_data();
    void keystrokes();
    void failedStatementRollsTheCardBack_data();
    void failedStatementRollsTheCardBack();
    void printing_data();
    void printing();
};

void tst_tillscreens::pointsAwardWithEnter()
{
    TillDesk desk;
    frmPuntos screen(desk.context());
    showActive(&screen);
    QCOMPARE(desk.dialogs().messageTexts(), QStringList());
    QCOMPARE(text(&screen, "txtEstatus"), QStringLiteral("Scan Card"));
    // Before any card, the status reads Scan Card and the code box is the highlighted next field.
    QVERIFY(isNextField(&screen, "txtCodigo"));

    readCard(&screen);
    QCOMPARE(text(&screen, "lblCardName"), QStringLiteral("Lupita Ramírez"));
    QCOMPARE(text(&screen, "txtEstatus"), QStringLiteral("Activa"));
    QCOMPARE(text(&screen, "lblNewA"), QStringLiteral("120.00"));
    QCOMPARE(text(&screen, "txtValue"), QStringLiteral("500.00"));
    QVERIFY(isNextField(&screen, "txtCompra"));
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtCompra"));

    // The purchase computes 0.617 points into a read-only box; Enter in the purchase box stores
    // them rounded to 0.62.
    type(&screen, "txtCompra", "12.34");
    QCOMPARE(text(&screen, "txtAdd"), QStringLiteral("0.617"));
    QVERIFY(child<QLineEdit>(&screen, "txtAdd")->isReadOnly());
    // The receipt number holds quotes, and the TransTab row must keep them exactly.
    type(&screen, "txtRecibo", "Ticket 'A-7'");
    type(&screen, "txtCompra", "", Qt::Key_Return);

    QCOMPARE(desk.dialogs().messageTexts().join("|"), QString());
    QCOMPARE(transCount(desk.main()), qint64(1));
    const qint64 id = text(&screen, "lblReciboNum").toLongLong();
    const QVariantMap row = transRow(desk.main(), id);
    QCOMPARE(Money::fromVariant(row.value("point")).toSqlString(), QStringLiteral("0.62"));
    QCOMPARE(row.value("posreceiptnum").toString(), QStringLiteral("Ticket 'A-7'"));
    const QStringList lines = ticketLines(&screen);
    QCOMPARE(lines.mid(7, 10), (QStringList{QString(48, u'-'), "Puntos de Lealtad:", QString(48, u'-'),
                                            "Cliente Nombre:Lupita Ramírez", "Tarjeta Num.:1001",
                                            QString(48, u'-'), "Saldo Anterior:$120.00", "Total:$0.62",
                                            "Nuevo Saldo:$120.62", QString(49, u'-')}));
    QCOMPARE(lines.at(19), QStringLiteral("Recibo Num.:%1").arg(id));
    QCOMPARE(child<QTextEdit>(&screen, "txtTicket")->alignment(), Qt::AlignHCenter);

    // Back to waiting for a card, with the receipt still shown.
    QCOMPARE(text(&screen, "txtCodigo"), QString());
    QCOMPARE(text(&screen, "txtAdd"), QStringLiteral("0"));
    QCOMPARE(text(&screen, "lblCardName"), QString());
    QCOMPARE(text(&screen, "txtEstatus"), QStringLiteral("Scan Card"));
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtCodigo"));
    QVERIFY(!ticketLines(&screen).isEmpty());
}

void tst_tillscreens::pointsRedemptionWithDownArrow()
{
    TillDesk desk;
    frmPuntos screen(desk.context());
    showActive(&screen);
    readCard(&screen);
    // A purchase of 0 makes txtAdd editable for typing the points to redeem.
    type(&screen, "txtCompra", "0");
    QVERIFY(!child<QLineEdit>(&screen, "txtAdd")->isReadOnly());
    // Enter with a purchase of 0 does nothing.
    type(&screen, "txtCompra", "", Qt::Key_Return);
    QCOMPARE(transCount(desk.main()), qint64(0));
    child<QLineEdit>(&screen, "txtAdd")->clear();
    // Down in txtAdd redeems: 120.00 minus 50 leaves 70.00, and this receipt block reads Redimir
    // de Puntos with 50-dash rules.
    type(&screen, "txtAdd", "50", Qt::Key_Down);

    QCOMPARE(desk.dialogs().messageTexts(), QStringList());
    QCOMPARE(balancesOf(desk.main(), "1001").points.toSqlString(), QStringLiteral("70.00"));
    const QStringList lines = ticketLines(&screen);
    QCOMPARE(lines.at(8), QStringLiteral("Redimir de Puntos:"));
    QCOMPARE(lines.at(9), QString(50, u'-'));
    QCOMPARE(lines.at(14), QStringLiteral("Total:$-50.00"));
    QCOMPARE(lines.at(15), QStringLiteral("Nuevo Saldo:$70.00"));
    QCOMPARE(lines.at(16), QString(50, u'-'));
}

void tst_tillscreens::pointsRefusals()
{
    // With posRequire set, a receipt or concept text is asked for before anything is stored, as
    // the second message shows.
    TillDesk desk({.posRequire = 1});
    frmPuntos screen(desk.context());
    showActive(&screen);
    ScriptedDialogs& dialogs = desk.dialogs();

    readCard(&screen);
    type(&screen, "txtCompra", "100");
    // Down with a purchase still typed is refused and the purchase box is reset to 0.
    QTest::keyClick(child(&screen, "txtCompra"), Qt::Key_Down);
    QCOMPARE(dialogs.messageTexts(),
             QStringList{" Para Redimir Puntos el Campo Compra Por: debe tener un 0"});
    QCOMPARE(text(&screen, "txtCompra"), QStringLiteral("0"));

    dialogs.clear();
    child<QLineEdit>(&screen, "txtAdd")->clear();
    // 120.01 is just above the 120.00 held, yet the missing receipt text is reported first; once
    // it is typed, the shortfall is reported, the box emptied and focus kept there.
    type(&screen, "txtAdd", "120.01", Qt::Key_Down);
    QCOMPARE(dialogs.messageTexts(),
             QStringList{" El Campo- Concepto o No. De Recibo - Es un Dato Requerido"});
    QCOMPARE(dialogs.messages.first().icon, MessageIcon::None);
    type(&screen, "txtRecibo", "Canje por Regalo");
    dialogs.clear();
    QTest::keyClick(child(&screen, "txtRecibo"), Qt::Key_Down);
    QCOMPARE(dialogs.messageTexts(), QStringList{" No tiene suficiente Puntos para hacer esta operacion"});
    QCOMPARE(text(&screen, "txtAdd"), QString());
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtAdd"));

    // The keypad stops at ten characters, locked box or not.
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(child<QPushButton>(&screen, QStringLiteral("cmdDigits_%1").arg(i % 11)),
                          Qt::LeftButton);
    // Twelve clicks on buttons 0 to 10 and then 0 again would type 1 to 9, 0, '.' and 1; only the
    // first ten characters stay.
    QCOMPARE(text(&screen, "txtAdd"), QStringLiteral("1234567890"));
    QTest::mouseClick(child<QPushButton>(&screen, "cmdCe"), Qt::LeftButton);
    QCOMPARE(text(&screen, "txtAdd"), QString());
    QCOMPARE(transCount(desk.main()), qint64(0));
}

void tst_tillscreens::lookupRefusalsAtTheScreen()
{
    // includeNip = 1 shows the NIP box, and a number typed without a NIP is refused and cleared.
    TillDesk desk({.includeNip = 1});
    addCard(desk.main(), desk.dialect(),
            {.serial = QStringLiteral("12-3"),
             .firstName = QStringLiteral("Pedro"),
             .lastName = QStringLiteral("Páramo"),
             .active = 1,
             .expValue = 0,
             .issueDate = std::nullopt});
    frmPuntos screen(desk.context());
    showActive(&screen);
    ScriptedDialogs& dialogs = desk.dialogs();
    QVERIFY(child(&screen, "txtNip")->isVisible());

    // With NIPs in use the NIP comes first.
    type(&screen, "txtCodigo", "1");
    QCOMPARE(dialogs.messageTexts(), QStringList{" Escriba su numero de Nip y velva a Intentar"});
    QCOMPARE(text(&screen, "txtCodigo"), QString());

    dialogs.clear();
    type(&screen, "txtNip", "0000");
    readCard(&screen);
    QCOMPARE(text(&screen, "lblCardName"), QStringLiteral("Lupita Ramírez")); // a card without NIP takes any

    // A refused card takes the shown one off the screen; the typed number stays.
    child<QLineEdit>(&screen, "txtCodigo")->clear();
    readCard(&screen, QStringLiteral("12'3"));
    QCOMPARE(dialogs.messageTexts(), QStringList{" Por favor revise esta tarjeta ya que esta Inactiva!!"});
    QCOMPARE(text(&screen, "lblCardName"), QString());
    QCOMPARE(text(&screen, "txtCodigo"), QStringLiteral("12'3"));
    // With the card refused, a purchase and Enter store nothing.
    type(&screen, "txtCompra", "200", Qt::Key_Return);
    QCOMPARE(transCount(desk.main()), qint64(0));

    dialogs.clear();
    child<QLineEdit>(&screen, "txtCodigo")->clear();
    child<QLineEdit>(&screen, "txtCompra")->clear();
    // An unknown number, unlike a refused card, empties the code box.
    readCard(&screen, QStringLiteral("999"));
    QCOMPARE(dialogs.messageTexts(), QStringList{"Esta Tarjeta no cuenta con registros"});
    QCOMPARE(text(&screen, "txtCodigo"), QString());
}

// The points that lapse next, beside the card on both tills; gone with the card.
void tst_tillscreens::pointsThatLapseShowOnBothTills()
{
    TillDesk desk;
    const QDate today = desk.context().now().date();
    // The first lot has nothing left, so only the two lots expiring in 40 days count: 90.00 plus
    // 30.00 gives the 120.00 shown with that date.
    addLot(desk.main(), desk.dialect(),
           {.points = cents(2000), .left = cents(0), .expiresOn = today.addDays(3)});
    addLot(desk.main(), desk.dialect(), {.points = cents(9000), .expiresOn = today.addDays(40)});
    addLot(desk.main(), desk.dialect(), {.points = cents(3000), .expiresOn = today.addDays(40)});
    const QString shown =
        QStringLiteral("Vencen 120.00 el ") + today.addDays(40).toString(QStringLiteral("dd/MM/yyyy"));

    {
        // The inner scope ends the points till before the wallet till opens on the same desk.
        frmPuntos points(desk.context());
        showActive(&points);
        readCard(&points);
        QCOMPARE(text(&points, "lblVencen"), shown);
        QVERIFY(child<QLabel>(&points, "lblVencen")->isVisible());
        type(&points, "txtCompra", "100");
        type(&points, "txtCompra", "", Qt::Key_Return);
        QCOMPARE(desk.dialogs().messageTexts(), QStringList());
        QVERIFY(ticketLines(&points).contains(shown));
        QCOMPARE(text(&points, "lblVencen"), QString()); // waiting for the next card
    }

    frmMonedero wallet(desk.context());
    showActive(&wallet);
    readCard(&wallet);
    QCOMPARE(text(&wallet, "lblVencen"), shown);
    type(&wallet, "txtCodigo", "9"); // another number: the card shown goes
    QCOMPARE(text(&wallet, "lblVencen"), QString());
}

void tst_tillscreens::walletLoadAndPayment()
{
    TillDesk desk;
    frmMonedero screen(desk.context());
    showActive(&screen);
    readCard(&screen);
    QCOMPARE(text(&screen, "lblSaldoNew"), QStringLiteral("100.00"));
    QCOMPARE(text(&screen, "lblSaldoPuntos"), QStringLiteral("120.00"));
    QVERIFY(isNextField(&screen, "txtAdd"));
    // A load of 100 on Enter raises the wallet to 200.00, purchases to 600.00 and points by 5.00
    // to 125.00.
    type(&screen, "txtAdd", "100", Qt::Key_Return);
    QCOMPARE(desk.dialogs().messageTexts(), QStringList());
    QStringList lines = ticketLines(&screen);
    QCOMPARE(lines.mid(7, 10), (QStringList{QString(63, u'-'), "Recarga de saldo:", QString(63, u'-'),
                                            "Cliente Nombre:Lupita Ramírez", "Tarjeta Num.:1001",
                                            QString(63, u'-'), "Saldo Anterior:$100.00", "Total:$100.00",
                                            "Nuevo Saldo:$200.00", QString(63, u'-')}));
    QCOMPARE(balances(desk), QStringLiteral("125.00 200.00 600.00"));

    // The card is read again because a stored operation returns the screen to waiting for a card.
    readCard(&screen);
    // Down pays 30 from the wallet: only the wallet changes, from 200.00 to 170.00.
    type(&screen, "txtAdd", "30", Qt::Key_Down);
    lines = ticketLines(&screen);
    QCOMPARE(lines.at(8), QStringLiteral("Pago con:"));
    QCOMPARE(lines.at(13), QStringLiteral("Saldo Anterior:$200.00"));
    QCOMPARE(lines.at(14), QStringLiteral("Movimiento:$30.00"));
    QCOMPARE(lines.at(15), QStringLiteral("Nuevo Saldo:$170.00"));
    QCOMPARE(balances(desk), QStringLiteral("125.00 170.00 600.00"));
    QCOMPARE(text(&screen, "lblSaldoNew"), QString());
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtCodigo"));
}

void tst_tillscreens::walletRefusals()
{
    TillDesk desk({.posRequire = 1});
    frmMonedero screen(desk.context());
    showActive(&screen);
    ScriptedDialogs& dialogs = desk.dialogs();
    // Enter with no card read asks for the card and stores nothing.
    type(&screen, "txtAdd", "5", Qt::Key_Return);
    QCOMPARE(dialogs.messageTexts(), QStringList{"Presente la tarjeta del cliente"});

    // Enter from the card reader would load an amount still in the box.
    dialogs.clear();
    child<QLineEdit>(&screen, "txtAdd")->clear();
    readCard(&screen);
    // The 4 is refused as typed, so Enter first warns and a second Enter refuses the zero amount
    // left.
    type(&screen, "txtAdd", "0.004", Qt::Key_Return);
    QCOMPARE(dialogs.messageTexts(), QStringList{lookAgain(kTwoDecimals)});
    dialogs.clear();
    QTest::keyClick(child(&screen, "txtAdd"), Qt::Key_Return);
    QCOMPARE(dialogs.messageTexts(), QStringList{"La Cantidad debe ser mayor a 0"});

    dialogs.clear();
    child<QLineEdit>(&screen, "txtAdd")->clear();
    // With posRequire set, focus moves to the receipt box that must be filled.
    type(&screen, "txtAdd", "10", Qt::Key_Return);
    QCOMPARE(dialogs.messageTexts(),
             QStringList{" El Campo- Concepto o No. De Recibo - Es un Dato Requerido"});
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtRecibo"));

    dialogs.clear();
    type(&screen, "txtRecibo", "F-1");
    child<QLineEdit>(&screen, "txtAdd")->clear();
    // 100.01 is above the 100.00 in the wallet: refused, and the amount box emptied.
    type(&screen, "txtAdd", "100.01", Qt::Key_Down);
    QCOMPARE(dialogs.messageTexts(), QStringList{" No tiene suficiente saldo para hacer esta operacion"});
    QCOMPARE(text(&screen, "txtAdd"), QString());

    // Letters never stay in the amount box.
    type(&screen, "txtAdd", "x");
    QCOMPARE(text(&screen, "txtAdd"), QString());
    QCOMPARE(transCount(desk.main()), qint64(0));
}

void tst_tillscreens::helpPanels()
{
    TillDesk desk;
    frmPuntos screen(desk.context());
    showActive(&screen);
    readCard(&screen);
    shoot(&screen, QStringLiteral("frmPuntos-card"));

    // The help panel is a child of the screen, found with findChild; the QPointer turns null once
    // the panel is deleted, which QTRY_VERIFY waits for.
    QTest::mouseClick(child<QPushButton>(&screen, "cmHelp1"), Qt::LeftButton);
    QPointer<frmAyuda1> help1 = screen.findChild<frmAyuda1*>();
    QVERIFY(help1);
    shoot(help1, QStringLiteral("frmAyuda1"));
    type(help1, "txtSubtotal", "150");
    QTest::mouseClick(child<QPushButton>(help1, "cmdOkAgregar"), Qt::LeftButton);
    QTRY_VERIFY(!help1);
    // The subtotal 150 comes back as the purchase, with 7.5 points computed from it.
    QCOMPARE(text(&screen, "txtCompra"), QStringLiteral("150"));
    QCOMPARE(text(&screen, "txtAdd"), QStringLiteral("7.5"));

    QTest::mouseClick(child<QPushButton>(&screen, "cmdticketHelp"), Qt::LeftButton);
    QPointer<frmAyuda3> help3 = screen.findChild<frmAyuda3*>();
    QVERIFY(help3);
    // The panel opens with both explanations hidden; cmdRedimir shows only the redemption labels.
    QVERIFY(!child(help3, "lblOtorga")->isVisible() && !child(help3, "lblRedimir1")->isVisible());
    QTest::mouseClick(child<QPushButton>(help3, "cmdRedimir"), Qt::LeftButton);
    QVERIFY(child(help3, "lblRedimir1")->isVisible() && child(help3, "lblRedimir2")->isVisible());
    QVERIFY(!child(help3, "lblOtorga")->isVisible());
    shoot(help3, QStringLiteral("frmAyuda3"));
    QTest::mouseClick(child<QPushButton>(help3, "cmdOk"), Qt::LeftButton);
    QTRY_VERIFY(!help3);
    // After the panel closes, the receipt box is the highlighted next field.
    QVERIFY(isNextField(&screen, "txtRecibo"));

    type(&screen, "txtCompra", "", Qt::Key_Return);
    shoot(&screen, QStringLiteral("frmPuntos-receipt"));
}

void tst_tillscreens::escapeCloses()
{
    TillDesk desk;
    // Created with new and watched by a QPointer: the test passes only once Escape has deleted the
    // window.
    QPointer<frmMonedero> screen = new frmMonedero(desk.context());
    showActive(screen);
    QTest::keyClick(child(screen, "txtCodigo"), Qt::Key_Escape);
    QTRY_VERIFY(!screen);
}

void tst_tillscreens::keystrokes_data()
{
    addKeystrokeColumns();
    addPointsReaderRows();
    addPointsAmountRows();
    addWalletReaderRows();
    addWalletAmountRows();
}

// The same keystrokes on both tills: frmPuntos and frmMonedero share the
// reader, the amount boxes and the keypad.
void tst_tillscreens::keystrokes()
{
    QFETCH(QString, screen);
    QFETCH(QString, locale);
    QFETCH(QString, script);
    // The row's locale becomes the default before the screen exists, so the screen, shown() and
    // checkKeystrokes all use it; the system locale is set again after the checks.
    QLocale::setDefault(QLocale(locale));
    TillDesk desk;
    addSecondCard(desk);
    confirmAbove1000(desk);
    // Owned as a widget: a till screen is deleted as the window it is.
    const std::unique_ptr<QWidget> owner(screen == QLatin1String("frmPuntos")
                                             ? static_cast<QWidget*>(new frmPuntos(desk.context()))
                                             : new frmMonedero(desk.context()));
    // The static cast takes the object as a TillScreen, which both screens must be for timeKeys
    // and showActive.
    TillScreen* till = static_cast<TillScreen*>(owner.get());
    // The clock is set before any key, so the first card read is timed too.
    desk.timeKeys(*till);
    showActive(till);
    play(till, desk, script);
    checkKeystrokes(till, desk);
    QLocale::setDefault(QLocale::system());
}

void tst_tillscreens::failedStatementRollsTheCardBack_data()
{
    QTest::addColumn<bool>("wallet");
    QTest::newRow("points award") << false;
    QTest::newRow("wallet payment") << true;
}

void tst_tillscreens::failedStatementRollsTheCardBack()
{
    QFETCH(bool, wallet);
    TillDesk desk;
    // The card is updated first; the insert after it fails as a full disk would.
    runSql(desk.main(), QStringLiteral("CREATE TRIGGER refuse_rows BEFORE INSERT ON TransTab "
                                       "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    // Owned as a QWidget either way; the trigger is already in place when the screen tries to
    // store.
    std::unique_ptr<QWidget> screen(wallet ? static_cast<QWidget*>(new frmMonedero(desk.context()))
                                           : new frmPuntos(desk.context()));
    showActive(screen.get());
    play(screen.get(), desk,
         wallet ? "card:1001|box:txtAdd:30|key:txtAdd:Down"
                : "card:1001|box:txtCompra:200|key:txtCompra:Return");

    const QStringList messages = desk.dialogs().messageTexts();
    // Said in the system's words; the driver's own text goes to the log.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().endsWith(QStringLiteral("La operación no se guardó.")) &&
                 !messages.first().contains(QLatin1String("disco lleno")),
             qPrintable(messages.first()));
    QCOMPARE(balances(desk), QStringLiteral("120.00 100.00 500.00"));
    QCOMPARE(transCount(desk.main()), qint64(0));
    // Nothing printed or cleared: the cashier can try again.
    QCOMPARE(child<QTextEdit>(screen.get(), "txtTicket")->toPlainText(), QString());
    QCOMPARE(text(screen.get(), "lblCardName"), QStringLiteral("Lupita Ramírez"));
    // The amount stays for a retry: the wallet box keeps 30, the points box the 10 computed from a
    // purchase of 200.
    QCOMPARE(text(screen.get(), "txtAdd"), wallet ? QStringLiteral("30") : QStringLiteral("10"));

    // Once the trigger is dropped, the same key stores one row: 70.00 in the wallet, or 130.00
    // points with 700.00 of purchases.
    runSql(desk.main(), QStringLiteral("DROP TRIGGER refuse_rows"));
    QTest::keyClick(child(screen.get(), "txtAdd"), wallet ? Qt::Key_Down : Qt::Key_Return);
    QCOMPARE(transCount(desk.main()), qint64(1));
    QCOMPARE(balances(desk),
             wallet ? QStringLiteral("120.00 70.00 500.00") : QStringLiteral("130.00 100.00 700.00"));
}

void tst_tillscreens::printing_data()
{
    QTest::addColumn<bool>("printTicket");
    QTest::addColumn<bool>("installed"); // the till's POS printer is the test queue
    QTest::addColumn<bool>("stopped");   // and that queue is stopped
    QTest::newRow("PrintTicket on, the till's printer") << true << true << false;
    QTest::newRow("PrintTicket off") << false << true << false;
    QTest::newRow("PrintTicket on, printer not installed") << true << false << false;
    QTest::newRow("PrintTicket on, the till's printer stopped") << true << true << true;
}

namespace {

// The PDF files the test queue wrote since `before`, once one has content;
// waits up to `ms` for it (long enough to see one that should not come).
QStringList newPdfs(const QString& folder, const QStringList& before, int ms)
{
    QStringList added;
    QElapsedTimer timer;
    timer.start();
    // Polls every 200 ms and stops at the first new file with a nonzero size; when time runs out
    // it returns whatever new names it saw, which may be none.
    while (timer.elapsed() < ms) {
        added = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        for (const QString& old : before)
            added.removeAll(old);
        if (!added.isEmpty() && QFileInfo(QDir(folder).filePath(added.first())).size() > 0)
            break;
        QTest::qWait(200);
    }
    return added;
}

QString pdfText(const QString& path)
{
    QProcess pdftotext;
    // newPdfs stops at the first nonzero size, which need not be the finished file, so half a
    // second passes before pdftotext reads it, for at most 30 s.
    QTest::qWait(500);
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    pdftotext.waitForFinished(30000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Stops the test queue (it keeps taking jobs but prints none) until it goes out of scope.
struct StoppedQueue
{
    explicit StoppedQueue(const QString& queue) : m_queue(queue)
    {
        QProcess::execute(QStringLiteral("cupsdisable"), {m_queue});
    }
    ~StoppedQueue() { start(); }
    // Enables the queue at most once: std::exchange empties m_queue, so the destructor does
    // nothing after an explicit start.
    void start()
    {
        if (!m_queue.isEmpty())
            QProcess::execute(QStringLiteral("cupsenable"), {std::exchange(m_queue, QString())});
    }
    QString m_queue;
};

} // namespace

void tst_tillscreens::printing()
{
    QFETCH(bool, printTicket);
    QFETCH(bool, installed);
    QFETCH(bool, stopped);
    const QString queue = qEnvironmentVariable("KAVURO_TEST_PRINTER");
    const QString folder = qEnvironmentVariable("KAVURO_TEST_PRINTER_OUT");
    if (queue.isEmpty() || folder.isEmpty())
        QSKIP("no test CUPS queue (KAVURO_TEST_PRINTER, see scripts/lib/cups.sh)");
    // printTicket goes into the company rules; with installed false the till's printer is a name
    // no queue has.
    TillDesk desk({.printTicket = printTicket},
                  installed ? queue : QStringLiteral("Impresora que no existe"));
    // The queue is stopped, if at all, before the PDFs are listed and before the screen exists.
    std::optional<StoppedQueue> stop;
    if (stopped)
        stop.emplace(queue);
    // Every PDF listed here is left out by newPdfs.
    QStringList before = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    frmMonedero screen(desk.context());
    showActive(&screen);
    play(&screen, desk, "card:1001|box:txtAdd:30|key:txtAdd:Down");

    // Stored, shown and cleared whatever the printer does.
    QCOMPARE(transCount(desk.main()), qint64(1));
    QCOMPARE(ticketLines(&screen).at(14), shown(QStringLiteral("Movimiento:$30.00")));
    QCOMPARE(text(&screen, "lblCardName"), QString());
    const QString notPrinted =
        QStringLiteral("La operación quedó guardada (Recibo Num.: %1), pero el recibo no se "
                       "pudo imprimir en %2. Revise la impresora y oprima \"Reimprimir\" "
                       "para imprimirlo otra vez.")
            .arg(text(&screen, "lblReciboNum"), queue);
    if (stopped) {
        // Said at once, with the way to print it again; the queue is not left holding it.
        QCOMPARE(desk.dialogs().messageTexts(), QStringList{notPrinted});
        QVERIFY(child(&screen, "cmdReimprimir")->isEnabled());
        // Three seconds with no new PDF must pass; the queue is then enabled and Reimprimir must
        // bring exactly one PDF, with no message shown.
        QCOMPARE(newPdfs(folder, before, 3000), QStringList());
        stop->start();
        desk.dialogs().clear();
        QTest::mouseClick(child<QPushButton>(&screen, "cmdReimprimir"), Qt::LeftButton);
        QCOMPARE(desk.dialogs().messageTexts(), QStringList());
        const QStringList added = newPdfs(folder, before, 60000);
        QCOMPARE(added.size(), 1);
        const QString printed = pdfText(QDir(folder).filePath(added.first()));
        QVERIFY2(printed.contains(QLatin1String("Pago con:")) && printed.contains(QLatin1String("Lupita")),
                 qPrintable(printed));
        return;
    }
    // Not installed: the receipt goes to whatever printer is current, if any,
    // and the cashier hears of it only when there is none.
    if (installed)
        QCOMPARE(desk.dialogs().messageTexts(), QStringList());
    // Up to 60 s only when a receipt is expected on the test queue; otherwise 5 s of watching.
    const QStringList added = newPdfs(folder, before, printTicket && installed ? 60000 : 5000);
    // Nothing more is checked when the till's printer is not the test queue, since the receipt may
    // go elsewhere.
    if (!installed)
        return;
    QCOMPARE(added.size(), printTicket ? 1 : 0);
    if (!added.isEmpty()) {
        const QString printed = pdfText(QDir(folder).filePath(added.first()));
        QVERIFY2(printed.contains(QLatin1String("Pago con:")) && printed.contains(QLatin1String("Lupita")),
                 qPrintable(printed));
    }
}

QTEST_MAIN(tst_tillscreens)
#include "tst_screens.moc"
