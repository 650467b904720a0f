#pragma once

#include "CompanyService.h"
#include "EditScreen.h"
#include "HolderPrivacyService.h"

#include <memory>

namespace Ui {
class frmEmpresa;
}

namespace kavuro {

// The company screen: company row 1, the programme rules, "ETYPE" and this
// PC's logo path. Saving closes it and has the main window rebuild its
// caption and navigation bar.
class frmEmpresa : public EditScreen
{
    Q_OBJECT

public:
    explicit frmEmpresa(ScreenContext& context, QWidget* parent = nullptr);
    ~frmEmpresa() override;

    void load(const CompanyRow& row);
    CompanyEntry form() const;
    void CommandPass(const QString& srcPerformWhat) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void opening();
    void showProgramme(const std::optional<QString>& etype);
    void showLogo(const QString& path);
    void browseLogo();
    void save();
    HolderPrivacyService privacy() const;
    void afterSaved(const SaveOutcome& outcome) override;

    std::unique_ptr<Ui::frmEmpresa> m_ui;
};

} // namespace kavuro
