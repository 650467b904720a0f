#pragma once

#include "TillRepository.h"

#include <QSqlDatabase>
#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;

namespace Ui {
class frmImpresoras;
}

namespace kavuro {

// The tills screen: this PC's till row with its receipt (POS) printer and
// its report printer. The first log-in of a PC creates the row here.
class frmImpresoras : public QWidget
{
    Q_OBJECT

public:
    // tillCode is this PC's TillCode: the row the screen looks for when it opens.
    frmImpresoras(QSqlDatabase config, QString tillCode, QWidget* parent = nullptr);
    ~frmImpresoras() override;

    // The log-in puts the TillCode into the till field before showing the screen.
    void setCaja(const QString& tillCode);
    // 0: saving adds a row; 1: saving updates the row being edited.
    int tillMode() const { return m_tillMode; }

Q_SIGNALS:
    void tillAdded();   // the row was added; the screen has closed
    void tillUpdated(); // the row was updated; the screen stays open

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void opening();
    void reload();
    void fill(const TillRow& row);
    void choosePrinter(QLineEdit* box);
    bool requireFields();
    TillRow rowFromScreen() const;
    void save();
    void addRow(const TillRow& row);
    void updateRow(const TillRow& row);
    TillRepository repository() const { return TillRepository(m_config); }

    std::unique_ptr<Ui::frmImpresoras> m_ui;
    QSqlDatabase m_config;
    QString m_tillCode;
    bool m_opened = false;
    int m_tillMode = 0;
    bool m_printerChanged = false;
};

// Opens the tills screen as a separate window that deletes itself on closing.
// fillCaja: the first log-in's path, with the till field holding tillCode.
// onAdded runs once the PC's till row has been added (the main window opens then).
frmImpresoras* openTillsScreen(const QSqlDatabase& config, const QString& tillCode, bool fillCaja,
                               std::function<void()> onAdded = {}, QWidget* parent = nullptr);

} // namespace kavuro
