/*
 * Tests the error helpers against scripted dialogs, which record each message instead of showing
 * it. ErrorLocation builds the place text. runGuarded catches an AppError thrown by its body and
 * shows one Critical report unless the number is 0. AppError::fromSql names the database provider
 * as the source, and RequireText warns and moves focus for an empty box. Tests read the recorded
 * messages and call clear between cases.
 */
#include "ErrorReports.h"
#include "Errors.h"
#include "Settings.h"
#include "TestDatabases.h"

#include <QLineEdit>
#include <QSqlError>
#include <QTest>

using namespace kavuro;

// The common error report and the screens' error pattern.
class tst_errors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorLocation_data();
    void errorLocation();
    void guardedProcedureReportsAndStops();
    void databaseErrorNamesItsSource();
    void requireText_data();
    void requireText();
};

void tst_errors::errorLocation_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    // With source Kavuro only the place is given; the provider source goes on its own line before
    // the place, joined with \r\n.
    QTest::newRow("own code") << "Kavuro"
                              << "Kavuro.frmLogin.Fillcombo";
    QTest::newRow("database provider") << "Proveedor de base de datos"
                                       << "Proveedor de base de datos\r\nKavuro.frmLogin.Fillcombo";
}

void tst_errors::errorLocation()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QCOMPARE(ErrorLocation(source, QStringLiteral("frmLogin"), QStringLiteral("Fillcombo")), expected);
}

void tst_errors::guardedProcedureReportsAndStops()
{
    test::ScopedScriptedDialogs dialogs;
    bool restRan = false;
    // The body throws on its first line, so restRan shows that the body stops at the throw.
    const bool ok = runGuarded(*dialogs, QStringLiteral("frmLogin"), QStringLiteral("Fillcombo"), [&] {
        throw AppError(91, QStringLiteral("Variable de objeto no establecida"), QStringLiteral("Kavuro"));
        restRan = true;
    });
    QVERIFY(!ok);
    QVERIFY(!restRan);
    QCOMPARE(dialogs->messages.size(), 1);
    const auto& m = dialogs->messages.front();
    QCOMPARE(m.icon, MessageIcon::Critical);
    QCOMPARE(m.title, QStringLiteral("Kavuro Lite"));
    // The report is the fixed prefix, the support contact, then the number straight after it, then
    // the description and the place, each on its own line joined by \r\n.
    QCOMPARE(m.text,
             QStringLiteral("Error Inesperado favor de enviar email a ") + settings::supportContact() +
                 QStringLiteral("91\r\nVariable de objeto no establecida\r\nKavuro.frmLogin.Fillcombo"));

    // Error number 0 leaves the procedure without a report.
    dialogs->clear();
    // Number 0 still makes runGuarded return false but shows nothing, while a body that returns
    // normally gives true.
    QVERIFY(!runGuarded(*dialogs, QStringLiteral("frmLogin"), QStringLiteral("Fillcombo"),
                        [] { throw AppError(0, QString(), QStringLiteral("Kavuro")); }));
    QVERIFY(dialogs->messages.isEmpty());
    QVERIFY(runGuarded(*dialogs, QStringLiteral("frmLogin"), QStringLiteral("Fillcombo"), [] {}));
}

void tst_errors::databaseErrorNamesItsSource()
{
    test::ScopedScriptedDialogs dialogs;
    runGuarded(*dialogs, QStringLiteral("frmLogin"), QStringLiteral("Fillcombo"), [] {
        throw AppError::fromSql(QSqlError(QStringLiteral("no such table: Operator"),
                                          QStringLiteral("Unable to execute"), QSqlError::StatementError,
                                          QStringLiteral("1")));
    });
    QCOMPARE(dialogs->messages.size(), 1);
    // Four lines: the number, the driver text, the provider source and the place; the number line
    // ends with the QSqlError's native code, 1.
    const QStringList lines = dialogs->messages.front().text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].endsWith(QStringLiteral("1")));
    QVERIFY(lines[1].contains(QStringLiteral("no such table: Operator")));
    QCOMPARE(lines[2], QStringLiteral("Proveedor de base de datos"));
    QCOMPARE(lines[3], QStringLiteral("Kavuro.frmLogin.Fillcombo"));
}

void tst_errors::requireText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("required");
    // Only a truly empty text is required; a single blank counts as filled.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("one blank") << " " << false;
    QTest::newRow("text") << "ACME" << false;
}

void tst_errors::requireText()
{
    QFETCH(QString, text);
    QFETCH(bool, required);
    test::ScopedScriptedDialogs dialogs;
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* box = new QLineEdit(text, &window);
    window.show();
    // Focus checks need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus starts on the other box, so the move to box can be seen.
    other->setFocus();
    QCOMPARE(RequireText(*dialogs, box), required);
    QCOMPARE(dialogs->messages.size(), required ? 1 : 0);
    if (required) {
        QCOMPARE(dialogs->messages.front().icon, MessageIcon::Warning);
        // Polled because the focus change may take effect only after events are processed.
        QTRY_VERIFY(box->hasFocus());
    }
}

QTEST_MAIN(tst_errors)
#include "tst_errors.moc"
