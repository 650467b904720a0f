#pragma once

#include "CardSearchRepository.h"
#include "ChildScreen.h"

#include <memory>

namespace Ui {
class frmEmailMovimientos;
}

namespace kavuro {

// "Envio de Email de Movimientos": finds a card holder, produces the card's
// statement for a period as pdftempfile.pdf in the program folder and asks
// for the report e-mail screen addressed to the holder with it attached.
class frmEmailMovimientos : public ChildScreen
{
    Q_OBJECT

public:
    explicit frmEmailMovimientos(ScreenContext& context, QWidget* parent = nullptr);
    ~frmEmailMovimientos() override;

    void CommandPass(const QString& srcPerformWhat) override;
    // The statement file, overwritten by every statement.
    QString statementPath() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void search(CardSearchRepository::Field field, const QString& text, const QString& procedure);
    void chooseHolder();
    void cmdSendEmail_Click();

    std::unique_ptr<Ui::frmEmailMovimientos> m_ui;
};

} // namespace kavuro
