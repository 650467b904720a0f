#pragma once

#include "CardRepository.h"
#include "ListScreen.h"
#include "PagedRowModel.h"
#include "PointExpiryQueries.h"
#include "ScreenRegistry.h"

#include <QPointer>
#include <memory>

class QProgressDialog;

namespace Ui {
class frmClientesListaPanel;
}

namespace kavuro {

class CardRecipientReader;

// The points that lapse next of the cards a list has read, read beside each
// page of cards in one query (never one per card).
struct ListedExpiries
{
    std::optional<PointExpiryQueries> queries; // none: not read
    QDate today;
    QHash<QString, NextExpiry> byCard;
};

// The card holders' columns, shared by the list and its benchmark; the
// "Vencen" column shows what `expiries` holds for each card.
std::vector<ListColumn<Card>> cardHolderColumns(std::shared_ptr<const ListedExpiries> expiries = {});
// The pages of a card holder list as the list reads them, each page's
// expiries into `expiries` when given.
PagedRowModel<Card>::PageReader cardHolderPages(const CardRepository& cards, const CardListFilter& filter,
                                                std::shared_ptr<ListedExpiries> expiries = {});

// The card holder list: the valid, expired and blocked cards, the search by
// card number, the toolbar commands to the enrolment screen and the hand-off
// of the listed holders to the promotional e-mail. The list is read a page at
// a time as it scrolls; the e-mail hand-off reads the whole list anew, on a
// connection and thread of its own, with a progress window that cancels it.
class frmClientesLista : public ListScreen
{
    Q_OBJECT

public:
    explicit frmClientesLista(ScreenContext& context, QWidget* parent = nullptr);
    ~frmClientesLista() override;

    void CommandPass(const QString& srcPerformWhat) override;
    const RowTableModel<Card>& model() const { return *m_model; }

    void fill(CardList which);
    void search(const QString& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showList(const CardListFilter& filter, const QString& procedure);
    void reportFailure(std::exception_ptr error);
    std::optional<qint64> selectedId() const;
    void edit();
    // Deletes the selected card; one with a balance only by writing it off.
    void remove();
    // Names the balances and asks for the write-off's reason; false when the
    // user cannot or will not write them off.
    bool confirmWriteOff(const Card& card, QString* reason);
    void sendEmails();
    void withdrawByReply();
    // The promotions filter chosen: all holders, those who accept, those who do not.
    std::optional<bool> promotionsShown() const;
    void mailRecipients(const QVariantList& recipients);
    void endRead();
    CardRepository repository() const;

    std::unique_ptr<Ui::frmClientesListaPanel> m_ui;
    std::shared_ptr<ListedExpiries> m_expiries;
    PagedRowModel<Card>* m_model;
    CardListFilter m_filter;
    // The procedure that filled the list, named when a later page fails.
    QString m_procedure;
    QPointer<CardRecipientReader> m_reader;
    QPointer<QProgressDialog> m_readProgress;
};

QWidget* createCardHolderListScreen(ScreenContext& context, const ScreenArgs& args, QWidget* parent);

} // namespace kavuro
