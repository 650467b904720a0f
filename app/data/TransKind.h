#pragma once

namespace kavuro {

// TransTab.TransKind: what a row is. Rows written before the column existed
// read as till operations.
enum class TransKind
{
    Operation = 0,   // a till operation (points or wallet)
    Void = 1,        // reverses the row in LinkedTransID
    Adjustment = 2,  // a manual correction with its reason
    TransferOut = 3, // a replaced card's balances leaving it
    TransferIn = 4   // the same balances arriving on the new card
};

} // namespace kavuro
