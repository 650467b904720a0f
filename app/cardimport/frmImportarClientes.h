#pragma once

#include "CardImportRun.h"
#include "ChildScreen.h"
#include "ImportCheck.h"

#include <QFutureWatcher>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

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
    void buildLayout();
    QWidget* buildMappingBox();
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

    QLineEdit* m_file = nullptr;
    QLabel* m_format = nullptr;
    QTableWidget* m_sample = nullptr;
    QList<QComboBox*> m_columns; // by CardField
    QComboBox* m_decimal = nullptr;
    QLabel* m_result = nullptr;
    QTableView* m_problems = nullptr;
    ProblemsModel* m_problemsModel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_speed = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_checkButton = nullptr;
    QPushButton* m_saveProblems = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace kavuro
