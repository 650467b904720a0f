#pragma once

#include "BranchRepository.h"
#include "SaveOutcome.h"

namespace kavuro {

// Saving branches from the branch screen. Never throws: a database failure
// comes back as a failed outcome.
class BranchService
{
public:
    enum class Mode
    {
        Add,
        Update
    };

    explicit BranchService(const DataAccess& data) : m_repository(data) {}

    SaveOutcome save(const BranchRow& row, Mode mode) const;

private:
    BranchRepository m_repository;
};

} // namespace kavuro
