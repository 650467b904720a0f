/*
 * A screen that imports customer cards from a spreadsheet in steps. The user opens a file, which
 * readSheet reads on a worker thread, maps each card field to a file column (guessed from the
 * header), and checks every row on a worker thread against the cards already known. The problem
 * list can then be saved as CSV, and the import is run through CardImportRun with progress reports
 * and a stop button. Worker results come back through the QFutureWatcher finished signals, and the
 * run reports through its own signals. Changing the file, a column box or the decimal separator
 * discards the last check. setBusy derives each control's enabled state from permission, the busy
 * flag, the loaded table, the last check and the run.
 */
#include "frmImportarClientes.h"

#include "Dialogs.h"
#include "ErrorReports.h"
#include "ScreenContext.h"
#include "ui_frmImportarClientes.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTableWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace kavuro {

namespace {

const QString kScreen = QStringLiteral("frmImportarClientes");
const QString kTitle = QStringLiteral("Importar Clientes");
// The preview shows at most this many data rows.
constexpr int kSampleRows = 10;

// Formats with the default QLocale's digit grouping.
QString count(int n)
{
    return QLocale().toString(n);
}

} // namespace

// The problem list: every row's problems, read only as they are shown.
class ProblemsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The model is reset as a whole, so the view rereads every row.
    void setProblems(QList<ImportProblem> problems)
    {
        beginResetModel();
        m_problems = std::move(problems);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The list is flat: no index has children.
        return parent.isValid() ? 0 : int(m_problems.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // index.row() is within range because rowCount is the list's size.
        const ImportProblem& problem = m_problems.at(index.row());
        switch (index.column()) {
        case 0:
            return problem.fileRow;
        case 1:
            return problem.cardNumber;
        default:
            return problem.message;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const QStringList headers = {QStringLiteral("Fila"), QStringLiteral("Tarjeta"),
                                            QStringLiteral("Problema")};
        return headers.value(section);
    }

private:
    QList<ImportProblem> m_problems;
};

frmImportarClientes::frmImportarClientes(ScreenContext& context, QWidget* parent)
    : ChildScreen(context, parent), m_ui(std::make_unique<Ui::frmImportarClientes>())
{
    // The order matters: the combo boxes must exist before fillMapping fills them and before
    // setBusy enables them.
    m_ui->setupUi(this);
    m_problemsModel = new ProblemsModel(this);
    m_ui->tblProblemas->setModel(m_problemsModel);
    buildMappingBox();
    connectControls();
    fillMapping();
    SetToolbarButtons(false, false, false, false, true);
    // The watchers are connected before any future is set on them, so no finished signal is
    // missed.
    connect(&m_reading, &QFutureWatcher<SheetRead>::finished, this, &frmImportarClientes::fileRead);
    connect(&m_checking, &QFutureWatcher<ImportCheckResult>::finished, this, &frmImportarClientes::checked);
    setBusy(false);
    // Without permission the open button stays off, because setBusy also checks allowed().
    if (!service().allowed()) {
        m_ui->cmdAbrir->setEnabled(false);
        m_ui->lblResultado->setText(CardImportService::notAllowedMessage());
    }
}

frmImportarClientes::~frmImportarClientes()
{
    // A run still going ends after its batch; what it stored stays, whole.
    m_run.reset();
    // Waiting keeps readSheet and checkRows from running on a worker thread after the screen is
    // gone.
    m_reading.waitForFinished();
    m_checking.waitForFinished();
}

CardImportService frmImportarClientes::service() const
{
    // A new service is made on each call, so each setBusy asks again whether the current user is
    // allowed.
    return CardImportService(m_context.data(), m_context.session().user);
}

void frmImportarClientes::CommandPass(const QString& srcPerformWhat)
{
    if (srcPerformWhat == QLatin1String("Cerrar"))
        CloseScreen();
}

void frmImportarClientes::connectControls()
{
    connect(m_ui->cmdAbrir, &QPushButton::clicked, this, &frmImportarClientes::openFile);
    connect(m_ui->cmdRevisar, &QPushButton::clicked, this, &frmImportarClientes::check);
    connect(m_ui->cmdGuardarProblemas, &QPushButton::clicked, this, &frmImportarClientes::saveProblems);
    connect(m_ui->cmdImportar, &QPushButton::clicked, this, &frmImportarClientes::startImport);
    connect(m_ui->cmdDetener, &QPushButton::clicked, this, [this] {
        if (m_run) {
            // Stopping only asks the run to stop; its finished signal later updates the screen.
            // Disabling the button keeps it from being pressed twice.
            m_run->stop();
            m_ui->cmdDetener->setEnabled(false);
            m_ui->lblVelocidad->setText(QStringLiteral("Deteniendo al terminar el lote..."));
        }
    });
    connect(m_ui->cmdCerrar, &QPushButton::clicked, this, [this] { CloseScreen(); });
}

// One box per card field, three to a row: the fields are the import's own list.
void frmImportarClientes::buildMappingBox()
{
    // Assumes grpColumnas was given a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(m_ui->grpColumnas->layout());
    for (int i = 0; i < kCardFieldCount; ++i) {
        auto* combo = new QComboBox(m_ui->grpColumnas);
        const CardField field = CardField(i);
        combo->setObjectName(QStringLiteral("cboColumna%1").arg(i));
        combo->setAccessibleName(cardFieldLabel(field));
        connect(combo, &QComboBox::currentIndexChanged, this, &frmImportarClientes::forgetCheck);
        m_columns << combo;
        // Field i goes to row i / 3, with its label in column (i % 3) × 2 and its box beside it:
        // field 4 goes to row 1, columns 2 and 3.
        const int row = i / 3;
        const int column = (i % 3) * 2;
        grid->addWidget(new QLabel(cardFieldLabel(field) + u':', m_ui->grpColumnas), row, column);
        grid->addWidget(combo, row, column + 1);
    }
    m_decimal = new QComboBox(m_ui->grpColumnas);
    m_decimal->setObjectName(QStringLiteral("cboDecimal"));
    // The item data is the separator character that rules() reads back.
    m_decimal->addItem(QStringLiteral("punto (12.50)"), QStringLiteral("."));
    m_decimal->addItem(QStringLiteral("coma (12,50)"), QStringLiteral(","));
    connect(m_decimal, &QComboBox::currentIndexChanged, this, &frmImportarClientes::forgetCheck);
    // This is the first row after the fields: with 7 fields rows 0–2 are used and last is 3.
    const int last = (kCardFieldCount + 2) / 3;
    grid->addWidget(new QLabel(QStringLiteral("Separador decimal:"), m_ui->grpColumnas), last, 0);
    grid->addWidget(m_decimal, last, 1);
}

void frmImportarClientes::openFile()
{
    const QString path = m_context.dialogs().openFileName(
        kTitle, QStringLiteral("Hojas de cálculo (*.csv *.txt *.xls *.xlsx *.ods);;Todos los archivos (*)"),
        m_path.isEmpty() ? QString() : QFileInfo(m_path).path());
    // Cancelling the dialog leaves the current file and check as they were.
    if (path.isEmpty())
        return;
    m_path = path;
    m_ui->txtArchivo->setText(QDir::toNativeSeparators(path));
    // The table and check are cleared before reading starts, so no button acts on the previous
    // file meanwhile.
    m_table.reset();
    forgetCheck();
    m_ui->lblFormato->setText(QStringLiteral("Leyendo el archivo..."));
    setBusy(true);
    // The path is captured by value. The result arrives through m_reading's finished signal in
    // fileRead.
    m_reading.setFuture(QtConcurrent::run([path] { return readSheet(path); }));
}

void frmImportarClientes::fileRead()
{
    setBusy(false);
    SheetRead read = m_reading.result();
    // On failure the preview and mapping are emptied, since openFile already cleared the table.
    if (!read.table) {
        m_ui->lblFormato->clear();
        m_context.dialogs().warning(read.error);
        showSample();
        fillMapping();
        return;
    }
    m_table = std::move(read.table);
    m_ui->lblFormato->setText(QStringLiteral("%1 · %2 filas además de los encabezados")
                          .arg(m_table->description, count(int(m_table->rows.size()))));
    // Setting the box to the separator the reader found also fires forgetCheck.
    m_decimal->setCurrentIndex(m_table->decimalSeparator == u',' ? 1 : 0);
    showSample();
    fillMapping();
    setBusy(false);
}

void frmImportarClientes::showSample()
{
    m_ui->tblMuestra->clear();
    if (!m_table) {
        m_ui->tblMuestra->setRowCount(0);
        m_ui->tblMuestra->setColumnCount(0);
        return;
    }
    // Takes the smaller of 10 and the number of data rows.
    const int rows = int(std::min<qsizetype>(kSampleRows, m_table->rows.size()));
    m_ui->tblMuestra->setColumnCount(int(m_table->header.size()));
    m_ui->tblMuestra->setHorizontalHeaderLabels(m_table->header);
    m_ui->tblMuestra->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const QStringList& row = m_table->rows.at(r);
        // Cells past the header's width aren't shown, and short rows leave blank cells.
        for (int c = 0; c < row.size() && c < m_table->header.size(); ++c)
            m_ui->tblMuestra->setItem(r, c, new QTableWidgetItem(row.at(c)));
    }
    m_ui->tblMuestra->resizeColumnsToContents();
}

