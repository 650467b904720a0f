#pragma once

#include "SaveOutcome.h"
#include "TillRepository.h"

namespace kavuro {

// Saving this PC's till row from the tills screen.
class TillsService
{
public:
    explicit TillsService(const DataAccess& data) : m_repository(data) {}

    enum class Mode
    {
        Add,
        Update
    };

    // Adds the row, or changes the stored row with its CajaID. Never throws:
    // a database failure comes back as a failed outcome.
    SaveOutcome save(const TillRow& row, Mode mode) const;

private:
    TillRepository m_repository;
};

} // namespace kavuro
