/*
 * RecordList stores rows as plain structs in fixed 2 MB blocks that are allocated as needed, and
 * keeps every text in one shared QString pool, addressed by offset and length. append turns a
 * TransTabRow into a RecordRow through addRow and the text setters. The read methods at, text,
 * amount and dateTime turn the stored values back into Qt types. A repeated text is first compared
 * with the same field of the previous row, then looked up in an open-addressing table (m_slots
 * over m_interned) that rehash regrows. Callers must fill a row's texts right after its addRow.
 */
#include "RecordList.h"

#include "TransactionRepository.h"

#include <QHashFunctions>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace kavuro {

namespace {

// Enough for the branches, cashiers and card holders of a long period; texts
// past it are kept as they come.
constexpr quint32 kMaxInterned = 1u << 16;

QString copied(QStringView text)
{
    // An empty view gives a null QString, not an empty string.
    return text.isEmpty() ? QString() : text.toString();
}

std::optional<Money> moneyOf(const RecordRow& row, RecordRow::Amount amount)
{
    if (!row.hasAmount(amount))
        return std::nullopt;
    // A Null amount is recorded only as its cleared bit in amountsPresent.
    return Money::fromHundredths(row.hundredths[amount]);
}

} // namespace

void RecordList::clear()
{
    // The pool and the intern table are emptied along with the rows, so no RecordText can outlive
    // the pool it points into.
    m_blocks.clear();
    m_size = 0;
    m_pool.clear();
    m_slots.clear();
    m_interned.clear();
}

void RecordList::truncate(qsizetype count)
{
    // Only ever shrinks. The blocks and the pool stay allocated, so the rows that follow reuse
    // that memory.
    if (count < m_size)
        m_size = count;
}

RecordRow& RecordList::addRow()
{
    const std::size_t blockIndex = std::size_t(m_size / kBlockRows);
    // The index reaches m_blocks.size() only when the rows fill every existing block. After a
    // truncation the block already exists and nothing is allocated.
    if (blockIndex == m_blocks.size()) {
        // The size equals the alignment, which meets aligned_alloc's rule that the size be a
        // multiple of it.
        void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
        if (!block)
            throw std::bad_alloc();
        // Only touched pages are taken: a day's list uses a few of the first block.
        if (!m_blocks.empty())
            madvise(block, kBlockBytes, MADV_HUGEPAGE);
        m_blocks.emplace_back(static_cast<RecordRow*>(block));
    }
    // Also over a row left past a truncation.
    RecordRow* added = new (m_blocks[blockIndex].get() + m_size % kBlockRows) RecordRow{};
    ++m_size;
    return *added;
}

void RecordList::FreeBlock::operator()(RecordRow* rows) const
{
    // Blocks come from aligned_alloc, so they go back through free. No row destructors run.
    std::free(rows);
}

QStringView RecordList::text(qsizetype i, RecordRow::Text text) const
{
    return view(row(i).texts[text]);
}

std::optional<Money> RecordList::amount(qsizetype i, RecordRow::Amount amount) const
{
    return moneyOf(row(i), amount);
}

QDateTime RecordList::dateTime(qsizetype i) const
{
    const RecordRow& row = this->row(i);
    if (!row.hasDate)
        return {};
    // The wall-clock time as stored, kept out of time zone arithmetic (it is only shown).
    return QDateTime(QDate::fromJulianDay(row.julianDay), QTime::fromMSecsSinceStartOfDay(row.msecs),
                     Qt::UTC);
}

TransTabRow RecordList::at(qsizetype i) const
{
    const RecordRow& r = row(i);
    TransTabRow row;
    row.TransID = r.TransID;
    row.RetailerNum = copied(view(r.texts[RecordRow::Branch]));
    row.FirstName = copied(view(r.texts[RecordRow::FirstName]));
    row.LastName = copied(view(r.texts[RecordRow::LastName]));
    row.sDate = dateTime(i);
    row.SumAmount = moneyOf(r, RecordRow::SumAmount);
    row.Amount = moneyOf(r, RecordRow::WalletAmount);
    row.Point = moneyOf(r, RecordRow::Point);
    row.PosReceiptNum = copied(view(r.texts[RecordRow::Receipt]));
    row.Cashier = copied(view(r.texts[RecordRow::Cashier]));
    row.CardSerial = copied(view(r.texts[RecordRow::Card]));
    row.Reason = copied(view(r.texts[RecordRow::Reason]));
    row.Approver = copied(view(r.texts[RecordRow::Approver]));
    row.TransKind = r.TransKind;
    row.Voided = r.Voided;
    return row;
}

