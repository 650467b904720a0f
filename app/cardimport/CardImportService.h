#pragma once

#include "CurrentUser.h"
#include "DataAccess.h"
#include "ImportCheck.h"

namespace kavuro {

// The counts of an import run, for the screen and the user log.
struct ImportSummary
{
    QString fileName;
    int added = 0;            // cards stored by this run
    int refused = 0;          // rows the check refused
    int alreadyImported = 0;  // rows an earlier import (or an earlier batch) had brought in
    bool stopped = false;     // the user stopped it, or it failed: the rest can follow later
};

// Brings a shop's existing card holders in, a batch at a time. Only a
// Manager or an Admin may. Each batch is one transaction (and one write turn
// of the file engine): the cards, their opening balances as "Saldo inicial"
// rows and CardImport's note of each card. A card an earlier batch or import
// brought in is skipped, so a run cut off anywhere continues where it stopped
// and the same file imported twice adds nothing the second time. "The same
// file" is any file with the same card numbers: a copy saved with more rows
// adds only its new cards. Throws AppError when the database fails.
class CardImportService
{
public:
    CardImportService(const DataAccess& data, CurrentUserInfo user);

    static QString notAllowedMessage();
    bool allowed() const;

    // What the check compares a file with, and whether NIPs are asked for.
    KnownCards knownCards() const;
    bool nipAsked() const;

    // Stores the rows' cards in one transaction, NIPs hashed as enrolment
    // hashes them; returns how many were stored (the others had come in
    // since the check). `fileName` is the opening rows' reason.
    int importBatch(const QList<ImportRow>& rows, const QString& fileName) const;

    // The user log's row of a run: its file and counts.
    void recordSummary(const ImportSummary& summary, const QDateTime& when) const;
    static QString summaryText(const ImportSummary& summary);

    static constexpr int kBatchSize = 500;

private:
    int storeBatch(const QList<ImportRow>& rows, const QStringList& hashes, const QString& fileName) const;

    DataAccess m_data;
    CurrentUserInfo m_user;
};

} // namespace kavuro
