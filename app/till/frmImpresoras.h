#pragma once

#include "EditScreen.h"
#include "TillRepository.h"

#include <QSqlDatabase>
#include <functional>
#include <memory>

class QLineEdit;

namespace Ui {
class frmImpresoras;
}

namespace kavuro {

// The tills screen: this PC's till row with its receipt (POS) printer and
// its report printer. The first log-in of a PC creates the row here.
// The example of an edit form on the screen kit: a Designer form, load(Row)
// and form(), a service save whose outcome the kit shows. Adding a row
// closes the screen (rowAdded follows); updating leaves it open (rowUpdated).
class frmImpresoras : public EditScreen
{
    Q_OBJECT

public:
    // Looks for the row of the context's TillCode when it opens.
    explicit frmImpresoras(ScreenContext& context, QWidget* parent = nullptr);
    ~frmImpresoras() override;

    // The log-in puts the TillCode into the till field before showing the screen.
    void setCaja(const QString& tillCode);
    // 0: saving adds a row; 1: saving updates the row being edited.
    int tillMode() const { return m_tillMode; }

    // Row to boxes, and boxes to row.
    void load(const TillRow& row);
    TillRow form() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void opening();
    void reload();
    void choosePrinter(QLineEdit* box);
    bool requireFields();
    void save();
    void afterSaved(const SaveOutcome& outcome) override;
    TillRepository repository() const;

    std::unique_ptr<Ui::frmImpresoras> m_ui;
    bool m_opened = false;
    int m_tillMode = 0;
    bool m_printerChanged = false;
};

// The registry's factory: a separate window that deletes itself on
// closing; the argument screenkeys::firstUseArg() fills the till field.
frmImpresoras* createTillsScreen(ScreenContext& context, const QVariantMap& args, QWidget* parent);

} // namespace kavuro
