#pragma once

#include "Money.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <memory>
#include <optional>
#include <vector>

namespace kavuro {

struct TransTabRow;

// Where a row's text lies in its list's pool of texts.
struct RecordText
{
    quint32 at = 0;
    quint32 size = 0;
};

// One row of the records list as plain values: amounts in hundredths, the
// date as a day number and the time of day, the texts as places in the
// list's pool. A month's list holds about 100,000 of them.
struct RecordRow
{
    enum Text
    {
        Branch,
        FirstName,
        LastName,
        Receipt,
        Cashier,
        Card, // TransTab.CardSerial
        Reason,
        Approver, // as shownApproverSql gives it
        kTexts
    };
    enum Amount
    {
        SumAmount,
        WalletAmount, // TransTab.Amount
        Point,
        kAmounts
    };

    qint64 TransID = 0;
    qint64 hundredths[kAmounts]{};
    RecordText texts[kTexts];
    qint32 julianDay = 0;      // of sDate, when hasDate
    qint32 msecs = 0;          // since midnight
    qint32 TransKind = 0;      // kavuro::TransKind
    quint8 amountsPresent = 0; // bit n: amount n is not Null
    bool hasDate = false;
    bool Voided = false;

    bool hasAmount(Amount amount) const { return amountsPresent & (1u << amount); }
};

// The rows of the records list, held compactly: one plain struct per row and
// every text in one pool, where a text that repeats (a branch, a cashier, a
// card holder's name) is kept once. Reading a month's rows then allocates
// little more than the growing pool and row array, and a row's cell text is
// only built when asked for.
class RecordList
{
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear();
    // Keeps the first `count` rows (the texts they used stay in the pool).
    void truncate(qsizetype count);

    const RecordRow& row(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < m_size);
        return m_blocks[std::size_t(i / kBlockRows)].get()[i % kBlockRows];
    }
    // The row with its values as a TransTabRow (sDate as a wall-clock time).
    TransTabRow at(qsizetype i) const;
    QStringView text(qsizetype i, RecordRow::Text text) const;
    std::optional<Money> amount(qsizetype i, RecordRow::Amount amount) const;
    QDateTime dateTime(qsizetype i) const;

    void append(const TransTabRow& row);

    // Filling in place, for the reader: a new row at the end, then its texts.
    RecordRow& addRow();
    // A text that often repeats from row to row or over the list.
    void setRepeatedText(RecordRow& row, RecordRow::Text text, QStringView value);
    // A text seldom seen twice (a receipt number).
    void setText(RecordRow& row, RecordRow::Text text, QStringView value);

private:
    RecordText store(QStringView value);
    void rehash(std::size_t slotCount);
    QStringView view(RecordText text) const { return QStringView(m_pool).mid(text.at, text.size); }

    struct FreeBlock
    {
        void operator()(RecordRow* rows) const;
    };
    // Rows in blocks of 2 MB: a growing list is never moved, and the blocks
    // after the first are asked for as huge pages (a month's rows then take
    // a handful of page faults instead of thousands).
    static constexpr std::size_t kBlockBytes = std::size_t(2) << 20;
    static constexpr qsizetype kBlockRows = qsizetype(kBlockBytes / sizeof(RecordRow));
    std::vector<std::unique_ptr<RecordRow, FreeBlock>> m_blocks;
    qsizetype m_size = 0;
    QString m_pool;
    // Open addressing over the repeated texts (a power of two, at most half
    // full): slot → index in m_interned + 1, 0 when free.
    std::vector<quint32> m_slots;
    std::vector<RecordText> m_interned;
};

} // namespace kavuro
