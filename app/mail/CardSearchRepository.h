#pragma once

#include "DataAccess.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kavuro {

// A card holder as the statement screen lists it.
struct CardSearchRow
{
    QString ID;
    QString CardSerial;
    QString FirstName;
    QString LastName;
    QString Email;
};

// The statement screen's searches: the cards whose number, first name or
// e-mail address begins with the typed text (any case); a number is read as
// the till reads it. The text is bound
// and matched literally, so "%", "_" and apostrophes are plain characters;
// a text no column can hold finds nothing.
// Failures throw AppError.
class CardSearchRepository
{
public:
    enum class Field
    {
        CardSerial,
        FirstName,
        Email
    };

    explicit CardSearchRepository(QSqlDatabase main) : m_db(std::move(main)) {}
    explicit CardSearchRepository(const DataAccess& data) : m_db(data.main()) {}
    QList<CardSearchRow> startingWith(Field field, const QString& text) const;

private:
    QSqlDatabase m_db;
};

} // namespace kavuro
