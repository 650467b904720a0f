/*
 * Shows card holders, cashiers or branches in the inherited list, chosen by three option buttons.
 * Each list mode stores its column-width fractions, which are reapplied whenever the list viewport
 * is resized. Double-clicking a row, or picking one of the direct-report options, goes through
 * produce. produce builds a Report from a layout factory and the rows a repository returns, then
 * hands it to the one preview window kept in m_preview. The two date pickers give the period for
 * most reports. The screen can also expire lapsed points and pass the cards whose points are about
 * to lapse to the mass-mail screen.
 */
#include "frmReportesListas.h"

#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "PointExpiry.h"
#include "Report.h"
#include "ReportOutput.h"
#include "ReportRepository.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "frmCustomPreview.h"
#include "ui_frmReportesListas.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

namespace kavuro::reports {

namespace {

// The screen's object name, also given to runGuarded with each procedure name.
const QString kScreen = QStringLiteral("frmReportesListas");
// Shown only when the caller asks for a warning and the till's printer is not found.
const QString kNoPrinter =
    QStringLiteral(" Existe un error en la conexión con la impresora seleccionada verifique "
                   "esto en configuracion de Impresoras");

// The list columns; widths are filled in from the fractions as the list is sized.
template <typename Row> ListColumn<Row> column(const QString& header, std::function<QString(const Row&)> text)
{
    // The width starts at 0; applyColumnWidths sets the real one.
    return ListColumn<Row>{header, 0, std::move(text)};
}

QString idText(std::optional<qint64> id)
{
    // A row without an ID shows "0".
    return QString::number(id.value_or(0));
}

std::vector<ListColumn<Card>> cardColumns()
{
    // Six columns, matching the six fractions fillList sets for this mode.
    return {column<Card>(QStringLiteral("ID"), [](const auto& r) { return idText(r.ID); }),
            column<Card>(QStringLiteral("Num.Tarjeta"), [](const auto& r) { return r.CardSerial; }),
            column<Card>(QStringLiteral("Nombre"), [](const auto& r) { return r.FirstName; }),
            column<Card>(QStringLiteral("Apellido"), [](const auto& r) { return r.LastName; }),
            column<Card>(QStringLiteral("Cantidad"),
                         [](const auto& r) { return columnformat::money(r.AvailableAmount); }),
            column<Card>(QStringLiteral("Puntos"),
                         [](const auto& r) { return columnformat::money(r.LoyaltyPoint); })};
}

std::vector<ListColumn<OperatorRow>> cashierColumns()
{
    return {column<OperatorRow>(QStringLiteral("ID"), [](const auto& r) { return idText(r.ID); }),
            column<OperatorRow>(QStringLiteral("Num.Tarjeta"), [](const auto& r) { return r.OperatorNum; }),
            column<OperatorRow>(QStringLiteral("Tipo Usuario"), [](const auto& r) { return r.Type; }),
            column<OperatorRow>(QStringLiteral("Nombre"), [](const auto& r) { return r.FirstName; }),
            column<OperatorRow>(QStringLiteral("Apellido"), [](const auto& r) { return r.LastName; }),
            column<OperatorRow>(QStringLiteral("Activo"),
                                [](const auto& r) { return QString::number(r.Active); })};
}

std::vector<ListColumn<BranchRow>> branchColumns()
{
    // Five columns here, so the branch mode has five fractions.
    return {column<BranchRow>(QStringLiteral("ID"), [](const auto& r) { return idText(r.ID); }),
            column<BranchRow>(QStringLiteral("Suc.Num"), [](const auto& r) { return r.RetailerNum; }),
            column<BranchRow>(QStringLiteral("Contacto"), [](const auto& r) { return r.Name; }),
            column<BranchRow>(QStringLiteral("Telefono"), [](const auto& r) { return r.Phone; }),
            column<BranchRow>(QStringLiteral("Email"), [](const auto& r) { return r.WebSite; })};
}

QString fullName(const QString& first, const QString& last)
{
    // An empty last name leaves a trailing blank: "Ana ".
    return first + QLatin1Char(' ') + last;
}

} // namespace

frmReportesListas::frmReportesListas(ScreenContext& context, QWidget* parent)
    : ListScreen(context, parent), m_ui(std::make_unique<Ui::frmReportesListas>()), m_top(new QWidget(this)),
      m_cards(new RowTableModel<Card>(cardColumns(), this)),
      m_cashiers(new RowTableModel<OperatorRow>(cashierColumns(), this)),
      m_branches(new RowTableModel<BranchRow>(branchColumns(), this))
{
    // The form goes on its own widget, put first in the inherited layout above the list. This
    // relies on that layout being a QVBoxLayout.
    m_ui->setupUi(m_top);
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Reportes"));
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_top);
    list()->setObjectName(QStringLiteral("lvwCustomer"));
    list()->setToolTip(QStringLiteral("Modifique las Fechas y de un doble click."));
    // With stretching off, the columns keep exactly their fractions of the width: the card
    // fractions add up to 0.69, leaving the rest empty.
    list()->horizontalHeader()->setStretchLastSection(false);
    // The list's own size settles after the screen's (inside the main
    // window's frame): the column fractions follow the list.
    list()->viewport()->installEventFilter(this);
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_ui->imgInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(icon, icon));

    // The period starts on day 1 of the current month and ends the day after today.
    const QDateTime now = m_context.now();
    m_ui->DTPicker1->setDate(QDate(now.date().year(), now.date().month(), 1));
    m_ui->DTPicker2->setDate(now.addDays(1).date());
    SetToolbarButtons(true, true, true, true, true);

    connect(m_ui->optClientes, &QRadioButton::clicked, this, [this] { fillList(CardHolders); });
    connect(m_ui->OptCajeros, &QRadioButton::clicked, this, [this] { fillList(Cashiers); });
    connect(m_ui->OptSucursales, &QRadioButton::clicked, this, [this] { fillList(Branches); });
    connect(this, &ListScreen::rowActivated, this, &frmReportesListas::rowDoubleClicked);
    addDirectReport(m_ui->OptnoUsado, QStringLiteral("cmdShowNoUsado"), &ReportLayouts::rptNoUsado,
                    [](const ReportRepository& repository) { return repository.balancesAndPoints(); });
    connect(m_ui->OptSaldos, &QRadioButton::clicked, this, &frmReportesListas::showLiabilities);
    connect(m_ui->cmdVencerPuntos, &QPushButton::clicked, this, &frmReportesListas::expireLapsedPoints);
    connect(m_ui->cmdEmailPorVencer, &QPushButton::clicked, this, &frmReportesListas::mailPointsToExpire);
    // The period of the pickers, like the transaction reports.
    addDirectReport(m_ui->OptPorVencer, QStringLiteral("cmdShowPorVencer"),
                    &ReportLayouts::rptPuntosPorVencer, [this](const ReportRepository& repository) {
                        return repository.pointsToExpire(m_ui->DTPicker1->date(), m_ui->DTPicker2->date());
                    });

    // setChecked does not emit clicked, so the first list is filled directly.
    m_ui->optClientes->setChecked(true);
    fillList(CardHolders);
}

