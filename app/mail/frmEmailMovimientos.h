#pragma once

#include "CardRepository.h"
#include "ChildScreen.h"

#include <memory>

namespace Ui {
class frmEmailMovimientos;
}

namespace kavuro {

// "Envio de Email de Movimientos": finds a card holder, produces the card's
// statement for a period as pdftempfile.pdf in a private folder of its own
// and asks for a report e-mail window addressed to the holder with it
// attached; that window owns the file from then on.
class frmEmailMovimientos : public ChildScreen
{
    Q_OBJECT

public:
    explicit frmEmailMovimientos(ScreenContext& context, QWidget* parent = nullptr);
    ~frmEmailMovimientos() override;

    void CommandPass(const QString& srcPerformWhat) override;
    // A new, empty statement file readable by its owner only.

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void search(CardRepository::SearchField field, const QString& text, const QString& procedure);
    void chooseHolder();
    void cmdSendEmail_Click();

    std::unique_ptr<Ui::frmEmailMovimientos> m_ui;
};

} // namespace kavuro
