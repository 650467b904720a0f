#pragma once

#include "CardImportRun.h"
#include "ChildScreen.h"
#include "ImportCheck.h"

#include <QFutureWatcher>
#include <memory>

class QComboBox;

namespace Ui {
class frmImportarClientes;
}

namespace kavuro {

class ProblemsModel;

// Brings a shop's card holders in from its file: open it, see its first
// rows, say which column fills which field, check every row without writing
// anything, save the problems, then import with progress and a way to stop.
// A Manager's or an Admin's screen.
class frmImportarClientes : public ChildScreen
{
    Q_OBJECT

public:
    explicit frmImportarClientes(ScreenContext& context, QWidget* parent = nullptr);
    ~frmImportarClientes() override;

    void CommandPass(const QString& srcPerformWhat) override;

private:
    void connectControls();
    void buildMappingBox();
    void openFile();
    void fileRead();
    void showSample();
    void fillMapping();
    ImportRules rules() const;
    void check();
    void checked();
    void saveProblems();
    void startImport();
    void importProgress(int done, int total, int perSecond);
    void importFinished(const ImportSummary& summary, const QString& error);
    void forgetCheck();
    void setBusy(bool busy);

    CardImportService service() const;

    std::optional<SheetTable> m_table;
    QString m_path;
    std::optional<ImportCheckResult> m_check;
    QFutureWatcher<SheetRead> m_reading;
    QFutureWatcher<ImportCheckResult> m_checking;
    std::unique_ptr<CardImportRun> m_run;
    bool m_busy = false;

    std::unique_ptr<Ui::frmImportarClientes> m_ui;
    QList<QComboBox*> m_columns; // by CardField, built from the fields
    QComboBox* m_decimal = nullptr;
    ProblemsModel* m_problemsModel = nullptr;
};

} // namespace kavuro
