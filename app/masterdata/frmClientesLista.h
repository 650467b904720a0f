#pragma once

#include "CardRepository.h"
#include "ListScreen.h"
#include "RowTableModel.h"
#include "ScreenRegistry.h"

#include <memory>

namespace Ui {
class frmClientesListaPanel;
}

namespace kavuro {

// The card holders' columns, shared by the list and its benchmark.
std::vector<ListColumn<Card>> cardHolderColumns();

// The card holder list: the valid, expired and blocked cards, the search by
// card number, the toolbar commands to the enrolment screen and the hand-off
// of the listed holders to the promotional e-mail.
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
    std::optional<qint64> selectedId() const;
    void edit();
    void remove();
    void sendEmails();
    CardRepository repository() const;

    std::unique_ptr<Ui::frmClientesListaPanel> m_ui;
    RowTableModel<Card>* m_model;
};

QWidget* createCardHolderListScreen(ScreenContext& context, const ScreenArgs& args, QWidget* parent);

} // namespace kavuro
