/*
 * Tests three parts of the screen kit: a row table model driven by a column table, a list screen
 * whose striping depends on how many rows it holds, and a required-fields check. A fixture opens a
 * configuration database in a temporary program folder with scripted dialogs. Tills are inserted
 * through TillRepository and read back to fill the models. The fixture constructor must prepare
 * first start and open the configuration database before any till is added or read.
 */
#include "Database.h"
#include "ErrorReports.h"
#include "ListScreen.h"
#include "RowTableModel.h"
#include "ScreenContext.h"
#include "ScreenTestHelpers.h"
#include "TestDatabases.h"
#include "TillRepository.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// The tills of the configuration database as a list shows them.
std::vector<ListColumn<TillRow>> tillColumns()
{
    // Each column gives a caption, a width, a function that turns a row into cell text and an
    // optional alignment; the date column turns 2024-03-15 into "15/03/2024" and a null date into
    // an empty string.
    return {{QStringLiteral("Caja"), 160, [](const TillRow& r) { return r.CajaNombre; }},
            {QStringLiteral("Recibos"), 120, [](const TillRow& r) { return r.ImpresoraPos; }},
            {QStringLiteral("Inicio"), 90, [](const TillRow& r) { return columnformat::date(r.FechaInicio); },
             Qt::AlignRight | Qt::AlignVCenter}};
}

// Members are built in declaration order, so folder, dialogs and secrets exist before database and
// context, which are given them.
struct ConfigFixture
{
    TempProgramFolder folder;
    ScopedScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database{folder.folder(), secrets};
    ScreenContext context{database, *dialogs};

    ConfigFixture()
    {
        database.prepareFirstStart();
        // qFatal ends the whole test run, since no test can go on without the configuration
        // database.
        if (!database.OpenConfigDatabase())
            qFatal("configuration database did not open");
    }

    // The receipt printer name is derived from the code, so "CAJA-1" stores "Recibos-CAJA-1".
    void addTill(const QString& code, const QDate& start) const
    {
        TillRow row;
        row.CajaNombre = code;
        row.ImpresoraPos = QStringLiteral("Recibos-") + code;
        row.FechaInicio = start;
        TillRepository(database.ConfigConnection()).insert(row);
    }
};

class TillsList : public ListScreen
{
public:
    explicit TillsList(ScreenContext& context) : ListScreen(context), m_model(tillColumns(), this)
    {
        setModel(&m_model);
    }
    void fill()
    {
        // Each fill reads every till again and then calls afterFill, which the striping test
        // checks against the new row count.
        m_model.setRows(TillRepository(m_context.database().ConfigConnection()).all());
        afterFill();
    }
    RowTableModel<TillRow> m_model;
};

} // namespace

// The screen kit's parts that every list and edit form uses.
class tst_kit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowModelFollowsItsColumnTable();
    void listStripesOnlyRowsItHolds();
    void requiredFieldsStopAtTheFirstEmptyBox_data();
    void requiredFieldsStopAtTheFirstEmptyBox();
};

void tst_kit::rowModelFollowsItsColumnTable()
{
    ConfigFixture fx;
    fx.addTill(QStringLiteral("CAJA-1"), QDate(2024, 3, 15));
    fx.addTill(QStringLiteral("CAJA-2"), QDate());
    RowTableModel<TillRow> model(tillColumns());
    // The tester checks the model's consistency on every change and reports any breach as a QtTest
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 0);
    model.setRows(TillRepository(fx.database.ConfigConnection()).all());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Caja"));
    QCOMPARE(model.headerData(2, Qt::Horizontal, ColumnWidthRole).toInt(), 90);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Recibos-CAJA-1"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("15/03/2024"));
    // CAJA-2 was added with a null QDate, so its start cell is empty.
    QCOMPARE(model.index(1, 2).data().toString(), QString());
    QCOMPARE(model.index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    // This expects the repository to return the tills in the order they were inserted.
    QCOMPARE(model.rowAt(1).CajaNombre, QStringLiteral("CAJA-2"));
    // Refilling replaces the rows.
    model.setRows({});
    QCOMPARE(model.rowCount(), 0);
}

void tst_kit::listStripesOnlyRowsItHolds()
{
    ConfigFixture fx;
    // The list is filled before any till exists, so it holds zero rows and must not stripe.
    TillsList list(fx.context);
    list.fill();
    QVERIFY(!list.list()->alternatingRowColors());
    QCOMPARE(list.list()->columnWidth(0), 160);

    fx.addTill(QStringLiteral("CAJA-1"), QDate(2024, 3, 15));
    fx.addTill(QStringLiteral("CAJA-2"), QDate(2024, 3, 16));
    list.fill();
    QVERIFY(list.list()->alternatingRowColors());
    QCOMPARE(list.list()->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(list.list()->palette().color(QPalette::AlternateBase), QColor(245, 245, 245));
    QCOMPARE(list.list()->objectName(), QStringLiteral("ListView1"));

    int activated = -1;
    connect(&list, &ListScreen::rowActivated, this, [&](int row) { activated = row; });
    list.show();
    // The captions show above the rows.
    QVERIFY(list.list()->horizontalHeader()->isVisible());
    QVERIFY(list.list()->horizontalHeader()->height() > 10);
    list.list()->setCurrentIndex(list.list()->model()->index(1, 0));
    QCOMPARE(list.currentRow(), 1);
    // Emitting activated directly stands in for a double click or Enter on the current row.
    Q_EMIT list.list()->activated(list.list()->currentIndex());
    QCOMPARE(activated, 1);
}

void tst_kit::requiredFieldsStopAtTheFirstEmptyBox_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("focused"); // -1: none
    QTest::newRow("all filled") << QStringList{"a", "b"} << QStringList{} << -1;
    // Boxes holding only spaces are not empty, so no message is shown.
    QTest::newRow("blanks count as text") << QStringList{" ", " "} << QStringList{} << -1;
    // Both boxes are empty, yet only the first message appears because the check stops at the
    // first empty box.
    QTest::newRow("first empty") << QStringList{"", ""} << QStringList{"falta uno"} << 0;
    QTest::newRow("second empty") << QStringList{"a", ""} << QStringList{"falta dos"} << 1;
}

void tst_kit::requiredFieldsStopAtTheFirstEmptyBox()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, messages);
    QFETCH(int, focused);
    ScopedScriptedDialogs dialogs;
    QWidget form;
    QLineEdit one(texts[0], &form);
    QLineEdit two(texts[1], &form);
    // The form is shown and made active so that hasFocus can return true for a box.
    showActive(&form);

    // Boxes are checked in the order given, and an empty box gets its message with no icon and
    // then takes the focus.
    const bool passed =
        requireFields(*dialogs, {{&one, QStringLiteral("falta uno")}, {&two, QStringLiteral("falta dos")}});
    QCOMPARE(passed, messages.isEmpty());
    QCOMPARE(dialogs->messageTexts(), messages);
    if (!messages.isEmpty())
        QCOMPARE(dialogs->messages.front().icon, MessageIcon::None);
    if (focused >= 0)
        QVERIFY((focused == 0 ? &one : &two)->hasFocus());
}

QTEST_MAIN(tst_kit)
#include "tst_kit.moc"