void frmImportarClientes::fillMapping()
{
    const ColumnMapping guessed = m_table ? ColumnMapping::guess(m_table->header) : ColumnMapping();
    for (int i = 0; i < kCardFieldCount; ++i) {
        QComboBox* combo = m_columns.at(i);
        // Signals are blocked so that refilling the boxes doesn't call forgetCheck once per box.
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItem(QStringLiteral("(ninguna)"), -1);
        if (m_table)
            for (int c = 0; c < m_table->header.size(); ++c)
                combo->addItem(m_table->header.at(c), c);
        // Item 0 is "(ninguna)" and column c is item c + 1, so a guessed column 2 selects item 3
        // and a guess of -1 selects "(ninguna)".
        combo->setCurrentIndex(guessed.of(CardField(i)) + 1);
    }
}

ImportRules frmImportarClientes::rules() const
{
    ImportRules rules;
    for (int i = 0; i < kCardFieldCount; ++i)
        rules.mapping.set(CardField(i), m_columns.at(i)->currentData().toInt());
    rules.decimalSeparator = m_decimal->currentData().toString().at(0);
    return rules;
}

void frmImportarClientes::check()
{
    if (!m_table)
        return;
    const CardImportService importer = service();
    if (!importer.allowed()) {
        m_context.dialogs().warning(CardImportService::notAllowedMessage());
        return;
    }
    ImportRules checkRules = rules();
    KnownCards known;
    // The NIP setting and the known cards are read on this thread. runGuarded returns false when
    // this step fails, and the check stops there.
    const bool read = runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdRevisar_Click"), [&] {
        checkRules.nipAsked = importer.nipAsked();
        known = importer.knownCards();
    });
    if (!read)
        return;
    if (const auto missing = missingColumn(checkRules)) {
        m_context.dialogs().warning(*missing);
        return;
    }
    m_ui->lblResultado->setText(QStringLiteral("Revisando %1 filas...").arg(count(int(m_table->rows.size()))));
    setBusy(true);
    m_checking.setFuture(QtConcurrent::run(
        [table = *m_table, checkRules, known = std::move(known)] { return checkRows(table, checkRules, known); }));
}