frmReportesListas::~frmReportesListas() = default;

void frmReportesListas::addDirectReport(QRadioButton* option, const QString& procedure, LayoutFactory layout,
                                        RowsFactory rows)
{
    connect(option, &QRadioButton::clicked, this,
            [this, procedure, layout, rows] { produce(procedure, layout, rows, false); });
}

void frmReportesListas::fillList(ListMode mode)
{
    // Indexed by mode - 1, so modes are numbered from 1 in the order card holders, cashiers,
    // branches.
    static const QString procedures[] = {QStringLiteral("optClientes_Click"),
                                         QStringLiteral("OptCajeros_Click"),
                                         QStringLiteral("OptSucursales_Click")};
    // The mode and fractions are set inside the guarded call, together with the rows they
    // describe.
    runGuarded(m_context.dialogs(), kScreen, procedures[mode - 1], [this, mode] {
        const DataAccess access = m_context.data();
        m_listMode = mode;
        switch (mode) {
        case CardHolders:
            m_widths = {0.06, 0.12, 0.2, 0.15, 0.06, 0.1};
            m_cards->setRows(CardRepository(access).list(CardListFilter::search(QString())));
            setModel(m_cards);
            break;
        case Cashiers:
            m_widths = {0.06, 0.12, 0.12, 0.2, 0.15, 0.06};
            m_cashiers->setRows(OperatorRepository(access).all());
            setModel(m_cashiers);
            break;
        case Branches:
            m_widths = {0.06, 0.12, 0.12, 0.2, 0.15};
            m_branches->setRows(BranchRepository(access).all());
            setModel(m_branches);
            break;
        }
        // Widths are applied after setModel, since the new model brings its own columns.
        applyColumnWidths();
    });
}

