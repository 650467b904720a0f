#pragma once

#include "RowTableModel.h"

#include <exception>
#include <functional>

namespace kavuro {

// A RowTableModel read a page at a time: the first page when the list opens,
// the next as the view scrolls to the last row read (canFetchMore/fetchMore).
// It holds only the pages read, so a long list opens at once and its memory
// follows what was shown, not what the list holds.
template <typename Row> class PagedRowModel : public RowTableModel<Row>
{
public:
    static constexpr int kFirstPage = 100;
    static constexpr int kPage = 1000;

    // Up to `count` rows following `last` (the list's start when null); fewer
    // only at the list's end. Throws when the read fails.
    using PageReader = std::function<QList<Row>(const Row* last, int count)>;
    // Told when a page read while scrolling fails; the rows read before stay.
    using FailureHandler = std::function<void(std::exception_ptr error)>;

    explicit PagedRowModel(std::vector<ListColumn<Row>> columns, QObject* parent = nullptr)
        : RowTableModel<Row>(std::move(columns), parent)
    {
    }

    void setFailureHandler(FailureHandler handler) { m_onFailure = std::move(handler); }

    // Replaces the rows by the first page of a list. Throws as the reader
    // does; the list is then empty.
    void open(PageReader reader, int firstPage = kFirstPage)
    {
        clear();
        m_reader = std::move(reader);
        readMore(firstPage);
    }
    // Empties the list; nothing more is read.
    void clear()
    {
        m_reader = nullptr;
        this->setRows({});
    }
    // Reads up to `count` further rows. Throws as the reader does, after
    // which nothing more is read; the rows read before stay.
    void readMore(int count)
    {
        if (!m_reader)
            return;
        const QList<Row>& rows = this->rows();
        QList<Row> page;
        try {
            page = m_reader(rows.isEmpty() ? nullptr : &rows.last(), count);
        } catch (...) {
            m_reader = nullptr;
            throw;
        }
        if (page.size() < count)
            m_reader = nullptr;
        this->appendRows(std::move(page));
    }
    bool atEnd() const { return !m_reader; }

    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && m_reader; }
    void fetchMore(const QModelIndex& parent) override
    {
        if (parent.isValid())
            return;
        // Called by the view while it lays out or scrolls: no error leaves here.
        try {
            readMore(kPage);
        } catch (...) {
            if (m_onFailure)
                m_onFailure(std::current_exception());
        }
    }

private:
    PageReader m_reader;
    FailureHandler m_onFailure;
};

} // namespace kavuro
