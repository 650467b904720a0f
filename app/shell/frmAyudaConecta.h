#pragma once

#include <QDialog>

namespace kavuro {

// Help over the connection screen: where the installed database file is.
class frmAyudaConecta : public QDialog
{
    Q_OBJECT

public:
    explicit frmAyudaConecta(QWidget* parent = nullptr);

    // The folder name the installation uses, as the help text quotes it.
    static QString installationFolder();
    static QString helpText();
};

} // namespace kavuro
