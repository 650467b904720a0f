#pragma once

#include "frmRegistros.h"

namespace kavuro {

class ScreenRegistry;

// The records screen (screenkeys::records(), a separate window) and the
// backup screen (screenkeys::backup(), a child of the main window). The
// records screen prints its voids' receipts with `printVoidReceipt`.
void registerRecordsScreens(ScreenRegistry& registry, VoidReceiptPrinter printVoidReceipt = {});

} // namespace kavuro