void frmReportesListas::applyColumnWidths()
{
    // A viewport 1000 pixels wide and a fraction of 0.2 give a 200-pixel column.
    const int width = list()->viewport()->width();
    for (std::size_t i = 0; i < m_widths.size(); ++i)
        list()->setColumnWidth(int(i), int(m_widths[i] * width));
}

bool frmReportesListas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list()->viewport() && event->type() == QEvent::Resize)
        applyColumnWidths();
    // The base class still sees the event, so the resize is only observed here, never consumed.
    return ListScreen::eventFilter(watched, event);
}

void frmReportesListas::closeEvent(QCloseEvent* event)
{
    // Undoes the toolbar set-up made in the constructor.
    SetToolbarButtons(false, false, false, false, false);
    ListScreen::closeEvent(event);
}

ReportPeriod frmReportesListas::reportPeriod() const
{
    return ReportPeriod::of(m_ui->DTPicker1->date(), m_ui->DTPicker2->date());
}

void frmReportesListas::rowDoubleClicked(int row)
{
    // The period is read once, before produce runs the query.
    const QDate from = m_ui->DTPicker1->date();
    const QDate to = m_ui->DTPicker2->date();
    // The key goes into the query as a bound value, without its outer blanks.
    const auto key = [this] { return m_ui->txtCardNum->text().trimmed(); };
    // The row checks drop double-clicks outside the current model's rows, such as -1.
    if (m_listMode == CardHolders && row >= 0 && row < m_cards->rowCount()) {
        const Card& r = m_cards->rowAt(row);
        m_ui->txtCardNum->setText(r.CardSerial);
        m_ui->txtName->setText(fullName(r.FirstName, r.LastName));
        // Only the card-holder statement warns when the till's printer is missing.
        produce(
            QStringLiteral("cmdShow_Click"), &ReportLayouts::rptTarjetas,
            [&](const ReportRepository& repo) {
                return repo.cardHolderStatement(key(), from, to, m_context.now().date());
            },
            true);
    } else if (m_listMode == Cashiers && row >= 0 && row < m_cashiers->rowCount()) {
        const OperatorRow& r = m_cashiers->rowAt(row);
        m_ui->txtCardNum->setText(idText(r.ID));
        m_ui->txtName->setText(fullName(r.FirstName, r.LastName));
        produce(
            QStringLiteral("cmdShowCajero"), &ReportLayouts::rptCajeros,
            [&](const ReportRepository& repo) { return repo.cashierMovements(key(), from, to); }, false);
    } else if (m_listMode == Branches && row >= 0 && row < m_branches->rowCount()) {
        const BranchRow& r = m_branches->rowAt(row);
        m_ui->txtCardNum->setText(r.RetailerNum);
        m_ui->txtName->setText(r.Name);
        produce(
            QStringLiteral("cmdShowSucursal"), &ReportLayouts::rptSucursal,
            [&](const ReportRepository& repo) { return repo.branchMovements(key(), from, to); }, false);
    }
}

void frmReportesListas::produce(const QString& procedure, const LayoutFactory& layout,
                                const RowsFactory& rows, bool warnMissingPrinter)
{
    // Everything runs inside runGuarded, so a failing query or layout goes to its handler instead
    // of opening the preview.
    runGuarded(m_context.dialogs(), kScreen, procedure, [&] {
        const ReportRepository repository(m_context.data());
        ReportHeading heading;
        heading.companyName = m_context.session().companyHeader.CompanyName;
        heading.period = reportPeriod();
        heading.printDate = m_context.now().date();
        // The layout factory gets the filled heading, so the company name, period and print date
        // are set before the layout is built.
        auto report = std::make_unique<Report>(layout(heading));
        report->setDataSource(rows(repository));
        // An empty printer name leaves printing on the system's default printer.
        report->setPrinterName(reportPrinter(warnMissingPrinter));
        // m_preview is reused, so each new report replaces the one in the open preview.
        m_preview = showReportPreview(m_context, m_preview, std::move(report));
    });
}

