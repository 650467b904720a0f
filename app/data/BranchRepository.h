#pragma once

#include "DataAccess.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace kavuro {

// One row of Retailer: a branch. Fields carry the column names.
struct BranchRow
{
    std::optional<qint64> ID; // empty until the row is stored
    QString RetailerNum;      // the branch name users and transactions refer to
    QString Name;             // the contact person
    QString Phone;
    QString WebSite; // the branch's e-mail address
};

// Table Retailer. Branches are never deleted. Every method throws AppError
// when the database fails.
class BranchRepository
{
public:
    explicit BranchRepository(QSqlDatabase main) : m_db(std::move(main)) {}
    explicit BranchRepository(const DataAccess& data) : m_db(data.main()) {}

    // Every branch, by ID.
    QList<BranchRow> all() const;
    std::optional<BranchRow> findById(qint64 id) const;
    // Every branch name, by ID.
    QStringList names() const;
    // Adds the row and returns its ID.
    qint64 insert(const BranchRow& row) const;
    // Changes the row with the same ID; false when there is none.
    bool update(const BranchRow& row) const;

private:
    QList<BranchRow> select(const QString& where, const QVariantMap& values) const;
    static QVariantMap columnValues(const BranchRow& row);

    QSqlDatabase m_db;
};

} // namespace kavuro
