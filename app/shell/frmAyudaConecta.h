#pragma once

#include <QDialog>

namespace kavuro {

// Help over the connection screen: where the installed database file is.
class frmAyudaConecta : public QDialog
{
    Q_OBJECT

public:
    // folder: where the program's files are, shown in the picture of the file dialog.
    explicit frmAyudaConecta(const QString& folder, QWidget* parent = nullptr);

    // The help text, naming the program folder where the database file is.
    static QString helpText(const QString& folder);
};

} // namespace kavuro