std::optional<QDate> frmReportesListas::askLiabilityDate()
{
    const QDate today = m_context.now().date();
    // Asks until the input is usable. Cancel gives nothing, an empty answer gives today, and a
    // date after today or text that does not parse shows a message and asks again.
    for (;;) {
        const std::optional<QString> typed =
            m_context.dialogs().askText(QStringLiteral("Saldos pendientes"),
                                        QStringLiteral("Saldos al día (dd/mm/aaaa; vacío para hoy, %1):")
                                            .arg(today.toString(QStringLiteral("dd/MM/yyyy"))),
                                        false);
        if (!typed)
            return std::nullopt;
        const QString text = typed->trimmed();
        if (text.isEmpty())
            return today;
        const QDate date = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
        if (date.isValid() && date <= today)
            return date;
        m_context.dialogs().information(
            date.isValid() ? QStringLiteral("La fecha no puede ser posterior a hoy.")
                           : QStringLiteral("Escriba la fecha como dd/mm/aaaa, por ejemplo %1.")
                                 .arg(today.toString(QStringLiteral("dd/MM/yyyy"))));
    }
}

void frmReportesListas::showLiabilities()
{
    const auto date = askLiabilityDate();
    if (!date)
        return;
    produce(
        QStringLiteral("cmdShowSaldos"),
        [at = *date](ReportHeading heading) {
            heading.period = ReportPeriod::of(at, at);
            return ReportLayouts::rptSaldosPendientes(heading);
        },
        [at = *date](const ReportRepository& repository) { return repository.liabilities(at); }, false);
}

void frmReportesListas::expireLapsedPoints()
{
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdVencerPuntos_Click"), [this] {
        const PointExpiry expiry(m_context.data(), m_context.session().user);
        // The wait cursor is restored on both paths. The catch rethrows, so runGuarded still gets
        // the error.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        PointExpiry::RunOutcome outcome;
        try {
            outcome = expiry.expireAll(m_context.now().date());
        } catch (...) {
            QGuiApplication::restoreOverrideCursor();
            throw;
        }
        QGuiApplication::restoreOverrideCursor();
        m_context.dialogs().information(PointExpiry::summary(outcome));
    });
}

// Builds one mass-mail recipient per card serial with a non-empty email, in row order; the first
// row of a card wins. Columns are found by name, ignoring case.
QVariantList pointsToExpireRecipients(const RowSet& rows)
{
    QVariantList recipients;
    QSet<QString> listed;
    const int serial = rows.column(QStringLiteral("CardSerial"));
    const int email = rows.column(QStringLiteral("Email"));
    const int id = rows.column(QStringLiteral("ID"));
    const int first = rows.column(QStringLiteral("FirstName"));
    const int last = rows.column(QStringLiteral("LastName"));
    const QLocale c = QLocale::c();
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        const QString to = rows.value(row, email).text(c);
        // A card with points lapsing on several days gets one mail.
        if (to.isEmpty() || listed.contains(rows.value(row, serial).text(c)))
            continue;
        listed.insert(rows.value(row, serial).text(c));
        // The ID text is turned into a number with toLongLong, which gives 0 for text that does
        // not parse. The name is trimmed, so a missing last name leaves just "Ana".
        recipients << QVariantMap{
            {screenkeys::idArg(), rows.value(row, id).text(c).toLongLong()},
            {screenkeys::toNameArg(),
             (rows.value(row, first).text(c) + u' ' + rows.value(row, last).text(c)).trimmed()},
            {screenkeys::toArg(), to}};
    }
    return recipients;
}

void frmReportesListas::mailPointsToExpire()
{
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdEmailPorVencer_Click"), [this] {
        const QVariantList recipients =
            pointsToExpireRecipients(ReportRepository(m_context.data())
                                         .pointsToExpire(m_ui->DTPicker1->date(), m_ui->DTPicker2->date()));
        // Nobody to mail is reported and the mail screen is not opened.
        if (recipients.isEmpty()) {
            m_context.dialogs().information(
                QStringLiteral("Ninguna tarjeta con puntos por vencer entre esas fechas tiene dirección de "
                               "Email: no se envió nada."));
            return;
        }
        // The recipients are handed to the mass-mail screen as one argument.
        OpenScreen(screenkeys::massEmail(), {{screenkeys::recipientsArg(), recipients}});
    });
}

QString frmReportesListas::reportPrinter(bool warnMissing) const
{
    const QString configured =
        ReportRepository::reportPrinterOf(m_context.data(), m_context.session().tillCode);
    // An empty result means the configured printer is not installed.
    const QString found = ReportOutput::installedPrinter(configured);
    // Without the till's printer the report goes to the system's default one.
    if (found.isEmpty() && warnMissing)
        m_context.dialogs().information(kNoPrinter);
    return found;
}

} // namespace kavuro::reports
