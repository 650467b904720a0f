#pragma once

#include "BranchRepository.h"
#include "CardRepository.h"
#include "ListScreen.h"
#include "OperatorRepository.h"
#include "ReportLayouts.h"
#include "RowSet.h"
#include "RowTableModel.h"
#include "frmCustomPreview.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QRadioButton;

namespace Ui {
class frmReportesListas;
}

namespace kavuro::reports {

class Report;
class ReportRepository;

// The promotional mail's recipients (screenkeys::recipientsArg()) of the
// rows of "Puntos por vencer": each card with an address once.
QVariantList pointsToExpireRecipients(const RowSet& rows);

// The report catalogue: a list of card holders, cashiers or branches; a
// double-click on a row produces that row's report for the chosen period in
// the preview window. Reports without a subject are produced straight from
// their option.
class frmReportesListas : public ListScreen
{
    Q_OBJECT

public:
    // Which list is shown.
    enum ListMode
    {
        CardHolders = 1,
        Cashiers = 2,
        Branches = 3
    };

    explicit frmReportesListas(ScreenContext& context, QWidget* parent = nullptr);
    ~frmReportesListas() override;

    int listMode() const { return m_listMode; }
    void fillList(ListMode mode);
    // The period the pickers give, as the transaction reports print it.
    ReportPeriod reportPeriod() const;
    // The preview window of the last report, while it is open.
    frmCustomPreview* preview() const { return m_preview; }

    using LayoutFactory = std::function<ReportLayout(const ReportHeading&)>;
    using RowsFactory = std::function<RowSet(const ReportRepository&)>;
    // A report with no subject, produced when its option is clicked.
    void addDirectReport(QRadioButton* option, const QString& procedure, LayoutFactory layout,
                         RowsFactory rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // "Saldos pendientes": asks for the day (empty is today) and shows what
    // is owed to the card holders at its end.
    void showLiabilities();
    // "Vencer puntos ahora": expires what lapsed on every card and says how much.
    void expireLapsedPoints();
    // The promotional mail to the cards of "Puntos por vencer" in the
    // pickers' period that have an address, one mail a card.
    void mailPointsToExpire();

private:
    void rowDoubleClicked(int row);
    std::optional<QDate> askLiabilityDate();
    void produce(const QString& procedure, const LayoutFactory& layout, const RowsFactory& rows,
                 bool warnMissingPrinter);
    QString reportPrinter(bool warnMissing) const;
    void applyColumnWidths();

    std::unique_ptr<Ui::frmReportesListas> m_ui;
    QWidget* m_top = nullptr;
    int m_listMode = 0;
    std::vector<double> m_widths;
    RowTableModel<Card>* m_cards = nullptr;
    RowTableModel<OperatorRow>* m_cashiers = nullptr;
    RowTableModel<BranchRow>* m_branches = nullptr;
    QPointer<frmCustomPreview> m_preview;
};

} // namespace kavuro::reports
