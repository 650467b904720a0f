#pragma once

#include "ListScreen.h"
#include "TransactionRepository.h"

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class frmRegistros;
}

namespace kavuro {

class AppError;
class RecordsListModel;

// Prints the receipt of a stored void (the tills own the receipt printer);
// main() hands it in when it registers the screens.
using VoidReceiptPrinter = std::function<void(ScreenContext& context, qint64 voidId)>;

// The records screen: the stored transactions of a period, points and
// wallet alike, and their export to a workbook. A separate window that
// opens with today's transactions. The first rows show at once; the rest
// are read in the background (and as the list scrolls), with the count
// read so far on display; closing the window stops the reading.
class frmRegistros : public ListScreen
{
    Q_OBJECT

public:
    explicit frmRegistros(ScreenContext& context, QWidget* parent = nullptr,
                          VoidReceiptPrinter printVoidReceipt = {});
    ~frmRegistros() override;

    // The row the user selected, if any.
    std::optional<TransTabRow> selectedRecord() const;
    const RecordsListModel& records() const { return *m_model; }
    // True while rows of the period are still being read.
    bool filling() const;

    // Today's transactions.
    void listall();
    // The transactions from the first picker's day to the whole of the second's.
    void cmdfind_Click();
    void exportList();
    // "Anular": voids the selected row (Admin or Manager), prints its
    // receipt and reads the period again, the void included.
    void cmdAnular_Click();
    // "Ajuste" and "Reponer tarjeta" on the selected row's card (Admin or
    // Manager); the list is read again with the new rows.
    void cmdAjuste_Click();
    void cmdReponer_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fill(const RecordPeriod& period, const QString& procedure);
    void readInBackground();
    void fillFinished();
    void reportFailure(const AppError& error);
    void showProgress(const QString& text, int done, int total);
    void hideProgress();
    void writeWorkbook();
    void updateRowActions();
    void showNewRows(const QString& procedure);

    std::unique_ptr<Ui::frmRegistros> m_ui;
    RecordsListModel* m_model = nullptr;
    QTimer m_reader;
    QString m_procedure;
    RecordPeriod m_period;
    VoidReceiptPrinter m_printVoidReceipt;
    bool m_exportWhenFilled = false;
};

// The registry's factory: a separate window that deletes itself on closing.
frmRegistros* createRecordsScreen(ScreenContext& context, const QVariantMap& args, QWidget* parent,
                                  const VoidReceiptPrinter& printVoidReceipt = {});

} // namespace kavuro