void frmImportarClientes::checked()
{
    m_check = m_checking.result();
    const ImportCheckResult& result = *m_check;
    m_problemsModel->setProblems(result.problems);
    m_ui->tblProblemas->resizeColumnToContents(0);
    m_ui->lblResultado->setText(QStringLiteral("%1 filas: %2 listas para importar, %3 con problemas, %4 ya importadas antes. "
                                     "No se ha guardado nada.")
                          .arg(count(result.rowsRead), count(int(result.ready.size())), count(result.refusedRows),
                               count(result.alreadyImported)));
    // The maximum is at least 1, because a 0-to-0 QProgressBar shows a busy indicator instead of
    // an empty bar.
    m_ui->prgImportar->setRange(0, std::max(1, int(result.ready.size())));
    m_ui->prgImportar->setValue(0);
    m_ui->lblVelocidad->clear();
    setBusy(false);
}

void frmImportarClientes::forgetCheck()
{
    m_check.reset();
    m_problemsModel->setProblems({});
    m_ui->lblResultado->clear();
    // This re-evaluates the buttons without changing the busy state.
    setBusy(m_busy);
}

void frmImportarClientes::saveProblems()
{
    if (!m_check || m_check->problems.isEmpty())
        return;
    const QFileInfo source(m_path);
    QString path = m_context.dialogs().saveFileName(
        QStringLiteral("Guardar problemas"), QStringLiteral("Archivo CSV (*.csv)"),
        source.path() + u'/' + source.completeBaseName() + QStringLiteral("-problemas.csv"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(problemsCsv(m_check->problems)) < 0 || !file.commit()) {
        m_context.dialogs().warning(QStringLiteral("No se pudo guardar %1: %2").arg(path, file.errorString()));
        return;
    }
    m_context.dialogs().information(QStringLiteral("Se guardaron %1 problemas en %2")
                                        .arg(count(int(m_check->problems.size())), QDir::toNativeSeparators(path)));
}

void frmImportarClientes::startImport()
{
    if (!m_check || m_check->ready.isEmpty())
        return;
    const QString question =
        QStringLiteral("Se importarán %1 tarjetas con sus saldos iniciales; %2 filas con problemas no se "
                       "importan. ¿Desea continuar?")
            .arg(count(int(m_check->ready.size())), count(m_check->refusedRows));
    if (!m_context.dialogs().askYesNo(question, MessageIcon::Question, kTitle))
        return;
    ImportSummary summary;
    summary.fileName = QFileInfo(m_path).fileName();
    summary.refused = m_check->refusedRows;
    summary.alreadyImported = m_check->alreadyImported;
    // The run gets the ready rows, and its summary starts from the check's counts of refused and
    // already imported rows.
    m_run = std::make_unique<CardImportRun>(m_context.data(), m_context.session().user, m_check->ready, summary);
    // Both signals are connected before start(), so no report is missed.
    connect(m_run.get(), &CardImportRun::progress, this, &frmImportarClientes::importProgress);
    connect(m_run.get(), &CardImportRun::finished, this, &frmImportarClientes::importFinished);
    m_ui->prgImportar->setRange(0, int(m_check->ready.size()));
    m_ui->prgImportar->setValue(0);
    m_ui->lblVelocidad->setText(QStringLiteral("Importando..."));
    m_ui->lblResultado->setText(QStringLiteral("Importando %1 tarjetas en lotes de %2; cada lote se guarda completo.")
                          .arg(count(int(m_check->ready.size())), count(CardImportService::kBatchSize)));
    // m_run is already set here, so setBusy enables Detener and disables Cerrar.
    setBusy(true);
    m_run->start();
}

void frmImportarClientes::importProgress(int done, int total, int perSecond)
{
    // The maximum is reset from each report's total.
    m_ui->prgImportar->setMaximum(total);
    m_ui->prgImportar->setValue(done);
    m_ui->lblVelocidad->setText(QStringLiteral("%1 de %2 filas · %3 filas por segundo")
                         .arg(count(done), count(total), count(perSecond)));
}

void frmImportarClientes::importFinished(const ImportSummary& summary, const QString& error)
{
    // The run is released before setBusy, so Detener is turned off and Cerrar back on.
    m_run.reset();
    // Its problems stay listed and saveable; its rows are in, or are for a new check to find.
    if (m_check)
        m_check->ready.clear();
    setBusy(false);
    const QString counts = QStringLiteral("Tarjetas agregadas: %1. Filas con problemas: %2. Ya importadas antes: %3.")
                               .arg(count(summary.added), count(summary.refused), count(summary.alreadyImported));
    m_ui->lblResultado->setText(counts);
    if (!error.isEmpty())
        m_context.dialogs().error(QStringLiteral("La importación se detuvo: %1\n\n%2\nLo guardado quedó completo "
                                                 "por lotes; vuelva a revisar e importar el archivo para continuar.")
                                      .arg(error, counts));
    else if (summary.stopped)
        m_context.dialogs().information(QStringLiteral("Importación detenida.\n%1\nVuelva a revisar e importar el "
                                                       "archivo para continuar donde quedó.")
                                            .arg(counts));
    else
        m_context.dialogs().information(QStringLiteral("Importación terminada.\n%1").arg(counts));
}

void frmImportarClientes::setBusy(bool busy)
{
    m_busy = busy;
    // Detener and Cerrar depend only on whether a run exists, not on the busy flag; Importar also
    // needs a check with ready rows.
    const bool allowed = service().allowed();
    const bool running = m_run != nullptr;
    m_ui->cmdAbrir->setEnabled(allowed && !busy);
    m_ui->cmdRevisar->setEnabled(allowed && !busy && m_table.has_value());
    m_ui->cmdGuardarProblemas->setEnabled(!busy && m_check && !m_check->problems.isEmpty());
    m_ui->cmdImportar->setEnabled(allowed && !busy && m_check && !m_check->ready.isEmpty());
    m_ui->cmdDetener->setEnabled(running);
    m_ui->cmdCerrar->setEnabled(!running);
    for (QComboBox* combo : std::as_const(m_columns))
        combo->setEnabled(!busy);
    m_decimal->setEnabled(!busy);
}

} // namespace kavuro