void RecordList::append(const TransTabRow& row)
{
    RecordRow& r = addRow();
    r.TransID = row.TransID;
    setRepeatedText(r, RecordRow::Branch, row.RetailerNum);
    setRepeatedText(r, RecordRow::FirstName, row.FirstName);
    setRepeatedText(r, RecordRow::LastName, row.LastName);
    setText(r, RecordRow::Receipt, row.PosReceiptNum);
    setRepeatedText(r, RecordRow::Cashier, row.Cashier);
    setRepeatedText(r, RecordRow::Card, row.CardSerial);
    setText(r, RecordRow::Reason, row.Reason);
    setRepeatedText(r, RecordRow::Approver, row.Approver);
    if (row.sDate.isValid()) {
        r.hasDate = true;
        r.julianDay = qint32(row.sDate.date().toJulianDay());
        r.msecs = row.sDate.time().msecsSinceStartOfDay();
    }
    const std::optional<Money> amounts[] = {row.SumAmount, row.Amount, row.Point};
    // The array follows the Amount enum order. For example, with only Point set, amountsPresent
    // becomes 1 << 2 = 4.
    for (int a = 0; a < RecordRow::kAmounts; ++a) {
        if (amounts[a]) {
            r.hundredths[a] = amounts[a]->hundredths();
            r.amountsPresent |= quint8(1u << a);
        }
    }
    r.TransKind = row.TransKind;
    r.Voided = row.Voided;
}

RecordText RecordList::store(QStringView value)
{
    const RecordText text{quint32(m_pool.size()), quint32(value.size())};
    m_pool.append(value);
    return text;
}

void RecordList::setText(RecordRow& row, RecordRow::Text text, QStringView value)
{
    row.texts[text] = value.isEmpty() ? RecordText{} : store(value);
}

void RecordList::setRepeatedText(RecordRow& row, RecordRow::Text text, QStringView value)
{
    if (value.isEmpty()) {
        row.texts[text] = {};
        return;
    }
    // Most often the same as the row before: no hashing then.
    if (m_size > 1) {
        // The row being filled is m_size - 1, so this reads the row before it. That holds only if
        // `row` is the last one added.
        const RecordText previous = this->row(m_size - 2).texts[text];
        if (view(previous) == value) {
            row.texts[text] = previous;
            return;
        }
    }
    if (m_slots.empty())
        m_slots.assign(64, 0);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = qHash(value) & mask;; slot = (slot + 1) & mask) {
        const quint32 index = m_slots[slot];
        // A free slot means the text is unseen. It is stored, and it is interned while under
        // kMaxInterned. Past that limit every occurrence is stored again.
        if (index == 0) {
            row.texts[text] = store(value);
            if (m_interned.size() < kMaxInterned) {
                m_interned.push_back(row.texts[text]);
                // Holds the index plus one, so that 0 can mark a free slot.
                m_slots[slot] = quint32(m_interned.size());
                // This keeps the table at most half full. With 64 slots, the 33rd interned text
                // doubles it to 128.
                if (2 * m_interned.size() > m_slots.size())
                    rehash(2 * m_slots.size());
            }
            return;
        }
        if (view(m_interned[index - 1]) == value) {
            row.texts[text] = m_interned[index - 1];
            return;
        }
    }
}

void RecordList::rehash(std::size_t slotCount)
{
    // Every interned text is distinct, so reinsertion only probes for a free slot and never
    // compares text.
    m_slots.assign(slotCount, 0);
    const std::size_t mask = slotCount - 1;
    for (std::size_t i = 0; i < m_interned.size(); ++i) {
        std::size_t slot = qHash(view(m_interned[i])) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = quint32(i + 1);
    }
}

} // namespace kavuro
